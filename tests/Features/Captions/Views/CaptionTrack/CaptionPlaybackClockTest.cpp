/*
 * Puts one strip and one cue list on a single clock over a player that has loaded a generated
 * clip. A click on the strip has to reach the player as a seek, and a seek made on the player has
 * to come back to the list as the active cue and word. The player must have its item before either
 * view is built, so loading is awaited first.
 */
#include "Features/Captions/Views/CaptionTrack/CaptionPlaybackClock.h"

#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Playback/NullAudioOutput.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrack.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackView.h"
#include "Features/Captions/Views/CueListView/CueListView.h"
#include "Support/CaptionDocuments.h"
#include "Support/MediaFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// The strip and the list on one clock over the real preview player and a real clip.
TEST(CaptionPlaybackClockTest, StripAndListFollowTheRealPlayer) {
  TestSupport::CaptionDocument doc({"one two three", "four five", "six seven eight"}, 4);
  MediaFixtures::Video options;
  options.seconds = 4;
  const QString clip = MediaFixtures::video(doc.sandbox.home(), "clip", options);
  ASSERT_FALSE(clip.isEmpty());
  CaptionMedia media = *doc.project->media();
  media.source = media.playable = clip;
  media.size = {320, 180};
  doc.project->setMedia(media);

  CaptionPlayback playback(std::make_shared<NullAudioOutput>());
  playback.attach(doc.project.get());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !playback.loading() && playback.hasItem(); }));

  CaptionPlaybackClock clock(&playback);
  CaptionTrack track(&clock);
  track.resize(600, CaptionTrack::stripHeight);
  track.show();
  track.setProject(doc.project.get());
  CueListView list(&clock);
  list.resize(360, 300);
  list.show();
  list.setProject(doc.project.get());
  QCoreApplication::processEvents();

  // A scrub on empty ruler space seeks the engine.
  const CaptionTrackView* view = track.view();
  // The click's x is cut to a whole pixel. At about 144 pt/s (576 pt for 4 s) that costs under
  // 0.01 s, well within the 0.03 s allowed below.
  const double t = 2.5;
  QTest::mouseClick(track.view(), Qt::LeftButton, {},
                    QPoint(int(CaptionTrackRules::x(t, view->origin(), view->scale())), 10));
  EXPECT_EQ(playback.seeks(), 1);
  EXPECT_NEAR(playback.time(), t, 0.03);

  // Inside the second line: the engine's active cue reaches the list.
  const CaptionCue second = doc.project->derived().cues[1];
  // 0.01 s past the start keeps the time clear of the boundary with the word before.
  playback.seek(second.words[1].start + 0.01);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return list.snapshot(1).active; }, 3000));
  EXPECT_EQ(list.snapshot(1).activeWord, 1);
}

}
