/*
 * Drives a drop-down select and a segmented switch through clicks, keys and menu actions, and
 * checks what they report and show. Both follow the same contract: a pick goes out through the
 * callback, and the shown value changes only when the owner calls setValue(). The tests therefore
 * look at the callback's record and at the control's state separately. A null callback is passed
 * where a test makes no pick. Motion's reduced setting is global, so the test that changes it does
 * so through a scoped guard.
 */
#include "Components/SegmentedSwitch.h"
#include "Components/TessikSelect.h"
#include "Core/Motion.h"

#include "Components/KitEvents.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

namespace {

std::vector<SelectOption> models() {
  return {{QString("fast"), "Fast"}, {QString("balanced"), "Balanced"}, {QString("studio"), "Studio"}};
}

// The owner's side: it stores what the control reports and draws it again.
struct Owner {
  // Given to the select once at construction; the callback only adds to picks, so a test can see
  // the control before and after the owner answers.
  QVariant value;
  std::vector<QVariant> picks;
};

// Returns the labels in menu order and, when a list is passed, appends the checked ones to it. The
// list isn't cleared, so callers hand in an empty one.
QStringList menuLabels(QMenu* menu, QStringList* checked = nullptr) {
  QStringList labels;
  for (QAction* a : menu->actions()) {
    labels << a->text();
    if (checked && a->isChecked()) *checked << a->text();
  }
  return labels;
}

// Holds the global motion setting for one scope. The destructor also runs when an ASSERT returns
// early, so a failure can't leak into the next test. It sets false rather than the earlier value,
// so guards must not be nested.
struct ReducedMotion {
  explicit ReducedMotion(bool on) { Motion::setReducesMotion(on); }
  ~ReducedMotion() { Motion::setReducesMotion(false); }
};

}

TEST(SelectTest, MenuListsEveryOptionAndReportsThePick) {
  Owner owner{QString("balanced"), {}};
  TessikSelect select("Speech model", owner.value, models(), true, [&](const QVariant& v) { owner.picks.push_back(v); });
  select.show();
  EXPECT_EQ(select.currentLabel(), "Balanced");
  KitEvents::click(&select);
  ASSERT_NE(select.menu(), nullptr);
  QStringList checked;
  EXPECT_EQ(menuLabels(select.menu(), &checked), QStringList({"Fast", "Balanced", "Studio"}));
  EXPECT_EQ(checked, QStringList({"Balanced"}));
  // Triggering the action stands for choosing the row; index 2 is "Studio", while "Balanced" is
  // the current one.
  select.menu()->actions().at(2)->trigger();
  ASSERT_EQ(owner.picks.size(), 1u);
  EXPECT_EQ(owner.picks[0], QVariant(QString("studio")));
  // The select never writes its own value: it shows the new one when the owner sets it.
  EXPECT_EQ(select.currentLabel(), "Balanced");
  select.setValue(owner.picks[0]);
  EXPECT_EQ(select.currentLabel(), "Studio");
}

TEST(SelectTest, KeyboardOpensTheMenuAndPicksFromIt) {
  for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Down}) {
    SCOPED_TRACE(key);
    // Declared before the select because the callback holds a reference to it and must not outlive
    // it.
    std::vector<QVariant> picks;
    TessikSelect select("Quality", QString("fast"), models(), false, [&](const QVariant& v) { picks.push_back(v); });
    select.show();
    KitEvents::key(&select, key);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return select.menu() && select.menu()->isVisible(); }, 2000));
    QMenu* menu = select.menu();
    // The current value "fast" is also the first row, so one Down moves to index 1 and Return
    // picks "balanced".
    EXPECT_EQ(menu->activeAction(), menu->actions().at(0));
    KitEvents::key(menu, Qt::Key_Down);
    KitEvents::key(menu, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !picks.empty(); }, 2000));
    EXPECT_EQ(picks, std::vector<QVariant>{QVariant(QString("balanced"))});
  }
}

TEST(SelectTest, ValueWithoutOptionShowsAnEmptyChoiceAndMarksNothing) {
  TessikSelect select("Case", QString("shouting"), models(), true, nullptr);
  select.show();
  EXPECT_EQ(select.currentLabel(), "");
  // A value that matches no option still gets a full menu; only the check mark is missing.
  select.openMenu();
  QStringList checked;
  menuLabels(select.menu(), &checked);
  EXPECT_TRUE(checked.isEmpty());

  TessikSelect empty("Case", QString("any"), {}, true, nullptr);
  // With no options the menu still exists, just without actions, so menu() can be used here
  // without a null check.
  empty.openMenu();
  EXPECT_TRUE(empty.menu()->actions().isEmpty());
  // The first of equal values marks the menu.
  TessikSelect twice("Twice", 1, {{1, "One"}, {1, "Uno"}}, false, nullptr);
  twice.openMenu();
  QStringList marked;
  menuLabels(twice.menu(), &marked);
  EXPECT_EQ(marked, QStringList({"One"}));
  EXPECT_EQ(twice.currentLabel(), "One");
}

TEST(SelectTest, AccessibleNameIsTheLabelAndValueTheChoice) {
  // The fourth argument changes the select's width, as the width test shows, but must not change
  // what a screen reader hears.
  for (bool shows : {true, false}) {
    SCOPED_TRACE(shows);
    TessikSelect select("Save location", QString("fast"), models(), shows, nullptr);
    select.show();
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&select);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Save location");
    EXPECT_EQ(a11y->text(QAccessible::Value), "Fast");
    select.setValue(QString("studio"));
    // Read through the interface fetched before setValue(), so the value has to be looked up on
    // each call rather than stored when the interface is made.
    EXPECT_EQ(a11y->text(QAccessible::Value), "Studio");
  }
}

