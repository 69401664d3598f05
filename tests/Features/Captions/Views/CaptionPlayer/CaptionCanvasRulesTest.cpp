/*
 * Covers the geometry and key rules behind the caption canvas, with no widget involved. The input
 * is plain rectangles, points and key codes, mostly in tables whose rows give the exact result, so
 * a changed constant or rounding shows up as a failing row. The rules say where the picture and
 * its guide sit, what a press grabs, how a drag moves, scales or pans, and which keys reach the
 * player. Caption places and crop centres are fractions of the frame, while boxes and chips are in
 * view points.
 */
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasRules.h"
#include "Features/Captions/Views/CaptionPlayer/SafeZoneGuide.h"

#include <gtest/gtest.h>

namespace {

using namespace CaptionCanvasRules;

TEST(SafeZoneGuideTest, SafeRectanglePerPlatformOnAVerticalOutput) {
  const QRectF video(100, 20, 540, 960);
  struct Row {
    SafeZone zone;
    QString label;
    std::optional<QRectF> safe;
  };
  // The video starts at (100, 20), so a result that forgets the origin fails. Margins are
  // fractions of the video: 27 is 5% of 540, and 72, 105.6 and 81.6 are 7.5%, 11% and 8.5% of 960.
  const Row rows[] = {
      {SafeZone::none, "No guides", std::nullopt},
      {SafeZone::tiktok, "TikTok", QRectF(100 + 27, 20 + 72, 540 * 0.81, 960 * 0.725)},
      {SafeZone::reels, "Reels", QRectF(100 + 27, 20 + 105.6, 540 * 0.83, 960 * 0.68)},
      {SafeZone::shorts, "Shorts", QRectF(100 + 27, 20 + 81.6, 540 * 0.82, 960 * 0.725)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label.toStdString());
    EXPECT_EQ(SafeZoneGuide::label(row.zone), row.label);
    const auto safe = SafeZoneGuide::safeRect(row.zone, {1080, 1920}, video);
    ASSERT_EQ(safe.has_value(), row.safe.has_value());
    if (!safe) continue;
    EXPECT_NEAR(safe->x(), row.safe->x(), 1e-9);
    EXPECT_NEAR(safe->y(), row.safe->y(), 1e-9);
    EXPECT_NEAR(safe->width(), row.safe->width(), 1e-9);
    EXPECT_NEAR(safe->height(), row.safe->height(), 1e-9);
  }
  // Only a 9:16 output takes guides.
  EXPECT_FALSE(SafeZoneGuide::safeRect(SafeZone::reels, {1080, 1350}, video));
  EXPECT_FALSE(SafeZoneGuide::safeRect(SafeZone::reels, {1920, 1080}, video));
  // 1088 / 1920 is 0.567 against 0.5625 for an exact 9:16, so the shape test has to leave some
  // tolerance.
  EXPECT_TRUE(SafeZoneGuide::safeRect(SafeZone::reels, {1088, 1920}, video));
}

TEST(CaptionCanvasRulesTest, VideoRectFitsTheOutputAndRoundsOutwards) {
  struct Row {
    QSizeF output, bounds;
    QRectF expected;
  };
  // The vertical output fits at 337.5 by 600, from x = 231.25 to 568.75; rounding outwards gives
  // 231 to 569, hence 338. An output without width falls back to the full bounds.
  const Row rows[] = {
      {{1920, 1080}, {800, 600}, {0, 75, 800, 450}},
      {{1080, 1920}, {800, 600}, {231, 0, 338, 600}},
      {{1080, 1920}, {0, 600}, {0, 0, 0, 600}},
      {{0, 1080}, {800, 600}, {0, 0, 800, 600}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output.width());
    EXPECT_EQ(videoRect(row.output, row.bounds), row.expected);
  }
}

TEST(CaptionCanvasRulesTest, GrabTestsCornersBeforeTheBody) {
  const QRectF box(100, 100, 200, 60);
  struct Row {
    QPointF p;
    std::optional<Grab> grab;
  };
  // A corner reaches 12 each way, so 88 hits and 87 misses. The point (100, 100) also lies in the
  // body, so testing the body first would hide the inner part of each corner. An empty Grab stands
  // for the body.
  const Row rows[] = {
      {{100, 100}, Grab{Corner::topLeft}},
      {{88, 88}, Grab{Corner::topLeft}},      // the 24 point target
      {{87, 87}, std::nullopt},
      {{300, 100}, Grab{Corner::topRight}},
      {{100, 160}, Grab{Corner::bottomLeft}},
      {{311, 171}, Grab{Corner::bottomRight}},
      {{200, 130}, Grab{}},
      {{200, 161.5}, Grab{}},                // the box grown by 2
      {{200, 163}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.p.x() << "," << row.p.y());
    EXPECT_EQ(grab(box, row.p), row.grab);
  }
}

TEST(CaptionCanvasRulesTest, MovesClampToTheFrameAndSnapToTheCentre) {
  const QSizeF video(400, 200);
  struct Row {
    CaptionPlace start;
    QPointF to;  // from (0, 0)
    CaptionPlace place;
    bool snappedX, snappedY;
  };
  // Travel is divided by the video size: 40 / 400 and 20 / 200 both add 0.1. The 86 row lands on
  // 0.515, the edge of the snap range, and stays free. Places are held within 0.05 to 0.95, and
  // the axes snap independently, as the last row shows.
  const Row rows[] = {
      {{0.3, 0.3}, {40, 20}, {0.4, 0.4}, false, false},
      {{0.3, 0.3}, {82, 42}, {0.5, 0.5}, true, true},        // 0.505 and 0.51 lie within 0.015
      {{0.3, 0.3}, {86, 0}, {0.515, 0.3}, false, false},
      {{0.5, 0.9}, {-1000, 1000}, {0.05, 0.95}, false, false},
      {{0.95, 0.95}, {0, -90}, {0.95, 0.5}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.to.x() << "," << row.to.y());
    const Move m = move(row.start, {0, 0}, row.to, video);
    EXPECT_NEAR(m.place.x, row.place.x, 1e-9);
    EXPECT_NEAR(m.place.y, row.place.y, 1e-9);
    EXPECT_EQ(m.snappedX, row.snappedX);
    EXPECT_EQ(m.snappedY, row.snappedY);
  }
}

TEST(CaptionCanvasRulesTest, CornerDragScalesTheFontByDistanceWithinLimits) {
  struct Row {
    QPointF p;
    double size;
  };
  // The size scales with the distance from the centre over the starting distance: 60 * 150 / 100 =
  // 90. The result is a whole number within 24 to 160, so 100.8 gives 60.48 and then 60.
  for (const Row& row : {Row{{150, 0}, 90}, Row{{100, 0}, 60}, Row{{0, 0}, 24}, Row{{5000, 0}, 160}, Row{{100.8, 0}, 60}}) {
    SCOPED_TRACE(row.p.x());
    EXPECT_EQ(resizedFontSize(60, {0, 0}, 100, row.p), row.size);
  }
}

TEST(CaptionCanvasRulesTest, ChipSitsAboveTheBoxOrBelowItNearTheTop) {
  const QRectF video(0, 0, 400, 300);
  struct Row {
    QRectF box;
    double width;
    QRectF chip;
  };
  // A text width of 60.2 plus 16 rounds up to 77, and centring that on x = 200 starts it at 161.5.
  // The chip is 22 high with a gap of 6, so its top is 200 - 28 = 172. For the box at 20 that
  // would be -8, so the chip goes below, at 60 + 6 = 66.
  const Row rows[] = {
      {{150, 200, 100, 40}, 60.2, {162, 172, 77, 22}},  // 161.5 rounds away from zero
      {{150, 20, 100, 40}, 60.2, {162, 66, 77, 22}},   // would come within 4 of the top
      {{0, 200, 40, 40}, 60, {4, 172, 76, 22}},        // kept inside the left side
      {{380, 200, 20, 40}, 60, {320, 172, 76, 22}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.box.x());
    EXPECT_EQ(chipFrame(row.width, row.box, video), row.chip);
  }
}

TEST(CaptionCanvasRulesTest, PanFollowsThePointerAndStopsAtThePicturesEdge) {
  const QSizeF source(1920, 1080);
  const VideoFrame vertical{FrameShape::vertical, 1, 0.5, 0.5};
  // The 9:16 crop is 607.5 source pixels wide, shown 303.75 points wide: two pixels a point.
  const VideoFrame right = panned(vertical, {-100, 0}, source, 303.75);
  // Dragging the picture left moves the crop right: 100 points are 200 source pixels, or 200 /
  // 1920 of the width. The crop has the full source height, so y has no room to move.
  EXPECT_NEAR(right.x, 0.5 + 200.0 / 1920, 1e-9);
  EXPECT_NEAR(right.y, 0.5, 1e-9);
  const VideoFrame edge = panned(vertical, {-5000, 0}, source, 303.75);
  EXPECT_NEAR(edge.cropIn(source).right(), 1920, 1e-6);
  EXPECT_TRUE(cuts(vertical, source));
  EXPECT_FALSE(cuts(VideoFrame{}, source));
  // A magnification of 1.0 doubles the zoom. The crop is then half the source wide, so its centre
  // can go no further than 1 - 0.25 = 0.75.
  const VideoFrame zoom = zoomed(VideoFrame{FrameShape::original, 1, 0.95, 0.5}, 1.0, source);
  EXPECT_EQ(zoom.zoom, 2);
  EXPECT_NEAR(zoom.x, 0.75, 1e-9);  // pulled in so that the crop stays inside
  EXPECT_EQ(zoomed(VideoFrame{}, 9, source).zoom, 4);
}

TEST(CaptionCanvasRulesTest, KeysDriveThePlayerOnlyWithoutCommandModifiers) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyAction action;
  };
  // Qt sets the keypad flag for arrow keys on macOS, so it must not count as a held modifier.
  // Shift turns a frame step into a second, but makes Space do nothing.
  const Row rows[] = {
      {Qt::Key_Space, Qt::NoModifier, KeyAction::toggle},
      {Qt::Key_Space, Qt::ShiftModifier, KeyAction::none},
      {Qt::Key_Space, Qt::ControlModifier, KeyAction::none},
      {Qt::Key_Right, Qt::KeypadModifier, KeyAction::frameForward},
      {Qt::Key_Left, Qt::NoModifier, KeyAction::frameBack},
      {Qt::Key_Left, Qt::ShiftModifier, KeyAction::secondBack},
      {Qt::Key_Right, Qt::ShiftModifier | Qt::KeypadModifier, KeyAction::secondForward},
      {Qt::Key_Right, Qt::AltModifier, KeyAction::none},
      {Qt::Key_Left, Qt::MetaModifier | Qt::ShiftModifier, KeyAction::none},
      {Qt::Key_Up, Qt::NoModifier, KeyAction::none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(keyAction(row.key, row.modifiers), row.action);
  }
}

}
