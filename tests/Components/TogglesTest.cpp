/*
 * Checks the small controls by clicking or hovering them at exact points and then reading both
 * their state and their rendered pixels. Controls are drawn over the card colour, so a translucent
 * fill is compared with the same fill composited on that colour. Animated changes are read twice,
 * right after the input and again once a wait sees them settle, while hover changes are read with
 * no wait in between. The reduced motion flag is global and is set through a guard object.
 */
#include "Components/HoverRow.h"
#include "Components/InstantHover.h"
#include "Components/LocalThumbnail.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikSwitch.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Pixels.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>

namespace {

// Ties the global flag to a scope, so it is switched off again after each loop pass and on an
// early return from a failed ASSERT. Create it before the control under test.
struct ReducedMotion {
  explicit ReducedMotion(bool on) { Motion::setReducesMotion(on); }
  ~ReducedMotion() { Motion::setReducesMotion(false); }
};

}

TEST(SwitchTest, ClickFlipsTheValueAndTheKnobFollows) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    ReducedMotion guard(reduced);
    TessikSwitch toggle("Move captions together", true);
    toggle.show();
    std::vector<bool> reported;
    QObject::connect(&toggle, &QAbstractButton::toggled, [&](bool on) { reported.push_back(on); });
    // The 16 wide knob keeps 3 from the edges and travels 16, from x 3 when off to x 19 when on.
    EXPECT_EQ(toggle.knobRect(), QRectF(19, 3, 16, 16));
    KitEvents::click(&toggle);
    EXPECT_EQ(reported, std::vector<bool>{false});
    EXPECT_FALSE(toggle.isOn());
    if (reduced) {
      EXPECT_EQ(toggle.knobPosition(), 0);
    } else {
      // The value has already flipped to off here while the knob still stands at its old end, so
      // state and drawing have to be read apart.
      EXPECT_EQ(toggle.knobPosition(), 1);
      ASSERT_TRUE(TestSupport::waitUntil([&] { return toggle.knobPosition() == 0; }, 2000));
    }
    EXPECT_EQ(toggle.knobRect(), QRectF(3, 3, 16, 16));
    const QImage off = KitEvents::render(&toggle, Theme::card);
    // With the knob at x 3 to 19, x 30 shows bare track and (11, 11) is the knob's centre.
    EXPECT_EQ(off.pixel(30, 11), TestSupport::composited(Theme::card, Theme::fillHover));
    EXPECT_EQ(off.pixel(11, 11), qRgb(255, 255, 255));
  }
}

TEST(SwitchTest, OwnerChangeAnimatesAndAssistiveToolsSeeANamedToggle) {
  TessikSwitch toggle("Ask where to save", false);
  toggle.show();
  toggle.setOn(true);
  // Less than 1 right after setOn() proves that a change made in code animates as a click does.
  EXPECT_LT(toggle.knobPosition(), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return toggle.knobPosition() == 1; }, 2000));
  // The knob now covers x 19 to 35, so x 8 shows the track in its on colour.
  EXPECT_TRUE(TestSupport::nearPixel(KitEvents::render(&toggle, Theme::card).pixel(8, 11), Theme::brand.rgb()));
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&toggle);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Ask where to save");
  EXPECT_TRUE(a11y->state().checkable);
  EXPECT_TRUE(a11y->state().checked);
  // Only the capsule takes clicks: not the square corner outside it.
  KitEvents::click(&toggle, {0.5, 0.5});
  EXPECT_TRUE(toggle.isOn());
}

TEST(CheckToggleTest, ClickingTheGapBetweenBoxAndLabelToggles) {
  TessikCheckToggle check("Burn in captions", false);
  check.resize(check.sizeHint());
  check.show();
  EXPECT_EQ(check.height(), 30);
  const struct {
    QPointF at;
    // The rows build on each other: each click flips the state the previous one left, so one
    // missed click also turns the results of later rows around. In order the points hit the box,
    // the gap after its 18 pixels, the top of the label area and its far end.
    bool on;
  } rows[] = {{{9, 15}, true}, {{21, 15}, false}, {{23, 2}, true}, {{check.width() - 2.0, 15}, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at.x());
    KitEvents::click(&check, row.at);
    EXPECT_EQ(check.isChecked(), row.on);
  }
}