TEST(SelectTest, KeepsItsOwnWidthWhateverItsContainerOffers) {
  TessikSelect shown("Text case", QString("fast"), models(), true, nullptr);
  TessikSelect hidden("Text case", QString("fast"), models(), false, nullptr);
  EXPECT_GT(shown.sizeHint().width(), hidden.sizeHint().width());
  EXPECT_EQ(shown.sizeHint().height(), 30);
  std::vector<SelectOption> long_ = {{0, "An option label much longer than anything the pill would show"}};
  // One width is tighter than the select would like and one far wider; in both it has to end up at
  // its own size hint, neither squeezed nor stretched by the layout.
  for (int offered : {60, 1200}) {
    SCOPED_TRACE(offered);
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* select = new TessikSelect("Label", 0, long_, false, nullptr);
    // The layout belongs to host, so adding the select makes it a child that host deletes.
    row->addWidget(select);
    host.resize(offered, 40);
    host.show();
    EXPECT_EQ(select->width(), select->sizeHint().width());
  }
}

TEST(SegmentedSwitchTest, PressReportsTheSegmentEvenWhenAlreadySelected) {
  std::vector<QVariant> picks;
  SegmentedSwitch tabs({{QString("captions"), "Captions", IconName::captions}, {QString("history"), "History", std::nullopt}},
                       QString("captions"), [&](const QVariant& v) { picks.push_back(v); });
  tabs.show();
  KitEvents::click(tabs.segments()[1]);
  // Nobody called setValue() after the first click, so "captions" is still selected here and
  // pressing it must report all the same. That is also why the first segment stays checked at the
  // end.
  KitEvents::click(tabs.segments()[0]);
  EXPECT_EQ(picks, (std::vector<QVariant>{QString("history"), QString("captions")}));
  EXPECT_TRUE(tabs.segments()[0]->isChecked());
  EXPECT_FALSE(tabs.segments()[1]->isChecked());
}

TEST(SegmentedSwitchTest, SegmentsSitInTheTrackWithTheirPadding) {
  SegmentedSwitch tabs({{0, "Plain"}, {1, "Iconed", IconName::video}}, 0, nullptr);
  tabs.show();
  EXPECT_EQ(tabs.height(), 34);
  const QRect plain = tabs.segments()[0]->geometry();
  const QRect iconed = tabs.segments()[1]->geometry();
  EXPECT_EQ(plain.topLeft(), QPoint(3, 3));
  EXPECT_EQ(plain.height(), 28);
  // QRect::right() is left + width - 1, so the extra 1 is taken off to get the true gap of 2
  // between neighbours.
  EXPECT_EQ(iconed.left() - plain.right() - 1, 2);
  const AlloText a("Plain", TypeStyle::calloutMedium, {}), b("Iconed", TypeStyle::calloutMedium, {});
  EXPECT_EQ(plain.width(), 12 + static_cast<int>(std::ceil(a.size().width())) + 12);
  // Left padding 10, icon 14, space 6, text, right padding 12. The text width is fractional and is
  // rounded up, so the last glyph isn't cut.
  EXPECT_EQ(iconed.width(), 10 + 14 + 6 + static_cast<int>(std::ceil(b.size().width())) + 12);
  EXPECT_EQ(tabs.width(), iconed.right() + 1 + 3);

  SegmentedSwitch none({}, 0, nullptr);
  // Without segments only the track's own padding is left, 3 + 3 = 6, while the height stays at
  // 34.
  EXPECT_EQ(none.sizeHint(), QSize(6, 34));
}

TEST(SegmentedSwitchTest, HighlightSlidesToTheNewValueUnlessMotionIsReduced) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    ReducedMotion guard(reduced);
    SegmentedSwitch tabs({{0, "MP4"}, {1, "MOV"}, {2, "WebM"}}, 0, nullptr);
    tabs.show();
    const QRectF first = tabs.segments()[0]->geometry();
    const QRectF third = tabs.segments()[2]->geometry();
    ASSERT_EQ(tabs.highlight(), first);
    tabs.setValue(2);  // the owner's change, without a press
    // The target jumps at once in both modes; only the drawn highlight takes time to catch up.
    EXPECT_EQ(tabs.highlightTarget(), third);
    if (reduced) {
      EXPECT_EQ(tabs.highlight(), third);
    } else {
      EXPECT_EQ(tabs.highlight(), first);
      // Waits for the first movement and then requires a place short of the third segment, so a
      // highlight that jumps straight to its target fails.
      ASSERT_TRUE(TestSupport::waitUntil([&] { return tabs.highlight() != first; }, 2000));
      EXPECT_LT(tabs.highlight()->left(), third.left());
      ASSERT_TRUE(TestSupport::waitUntil([&] { return tabs.highlight() == third; }, 2000));
    }
    EXPECT_TRUE(tabs.segments()[2]->isChecked());
  }
}

TEST(SegmentedSwitchTest, ValueWithoutSegmentDrawsNoHighlight) {
  SegmentedSwitch tabs({{0, "One"}, {1, "Two"}}, 7, nullptr);
  tabs.show();
  // highlight() is an optional, and a value such as 7 that no segment carries leaves it empty
  // rather than at some default place.
  EXPECT_FALSE(tabs.highlight().has_value());
  for (QAbstractButton* s : tabs.segments()) EXPECT_FALSE(s->isChecked());
  // From no highlight the first one appears in place rather than sliding in from nowhere.
  tabs.setValue(1);
  EXPECT_EQ(tabs.highlight(), QRectF(tabs.segments()[1]->geometry()));
}
