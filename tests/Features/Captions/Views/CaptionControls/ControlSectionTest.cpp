/*
 * Covers a section with an optional advanced part, and the helper that reveals rows. An unbound
 * section only asks its owner to open or close and waits for setExpanded, while one bound to a
 * settings key reads and writes that key itself. What is visible follows from three flags
 * together: expanded, edited and available. The reveal test at the end follows a row through its
 * growth by its maximum height.
 */
#include "Features/Captions/Views/CaptionControls/ControlSection.h"

#include "Components/TessikButton.h"
#include "Core/Motion.h"
#include "Features/Captions/Views/CaptionControls/Reveal.h"
#include "Support/Wait.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

namespace {

// One row of the truth table: expanded, edited and available are fed in, the last three fields are
// what must show.
struct SectionCase {
  const char* name;
  bool expanded;
  bool edited;
  bool available;
  bool advancedShown;
  bool resetShown;
  bool dot;
};

TEST(ControlSectionTest, AdvancedPartResetAndDotFollowTheOwnersState) {
  // An edit shows in one place at a time: as a dot on the toggle while the section is closed, as
  // the Reset button while it is open. An unavailable section shows neither, and hides its
  // advanced part even though it is still expanded.
  const std::vector<SectionCase> cases = {
      {"closed", false, false, true, false, false, false},
      {"closed and edited", false, true, true, false, false, true},
      {"open", true, false, true, true, false, false},
      {"open and edited", true, true, true, true, true, false},
      {"unavailable while open", true, true, false, false, false, false},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ControlSection section("Layout", new QWidget, new QWidget);
    section.show();
    section.setExpanded(c.expanded);
    section.setEdited(c.edited);
    section.setAvailable(c.available);
    EXPECT_EQ(section.advancedShown(), c.advancedShown);
    EXPECT_EQ(section.resetShown(), c.resetShown);
    EXPECT_EQ(section.toggle()->showsDot(), c.dot);
  }
}

TEST(ControlSectionTest, ToggleAsksTheOwnerAndDoesNothingWhenUnavailable) {
  ControlSection section("Text", new QWidget, new QWidget);
  std::vector<bool> asked;
  section.setOnExpandedChange([&](bool open) { asked.push_back(open); });
  section.show();
  QTest::mouseClick(section.toggle(), Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(section.expanded());  // the owner has not passed it back
  section.setAvailable(false);
  QTest::mouseClick(section.toggle(), Qt::LeftButton);
  // Still one entry: the second click asked nothing.
  EXPECT_EQ(asked, std::vector<bool>{true});
}

TEST(ControlSectionTest, OpenStateLivesUnderTheSettingsKey) {
  Sandbox sandbox;
  // Stored before the section exists, so the open state seen below can only come from the setting.
  QSettings().setValue("captions.advanced.layout", true);
  {
    ControlSection section("Layout", new QWidget, new QWidget);
    section.bindSetting("captions.advanced.layout");
    section.show();
    EXPECT_TRUE(section.advancedShown());
    // No owner callback is set here, yet the click closes the section at once, because the binding
    // takes the owner's place.
    QTest::mouseClick(section.toggle(), Qt::LeftButton);
    EXPECT_FALSE(section.advancedShown());
  }
  // Read after the section is gone, which shows that the new state was stored and not just held by
  // the widget.
  EXPECT_FALSE(QSettings().value("captions.advanced.layout").toBool());
}

TEST(ControlSectionTest, ResetButtonCallsTheOwnersReset) {
  ControlSection section("Colors", new QWidget, new QWidget);
  int resets = 0;
  section.setOnReset([&] { ++resets; });
  section.setExpanded(true);
  section.setEdited(true);
  section.show();
  // Stops here if the button is hidden, since both the open and the edited flag are needed to show
  // it.
  ASSERT_TRUE(section.resetShown());
  EXPECT_EQ(section.resetButton()->text(), "Reset");
  QTest::mouseClick(section.resetButton(), Qt::LeftButton);
  EXPECT_EQ(resets, 1);
}

TEST(ControlSectionTest, ToggleReadsShownOrHiddenAndHintsAnEdit) {
  ControlSection section("Effects", new QWidget, new QWidget);
  section.show();
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(section.toggle());
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), "Advanced");
  EXPECT_EQ(access->text(QAccessible::Value), "Hidden");
  EXPECT_EQ(access->text(QAccessible::Help), "");
  section.setExpanded(true);
  section.setEdited(true);
  // The same interface object is asked again, so the texts must be worked out from the current
  // state on each query.
  EXPECT_EQ(access->text(QAccessible::Value), "Shown");
  EXPECT_EQ(access->text(QAccessible::Help), "Changed from the default");
}

TEST(ControlSectionTest, SectionWithoutAdvancedPartHasNoToggle) {
  ControlSection section("Presets", new QWidget);
  section.setExpanded(true);
  // Callers must expect a null toggle when no advanced widget was given. Expanding such a section
  // is allowed and shows nothing.
  EXPECT_EQ(section.toggle(), nullptr);
  EXPECT_FALSE(section.advancedShown());
}

}

namespace {

TEST(RevealTest, ShownRowsGrowIntoPlaceAndHideAtOnce) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* row = new QWidget;
  // Gives the row a known full height to measure the growth against.
  row->setMinimumHeight(40);
  layout->addWidget(row);
  // Hidden before the window appears, so that setShown has a real change to animate.
  row->hide();
  window.show();
  Reveal::setShown(row, true, Motion::enter());
  EXPECT_TRUE(row->isVisibleTo(&window));
  EXPECT_TRUE(Reveal::growing(row));
  // Growth works by capping the maximum height, so early on the cap lies below the full 40.
  EXPECT_LT(row->maximumHeight(), 40);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !Reveal::growing(row); }, 2000));
  // This is Qt's value for no limit. A cap left behind would keep the row from growing with its
  // content later.
  EXPECT_EQ(row->maximumHeight(), QWIDGETSIZE_MAX);
  Reveal::setShown(row, false);
  EXPECT_FALSE(row->isVisibleTo(&window));

  // Reduced motion shows it whole at once.
  Motion::setReducesMotion(true);
  Reveal::setShown(row, true);
  EXPECT_FALSE(Reveal::growing(row));
  // The setting outlives this test, so it is switched back for the ones that follow.
  Motion::setReducesMotion(false);
}

}
