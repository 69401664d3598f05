/*
 * Exercises the pad, popover and button that frame a video, mostly against one CaptionProject.
 * Choices and drags in the popover change the project's draft and add undo steps; the test then
 * calls refresh() so that the popover and the button show the new draft. The last test uses the
 * pad alone, with a callback in place of a project. Time comes from a variable that the zoom test
 * moves forward by hand, so the merging of slider moves doesn't depend on how fast the test runs.
 */
#include "Features/Captions/Views/VideoFrame/FrameButton.h"
#include "Features/Captions/Views/VideoFrame/FramePad.h"
#include "Features/Captions/Views/VideoFrame/FramePopover.h"

#include "Components/SegmentedSwitch.h"
#include "Components/TessikSelect.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Support/Gallery.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QTest>

#include <cmath>

namespace {

class FrameControlsTest : public testing::Test {
protected:
  FrameControlsTest() {
    // The clock reads the now field, so time stands still until a test adds to it.
    project.clock = [this] { return now; };
    project.setUndoStack(&undo);
    CaptionMedia media{"/videos/clip.mp4", "/videos/clip.mp4", 10, true, true, {1920, 1080}, 30};
    project.setMedia(media);
    QImage thumbnail(192, 108, QImage::Format_RGB32);
    thumbnail.fill(QColor(40, 120, 200));
    project.setThumbnail(thumbnail);
  }
  // Gives a default VideoFrame while the draft stores none, so the checks needn't handle a missing
  // value.
  VideoFrame frame() const { return project.draft().frame.value_or(VideoFrame()); }

