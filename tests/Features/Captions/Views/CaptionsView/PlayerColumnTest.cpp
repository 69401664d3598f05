/*
 * Checks the column that shows the video stage, its transport bar and the caption strip, against a
 * real player working on a short generated clip. The player has a null audio output, so no sound
 * device is needed. Some tests change the project, call refresh and look at which parts are
 * visible, down to the pixels of the card's corner. Others click the transport and drag on the
 * canvas, then read the result from the player or the undo stack. The player loads and decodes in
 * its own time, so tests wait for the item, an error or a frame before going on.
 */
#include "Features/Captions/Views/CaptionsView/PlayerColumn.h"

#include "Components/FrameClock.h"
#include "Components/SegmentedSwitch.h"
#include "Components/StatusLine.h"
#include "Components/TessikIconButton.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Playback/NullAudioOutput.h"
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasView.h"
#include "Features/Captions/Views/CaptionPlayer/Scrubber.h"
#include "Features/Captions/Views/CaptionTrack/CaptionPlaybackClock.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrack.h"
#include "Features/Captions/Views/VideoFrame/FrameButton.h"
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/TimedWords.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace {

using TestSupport::waitUntil;

// Describes a file without opening it, so a test can call the same clip sound only or give it
// another size. Sound-only media gets an empty size. The length of 4 matches the generated clip.
CaptionMedia mediaOf(const QString& file, bool video, QSizeF size = {320, 180}) {
  return CaptionMedia{file, file, 4, video, true, video ? size : QSizeF(), 30};
}

// Gives each test its own clip, undo stack and player. The clock points at the player and is
// declared after it, so it is destroyed first.
class PlayerColumnTest : public testing::Test {
protected:
  PlayerColumnTest() : playback(std::make_shared<NullAudioOutput>()) {
    MediaFixtures::Video options;
    options.seconds = 4;
    clip = MediaFixtures::video(sandbox.home(), "clip", options);
  }
  // The new project has no media yet; tests that need some set it themselves, which lets them
  // begin from the opening state.
  std::unique_ptr<CaptionProject> document() {
    auto project = std::make_unique<CaptionProject>(clip, CaptionStyle(), TranscriptionOptions());
    project->setUndoStack(&undo);
    return project;
  }
  // Writes timed words straight into the draft and marks the project ready, so captions exist
  // without running a transcription.
  void transcribe(CaptionProject& project) {
    project.edit("Transcribe", std::nullopt, [](CaptionDraft& d) {
      d.words.append(TestSupport::timedWords({"Captions", "on", "the", "stage."}, 0.3, 0.4, 0.35));
      d.transcribed = true;
    });
    project.setPhase(CaptionPhase::ready());
  }

  Sandbox sandbox;
  QString clip;
  QUndoStack undo;
  CaptionPlayback playback;
  CaptionPlaybackClock clock{&playback};
};

// Without media, or with sound alone, there is no picture to measure and the stage falls back to
// 16:9. Otherwise the ratio is that of the cropped output, not of the source: the vertical shape
// turns a 4:3 picture into 9:16, or 0.5625. The wider tolerance there leaves room for a crop that
// doesn't hit the ratio exactly.
TEST_F(PlayerColumnTest, StageRatioFollowsTheOutput) {
  auto project = document();
  EXPECT_NEAR(PlayerColumn::stageRatio(*project), 16.0 / 9, 1e-9);
  project->setMedia(mediaOf(clip, false));
  EXPECT_NEAR(PlayerColumn::stageRatio(*project), 16.0 / 9, 1e-9);
  project->setMedia(mediaOf(clip, true, {640, 480}));
  EXPECT_NEAR(PlayerColumn::stageRatio(*project), 4.0 / 3, 1e-9);
  project->reframe("Change Crop", std::nullopt, [](VideoFrame& f) { f.shape = FrameShape::vertical; });
  EXPECT_NEAR(PlayerColumn::stageRatio(*project), 0.5625, 0.01);
}

TEST_F(PlayerColumnTest, ClockReadsTimeOverDuration) {
  struct Row {
    double time, duration;
    QString text;
  };
  // Times go to the nearest second before they are split up, so 59.4 stays 0:59 while 3599.6
  // becomes 3600 and carries over to 1:00:00. A time below zero reads as 0:00.
  for (const Row& row : {Row{59.4, 60, "0:59 / 1:00"}, Row{3599.6, 4000, "1:00:00 / 1:06:40"}, Row{-2, 0, "0:00 / 0:00"}}) {
    SCOPED_TRACE(row.time);
    EXPECT_EQ(PlaybackClock::text(row.time, row.duration), row.text);
  }
}

TEST_F(PlayerColumnTest, WhatStandsInTheColumnFollowsTheDocument) {
  auto project = document();
  PlayerColumn column(nullptr, project.get(), &playback, &clock);
  column.resize(720, 560);
  column.show();
  // No media yet: the spinner on a black card, nothing below it.
  EXPECT_FALSE(column.canvas()->isVisibleTo(&column));
  EXPECT_FALSE(column.transport()->isVisibleTo(&column));
  TestSupport::writePicture(&column, "player-column-opening.png");
  project->setPhase(CaptionPhase::failed("Tessik couldn't read this video."));
  // The column is told to refresh after the project changes, here and below, before its parts are
  // looked at.
  column.refresh();
  TestSupport::writePicture(&column, "player-column-failed.png");

  // Sound only: 16:9, the headphones over the canvas, no crop button.
  project->setPhase(CaptionPhase::preparing());
  project->setMedia(mediaOf(clip, false));
  column.refresh();
  EXPECT_TRUE(column.canvas()->isVisibleTo(&column));
  EXPECT_TRUE(column.transport()->isVisibleTo(&column));
  EXPECT_FALSE(column.transport()->frameButton()->isVisibleTo(&column));
  EXPECT_FALSE(column.track()->isVisibleTo(&column));

  // A picture, transcribed: the strip comes in below the transport.
  project->setMedia(mediaOf(clip, true));
  transcribe(*project);
  playback.attach(project.get());
  ASSERT_TRUE(waitUntil([&] { return playback.hasItem() && !playback.loading(); }));
  column.refresh();
  EXPECT_TRUE(column.transport()->frameButton()->isVisibleTo(&column));
  EXPECT_TRUE(column.track()->isVisibleTo(&column));
  const QRect card = column.stageCardRect();
  // The card is measured in whole pixels, so its ratio can only come close to 16:9.
  EXPECT_NEAR(double(card.width()) / card.height(), 16.0 / 9, 0.02);

  // The picture meets the page through the card's soft corner: no hard step
  // of black card between them, and blended pixels along the curve. The
  // clip's top-right corner is a light bar.
  ASSERT_TRUE(waitUntil([&] {
    // Ticks the canvas by hand on each try until the frame for the current time has been decoded;
    // without one the corner would have no picture to check.
    column.canvas()->frameTick(FrameClock::steadyNow());
    return !playback.frameAt(playback.time()).isNull();
  }));
  const QImage picture = TestSupport::renderWidget(&column, Theme::panel);
  TestSupport::savePicture(picture, "player-column-card-corner.png");
  // The right edge of a QRect is its last pixel, so starting 19 to the left of it gives a square
  // of exactly 20 pixels that ends on the card's corner.
  const QRect corner(card.right() - 19, card.top(), 20, 20);
  // The outermost pixel lies outside the curve and must be pure page colour.
  EXPECT_EQ(picture.pixelColor(card.topRight()).rgb(), Theme::panel.rgb());
  int black = 0, blended = 0;
  for (int y = corner.top(); y <= corner.bottom(); ++y)
    for (int x = corner.left(); x <= corner.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // Black means that even the strongest channel is under 15. Blended means a green clearly
      // above the page's but below 200, which is neither plain page nor the full light bar.
      if (std::max({c.red(), c.green(), c.blue()}) < 15) ++black;
      if (c.green() > Theme::panel.green() + 20 && c.green() < 200) ++blended;
    }
  EXPECT_EQ(black, 0);
  EXPECT_GE(blended, 4);
}

TEST_F(PlayerColumnTest, PlayerThatCannotBuildSaysSoOnTheCard) {
  auto project = std::make_unique<CaptionProject>(sandbox.file("gone.mp4"), CaptionStyle(), TranscriptionOptions());
  // The media is set by hand and the project is never put in the failed phase, so the failure on
  // the card has to come from the player's own error.
  project->setMedia(mediaOf(sandbox.file("gone.mp4"), true));
  PlayerColumn column(nullptr, project.get(), &playback, &clock);
  column.resize(720, 560);
  column.show();
  playback.attach(project.get());
  ASSERT_TRUE(waitUntil([&] { return !playback.error().isEmpty(); }));
  column.refresh();
  // Looked up by type, since the test goes through no accessor of the column for this line.
  auto* line = column.findChild<StatusLine*>();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->isVisibleTo(&column));
  TestSupport::writePicture(&column, "player-column-unplayable.png");
  EXPECT_EQ(line->tone(), StatusLine::Tone::failure);
}