TEST(CheckToggleTest, BoxCrossFadesEvenWithReducedMotionAndSettlesOnOneLayer) {
  ReducedMotion guard(true);
  TessikCheckToggle check("Overlay", false);
  check.resize(check.sizeHint());
  check.show();
  const QImage unchecked = KitEvents::render(&check, Theme::card);
  KitEvents::click(&check, {9, 15});
  // Reduced motion is on, yet the opacity must not be at 1 straight away: the fade stays where
  // movement would be dropped.
  EXPECT_LT(check.checkedOpacity(), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return check.checkedOpacity() == 1; }, 2000));
  const QImage checked = KitEvents::render(&check, Theme::card);
  // Settled: the checked icon's ink fills the box's middle; unchecked, the middle is empty.
  EXPECT_EQ(unchecked.pixel(9, 15), Theme::card.rgb());
  EXPECT_NE(checked.pixel(9, 15), Theme::card.rgb());
  // The unchecked layer's border is white at 35 %; once checked, only the ink icon shows there.
  EXPECT_TRUE(TestSupport::nearPixel(unchecked.pixel(1, 15), TestSupport::composited(Theme::card, QColor(255, 255, 255, 89)), 12));
  // Only the red channel is compared, and a margin of 40 keeps small antialiasing differences from
  // passing as the change.
  EXPECT_GT(qRed(checked.pixel(1, 15)), qRed(unchecked.pixel(1, 15)) + 40);

  TessikCheckbox box(true);
  EXPECT_EQ(box.size(), QSize(18, 18));
}

TEST(HoverRowTest, HighlightFollowsThePointerAtOnceAndButtonsInsideReactAtOnce) {
  HoverRow row;
  auto* button = new TessikButton("Show", TessikButton::Variant::ghost, TessikButton::Size::sm);
  row.addWidget(button);
  row.addStretch();
  row.resize(300, 50);
  row.show();
  EXPECT_EQ(button->geometry().topLeft().x(), 10);
  KitEvents::hover(&row, {150, 25});
  EXPECT_TRUE(row.hovering());
  // x 150 lies in the stretch to the right of the button, so the pixel shows the row's own
  // highlight.
  EXPECT_EQ(KitEvents::render(&row, Theme::card).pixel(150, 25), TestSupport::composited(Theme::card, Theme::rowHover));
  KitEvents::leave(&row);
  EXPECT_FALSE(row.hovering());
  EXPECT_EQ(KitEvents::render(&row, Theme::card).pixel(150, 25), Theme::card.rgb());
  EXPECT_TRUE(InstantHover::of(button));
  KitEvents::hover(button, QRectF(button->rect()).center());
  // Read with no wait after the hover, so a fill that faded in would still be short of its final
  // colour.
  EXPECT_EQ(button->currentFill(), Theme::fill);
}

TEST(LocalThumbnailTest, PictureFillsTheTileAndAMissingOneShowsTheIcon) {
  const struct {
    QSizeF image;
    // The largest centred part with the tile's 64 to 36 shape. From 320 x 90 the full height
    // allows 90 * 64 / 36 = 160 in width, starting at (320 - 160) / 2 = 80. From 90 x 320 the
    // height is 90 * 36 / 64 = 50.625, starting at 134.6875.
    QRectF source;
  } rows[] = {
      {{320, 90}, {80, 0, 160, 90}},   // wide: cut at the sides
      {{90, 320}, {0, 134.6875, 90, 50.625}},  // tall: cut at top and bottom
      {{160, 90}, {0, 0, 160, 90}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.image.width());
    const QRectF source = LocalThumbnail::sourceRect(row.image, {64, 36});
    EXPECT_NEAR(source.x(), row.source.x(), 1e-9);
    EXPECT_NEAR(source.y(), row.source.y(), 1e-9);
    EXPECT_NEAR(source.width(), row.source.width(), 1e-9);
    EXPECT_NEAR(source.height(), row.source.height(), 1e-9);
  }

  LocalThumbnail empty(std::nullopt, IconName::video, 64);
  EXPECT_EQ(empty.size(), QSize(64, 36));
  const QImage tile = KitEvents::render(&empty, Theme::card);
  EXPECT_EQ(tile.pixel(0, 0), Theme::card.rgb());  // outside the rounded corner
  EXPECT_EQ(tile.pixel(8, 18), TestSupport::composited(Theme::card, Theme::fill));
  bool icon = false;
  // Scans the middle 16 pixels of the centre row, since a single point could fall in a hole of the
  // icon; one pixel unlike the plain fill is enough.
  for (int x = 24; x < 40; ++x) icon = icon || tile.pixel(x, 18) != tile.pixel(8, 18);
  EXPECT_TRUE(icon);

  QImage red(320, 90, QImage::Format_RGB32);
  red.fill(Qt::red);
  LocalThumbnail picture(red, IconName::video, 64);
  const QImage shown = KitEvents::render(&picture, Theme::card);
  // This point lies in the span where the empty tile showed its icon, so the picture has to
  // replace it.
  EXPECT_EQ(shown.pixel(32, 18), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(3, 18), qRgb(255, 0, 0));
}