  Sandbox sandbox;
  double now = 0;
  QUndoStack undo;
  // Its initialiser calls sandbox.home(), so it must stay declared after the sandbox.
  CaptionProject project{sandbox.home() + "/videos/clip.mp4", CaptionStyle(), TranscriptionOptions()};
};

TEST_F(FrameControlsTest, PadSizeFollowsTheSourcesAspect) {
  struct Row {
    QSizeF source, pad;
  };
  // A 16:9 source gets a height of 150 and a width of about 267. At that height 2390 by 1000 would
  // be 358.5 wide, so its width stops at 312 and the height drops to about 130.5. An empty size
  // falls back to 16:9.
  const Row rows[] = {
      {{1920, 1080}, {150 * 16.0 / 9, 150}},
      {{1080, 1920}, {150 * 9.0 / 16, 150}},
      {{2390, 1000}, {312, 312 / 2.39}},
      {{0, 0}, {150 * 16.0 / 9, 150}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source.width());
    const QSizeF pad = FramePad::padSize(row.source);
    EXPECT_NEAR(pad.width(), row.pad.width(), 1e-9);
    EXPECT_NEAR(pad.height(), row.pad.height(), 1e-9);
  }
}

TEST_F(FrameControlsTest, PopoverChoicesBecomeTheDocumentsFraming) {
  FramePopover popover(&project);
  FrameButton button(&project);
  EXPECT_FALSE(button.active());
  EXPECT_FALSE(popover.pad()->isEnabled());
  EXPECT_FALSE(popover.guidesRow()->isVisibleTo(&popover));

  // "9:16" crops a 16:9 source: the pad dims its sides and the button lights up.
  popover.shapes()->segments()[1]->click();
  EXPECT_EQ(frame().shape, FrameShape::vertical);
  EXPECT_EQ(undo.undoText(), "Change Crop");
  popover.refresh();
  button.refresh();
  EXPECT_TRUE(button.active());
  EXPECT_TRUE(popover.pad()->isEnabled());
  EXPECT_TRUE(popover.guidesRow()->isVisibleTo(&popover));

  // A drag outside the crop moves the centre to the pointer; the reframe keeps the crop inside.
  popover.resize(popover.sizeHint());
  // The shape switch spans the popover's padded width.
  popover.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(popover.shapes()->width(), FramePopover::width - 2 * 14);
  FramePad* pad = popover.pad();
  // Read after the popover is shown and laid out, since the rectangle is in the pad's own
  // coordinates.
  const QRectF crop = pad->cropOnPad();
  // The 9:16 crop is about 84 wide on a pad of about 267, which leaves some 91 on each side. A
  // point 30 past the edge is therefore outside the crop but still on the pad.
  const QPoint right(int(crop.right() + 30), int(crop.center().y()));
  QTest::mousePress(pad, Qt::LeftButton, {}, right);
  QTest::mouseMove(pad, right + QPoint(4000, 0));
  QTest::mouseRelease(pad, Qt::LeftButton, {}, right + QPoint(4000, 0));
  EXPECT_EQ(undo.undoText(), "Move Video");
  // The pointer went far past the pad, so the crop must stop with its right edge on the source's
  // edge, 1920.
  EXPECT_NEAR(frame().cropIn({1920, 1080}).right(), 1920, 1e-6);
  const int steps = undo.count();

  // One slide of the zoom, each move soon after the last, is one undo step.
  TessikSlider* zoom = popover.zoom();
  const QRectF track = zoom->trackRect();
  const int y = int(track.center().y());
  QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(int(track.left()), y));
  for (int i = 1; i <= 10; ++i) {
    now += 0.1;
    QTest::mouseMove(zoom, QPoint(int(track.left() + track.width() * 0.5 * i / 10), y));
    // Refreshing in mid-drag feeds the stored zoom back to the slider, which must neither disturb
    // the slide nor split it into more undo steps.
    popover.refresh();
  }
  QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(int(track.left() + track.width() * 0.5), y));
  EXPECT_EQ(undo.count(), steps + 1);
  EXPECT_EQ(undo.undoText(), "Zoom Video");
  // The slide ends halfway along the track, at about 2.5; the tolerance allows for pointer
  // positions in whole pixels.
  EXPECT_NEAR(frame().zoom, 2.5, 0.02);
  popover.refresh();
  // The expected text is built from the stored zoom, as that may be slightly off 2.5, which itself
  // would read "250%".
  EXPECT_EQ(zoom->readout(), QStringLiteral("%1%").arg(std::lround(frame().zoom * 100)));

  popover.guides()->openMenu();
  ASSERT_TRUE(popover.guides()->menu());
  const auto actions = popover.guides()->menu()->actions();
  QStringList labels;
  for (QAction* a : actions) labels << a->text();
  EXPECT_EQ(labels, (QStringList{"No guides", "TikTok", "Reels", "Shorts"}));
  actions[2]->trigger();
  EXPECT_EQ(project.draft().guide, SafeZone::reels);
  EXPECT_EQ(undo.undoText(), "Change Guides");
  popover.guides()->menu()->close();

  popover.refresh();
  // The switch's highlight slides; the picture shows where it settles.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return popover.shapes()->highlight() == popover.shapes()->highlightTarget(); }, 2000));
  TestSupport::writePicture(&popover, "frame-popover-vertical.png", Theme::card);
  // Back to the original shape at full size: the button is off again, though the guide stays stored.
  popover.shapes()->segments()[0]->click();
  project.reframe(QStringLiteral("Zoom Video"), QStringLiteral("zoom"), [](VideoFrame& f) { f.zoom = 1; });
  button.refresh();
  EXPECT_FALSE(button.active());
  EXPECT_EQ(project.draft().guide, SafeZone::reels);
}

TEST_F(FrameControlsTest, PadReadsItsCentreAndAdjustsSideways) {
  std::vector<std::pair<double, double>> changes;
  FramePad pad([&](double x, double y) { changes.push_back({x, y}); });
  pad.setFrame(VideoFrame{FrameShape::square, 1, 0.5, 0.5}, {1920, 1080}, {}, true);
  EXPECT_EQ(pad.accessibleValue(), "50%, 50%");
  // One step moves the centre sideways by 0.05, from 0.5 to 0.55, and leaves the vertical value
  // alone.
  pad.adjust(1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NEAR(changes[0].first, 0.55, 1e-9);
  EXPECT_EQ(changes[0].second, 0.5);
  // A press inside the crop keeps the pointer's offset from its centre.
  pad.resize(pad.sizeHint());
  const QRectF crop = pad.cropOnPad();
  QTest::mousePress(&pad, Qt::LeftButton, {}, (crop.center() + QPointF(10, 0)).toPoint());
  ASSERT_EQ(changes.size(), 2u);
  // Centring on the pointer would add about 10 / 267, or 0.037, which the 0.01 tolerance would
  // catch. The value is also not 0.55: the pad reported that step earlier but still shows the
  // frame it was given by setFrame().
  EXPECT_NEAR(changes[1].first, 0.5, 0.01);
}

}
