/*
 * Exercises the two tile kinds of the style panel, the animation tile and the preset tile, by
 * sending them real hover, leave and click events and then reading their state. Time comes from a
 * replaceable steady clock, so a test moves through an animation loop by changing a number instead
 * of waiting. That clock and the reduced-motion switch are global, so whoever sets them has to put
 * them back. The last test lays both kinds out in a gallery and saves a picture.
 */
#include "Features/Captions/Views/StylePanel/PresetTile.h"

#include "Components/FrameClock.h"
#include "Components/KitEvents.h"
#include "Core/Motion.h"
#include "Features/Captions/Views/StylePanel/PresetPreview.h"
#include "Support/Gallery.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(AnimationTileTest, LoopPeriodFollowsTheWordsOfTheName) {
  // The expected periods grow by 0.4 s per word: one word gives 1.3, two give 1.7, three give 2.1.
  const std::vector<std::pair<const char*, double>> cases = {{"None", 1.3}, {"Pop in", 1.7}, {"Word by word", 2.1}};
  for (const auto& [name, period] : cases) {
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(AnimationTile::loopPeriod(name), period);
  }
}

class AnimationTileHoverTest : public ::testing::Test {
protected:
  void SetUp() override {
    FrameClock::setSteadyClockForTesting([this] { return clock; });
    AnimationPreset pop = AnimationPreset::all().front();
    // Two words give the 1.7 s loop that the hover test counts on.
    pop.name = "Pop in";
    tile = std::make_unique<AnimationTile>(pop, CaptionStyle(), false);
    tile->resize(81, tile->heightForWidth(81));
    tile->show();
  }
  void TearDown() override {
    // The clock function captures this fixture, so it must be dropped before the fixture goes
    // away.
    FrameClock::setSteadyClockForTesting({});
    Motion::setReducesMotion(false);
  }

  double clock = 50;
  std::unique_ptr<AnimationTile> tile;
};

TEST_F(AnimationTileHoverTest, AnimatesOnlyWhileHoveredAndRestartsOnEachHover) {
  EXPECT_FALSE(tile->animating());
  EXPECT_EQ(tile->momentAt(clock), std::nullopt);
  KitEvents::hover(tile.get(), {40, 30});
  ASSERT_TRUE(tile->animating());
  EXPECT_DOUBLE_EQ(*tile->momentAt(clock + 0.5), 0.5);
  // 2.0 - 1.7 leaves 0.3, but not exactly in floating point, hence the tolerance.
  EXPECT_NEAR(*tile->momentAt(clock + 2.0), 0.3, 1e-9);  // the 1.7 s loop came round
  KitEvents::leave(tile.get());
  EXPECT_FALSE(tile->animating());
  // Had the loop run on from the first hover at 50, it would stand at 30.25 - 17 x 1.7 = 1.35
  // here, so a 0 proves the restart.
  clock = 80.25;
  KitEvents::hover(tile.get(), {40, 30});
  EXPECT_EQ(tile->momentAt(clock), 0);
}

TEST_F(AnimationTileHoverTest, ReducedMotionKeepsTheStill) {
  Motion::setReducesMotion(true);
  KitEvents::hover(tile.get(), {40, 30});
  // The hover is still recorded; reduced motion holds back just the animation.
  EXPECT_TRUE(tile->hoverStart().has_value());
  EXPECT_FALSE(tile->animating());
}

TEST(PresetTileTest, BorderBadgeAndClick) {
  EXPECT_EQ(PresetTile::borderOpacity(true, false), 0.22);
  EXPECT_EQ(PresetTile::borderOpacity(true, true), 0.06);
  EXPECT_EQ(PresetTile::borderOpacity(false, false), 0.06);

  PresetTile tile(CaptionPreset::standard(), true, true);
  tile.resize(166, tile.heightForWidth(166));
  EXPECT_EQ(tile.heightForWidth(166), 96);  // 160 x 90 picture inside 3 pt
  tile.show();
  QSignalSpy clicked(&tile, &QAbstractButton::clicked);
  QTest::mouseClick(&tile, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&tile);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), "Bold Highlight");
  EXPECT_EQ(access->text(QAccessible::Value), "Edited");
  EXPECT_TRUE(access->state().selected);
  // The accessible interface fetched above is kept, so the checks below show that it reads the
  // tile's current state.
  tile.setState(false, false);
  EXPECT_EQ(access->text(QAccessible::Value), "");
  EXPECT_FALSE(access->state().selected);
  EXPECT_EQ(tile.toolTip(), "Bold Highlight");
}

TEST(PresetTileTest, WritesThePresetGridAndAnAnimationTileMidLoop) {
  TestSupport::Gallery gallery(760);
  gallery.section("Presets");
  std::vector<PresetTile*> tiles;
  int column = 0;
  for (const CaptionPreset& preset : CaptionPreset::builtIn()) {
    // The flag is passed twice, so the standard preset is drawn both selected and edited.
    const bool selected = preset.id == CaptionPreset::standard().id;
    tiles.push_back(gallery.placeSized(new PresetTile(preset, selected, selected), QSize(166, 96), 8));
    if (++column % 4 == 0) gallery.newRow();
  }
  gallery.newRow();
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return std::all_of(tiles.begin(), tiles.end(), [](PresetTile* t) { return t->pictureReady(); });
  }));
  KitEvents::hover(tiles[1], {80, 48});

  gallery.section("Animation tiles: at rest, and one mid-loop while hovered");
  double clock = 5;
  FrameClock::setSteadyClockForTesting([&clock] { return clock; });
  for (const AnimationPreset& animation : AnimationPreset::all()) {
    CaptionStyle style = CaptionPreset::standard().style;
    animation.apply(style);
    auto* tile = gallery.placeSized(new AnimationTile(animation, style, animation.id == AnimationPreset::all()[0].id),
                                    QSize(81, 66), 8);
    PresetPreviews::shared().pictureNow(PresetPreviews::animationKey(style, animation.name));
    // Compares addresses, not values, so it depends on all() returning the same list on each call.
    if (&animation == &AnimationPreset::all()[2]) {
      KitEvents::hover(tile, {40, 30});
      // The hover began at 5, so moving the clock to 5.5 puts this tile half a second into its
      // loop for the picture.
      clock += 0.5;
      QTest::qWait(50);
    }
  }
  const QString path = gallery.save("style-preset-grid-and-animation-tiles.png");
  // The clock function refers to a local variable and must not outlive this test.
  FrameClock::setSteadyClockForTesting({});
  EXPECT_FALSE(path.isEmpty());
}

}