TEST_F(PlayerColumnTest, TransportDrivesThePlayer) {
  auto project = document();
  project->setMedia(mediaOf(clip, true));
  transcribe(*project);
  playback.attach(project.get());
  // The item has to be loaded before the column is used, as the play button and the seek below act
  // on it at once.
  ASSERT_TRUE(waitUntil([&] { return playback.hasItem() && !playback.loading(); }));
  PlayerColumn column(nullptr, project.get(), &playback, &clock);
  column.resize(720, 560);
  column.show();
  TransportBar* bar = column.transport();
  EXPECT_EQ(bar->playButton()->toolTip(), "Play");
  bar->playButton()->click();
  EXPECT_TRUE(playback.isPlaying());
  EXPECT_EQ(bar->playButton()->toolTip(), "Pause");
  bar->playButton()->click();
  EXPECT_FALSE(playback.isPlaying());
  EXPECT_EQ(bar->playButton()->toolTip(), "Play");

  // The rate switch sets the player's rate without starting it.
  QStringList labels;
  for (QAbstractButton* segment : bar->rates()->segments()) labels << segment->text();
  EXPECT_EQ(labels, (QStringList{"1×", "1.5×", "2×"}));
  // Segment 1 is the middle one, "1.5×". The rate 1.5 has an exact float value, so it can be
  // compared without a tolerance.
  bar->rates()->segments()[1]->click();
  EXPECT_EQ(playback.rate(), 1.5f);
  EXPECT_FALSE(playback.isPlaying());

  // The bar seeks at once, as it reports.
  Scrubber* scrubber = bar->scrubber();
  const QRectF track = Scrubber::track(scrubber->width(), scrubber->height());
  // Cutting the position down to a whole pixel can move it by up to one pixel, so the tolerance
  // below is the time one pixel stands for: on a 400-pixel track of a 4-second clip, 0.01 s.
  QTest::mouseClick(scrubber, Qt::LeftButton, {}, QPoint(int(track.left() + track.width() / 4), 10));
  EXPECT_NEAR(playback.time(), playback.duration() / 4, playback.duration() / track.width() + 1e-9);
  EXPECT_EQ(bar->clock()->text(), PlaybackClock::text(playback.time(), playback.duration()));

  // A corner drag on the canvas becomes one "Change Size" step.
  CaptionCanvasView* canvas = column.canvas();
  playback.seek(0.5);
  // The tick lets the canvas catch up with the seek before it is asked for the cue at that time.
  canvas->frameTick(0);
  const TimedCue* cue = canvas->shownAt(0.5);
  ASSERT_TRUE(cue);
  const QPoint corner = canvas->selectionBox(*cue)->bottomRight().toPoint();
  // The drag starts exactly on the corner of the selection box, because where the press lands
  // decides what is dragged.
  QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
  QTest::mouseMove(canvas, corner + QPoint(30, 30));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, corner + QPoint(30, 30));
  EXPECT_EQ(undo.undoText(), "Change Size");
  ASSERT_TRUE(waitUntil([&] { return !playback.frameAt(playback.time()).isNull(); }));
  canvas->frameTick(0);
  // The switch's highlight slides to the chosen rate; waiting for it to arrive keeps the picture
  // from catching it halfway.
  ASSERT_TRUE(waitUntil([&] { return bar->rates()->highlight() == bar->rates()->highlightTarget(); }, 2000));
  TestSupport::writePicture(&column, "player-column.png");
}

}
