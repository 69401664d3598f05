/*
 * Drives CaptionPlayback with generated clips and a simulated sound device, checking where the
 * position lands and which picture is shown. In the clips used here the frame number can be read
 * back from the picture, so a test can compare the shown frame with the one the time map calls
 * for. The device and the playback read one virtual clock, so playing advances only as the test
 * steps it, while building and decoding happen in the background and are polled for. A test makes
 * a document, attaches it and waits for the build before it seeks, toggles or steps.
 */
#include "Features/Captions/Playback/CaptionPlayback.h"

#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/NullAudioOutput.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/SignalCounter.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

namespace {

using CompositionFixtures::countedFrame;
using TestSupport::waitUntil;

// A steady clock that moves only when the test moves it.
struct VirtualClock {
  double now = 1000;
  std::function<double()> function() {
    // The function reads this object on each call, so the clock must outlive whatever was given
    // it.
    return [this] { return now; };
  }
};

// Each pair is the start and end of one word in seconds; the texts are all the same because only
// the timing matters here.
QList<CaptionWord> words(const QList<std::pair<double, double>>& spans) {
  QList<CaptionWord> list;
  for (const auto& [start, end] : spans) {
    CaptionWord w;
    w.text = QStringLiteral("word");
    w.start = start;
    w.end = end;
    list.append(w);
  }
  return list;
}

class CaptionPlaybackTest : public testing::Test {
protected:
  // The sound device and the playback must share one clock; with two, the sound would run out of
  // step with the time the picture is asked for.
  CaptionPlaybackTest() : output(std::make_shared<NullAudioOutput>(clock.function())), playback(output) {
    playback.clock = clock.function();
  }

  // A document over a counted clip; duration is what the media claims (the map's length).
  std::unique_ptr<CaptionProject> document(const QString& clip, double duration, double frameRate = 30,
                                           QSizeF size = {64, 48}, bool sound = false) {
    // The claimed duration and frame rate are not checked against the clip. A one second clip can
    // stand for a 60 s document, which keeps the files short in tests that only look at positions.
    auto project = std::make_unique<CaptionProject>(clip, CaptionStyle(), TranscriptionOptions());
    CaptionMedia media = CompositionFixtures::media(clip, true, sound, size, frameRate);
    media.duration = duration;
    project->setMedia(media);
    return project;
  }
  QString clip(const CompositionFixtures::CountedClip& options = {}, const QString& name = "counted") {
    return CompositionFixtures::countedClip(sandbox.home(), name, options);
  }
  // A build that fails leaves no item, so this then runs into its timeout and returns false;
  // loading alone would not tell success from failure.
  bool built() {
    return waitUntil([&] { return !playback.loading() && playback.hasItem(); });
  }
  // Waits until the picture shown at the player's time is the given source frame.
  bool shows(int frame) {
    // Decoding runs behind the request, so the picture is asked for again and again until the
    // right one arrives. The position must stand still meanwhile.
    return waitUntil([&] { return countedFrame(playback.frameAt(playback.currentTime())) == frame; }, 5000);
  }
  // Plays display frames of 1/60 s on the virtual clock. The virtual device runs
  // faster than real time, so each frame first waits for its sound and then for
  // its picture (a while); onFrame gets the time and the frame number shown.
  void play(int frames, const std::function<void(double, int)>& onFrame) {
    // Ends early when the playback stops by itself, so a caller that needs the full run has to
    // check the time or isPlaying() afterwards.
    for (int step = 0; step < frames && playback.isPlaying(); ++step) {
      // The integer division may drop a remainder, so one more sample makes sure that at least
      // 1/60 s of sound is queued before the clock moves over it.
      waitUntil([&] { return !playback.isPlaying() || output->queued() >= AudioOutput::sampleRate / 60 + 1; }, 2000);
      clock.now += 1.0 / 60;
      double t = 0;
      int shown = -1;
      waitUntil([&] {
        t = playback.currentTime(clock.now);
        shown = countedFrame(playback.frameAt(t));
        // The frame nearest to t in a 30 fps clip: t = 0.06 gives 1.8 + 0.5, so frame 2, and t =
        // 0.04 gives 1.2 + 0.5, so frame 1. The result of the wait is ignored on purpose: after a
        // timeout onFrame still gets the wrong picture and can measure the error.
        return !playback.isPlaying() || shown == int(std::floor(t * 30 + 0.5));
      }, 500);
      // Delivers queued signals, such as a failure, before the caller looks at the state.
      QCoreApplication::processEvents();
      onFrame(t, shown);
    }
  }
  // Writes the pause straight into the draft, so no detection is needed. The change reaches the
  // playback only with the next attach.
  void cut(CaptionProject& project, TimeRange pause) {
    project.edit("Cut Pauses", std::nullopt, [&](CaptionDraft& d) {
      d.cutPauses = true;
      // Without padding the whole pause is removed: cutting 1 to 2 s out of a 4 s clip leaves
      // about 3 s.
      d.silence.padding = 0;
      d.silences = {pause};
    });
  }

  // The order matters: the device and the playback hold functions that point into clock, so clock
  // is built before them and destroyed after them.
  Sandbox sandbox;
  VirtualClock clock;
  std::shared_ptr<NullAudioOutput> output;
  CaptionPlayback playback;
};

// The last position is a millisecond before the end, so a seek to 60 in a 60 s document lands on
// 59.999. A seek is counted even when its target was clamped.
TEST_F(CaptionPlaybackTest, SeeksClampIntoThePlayableRangeAndEachCounts) {
  auto project = document(clip({.seconds = 1}), 60);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  EXPECT_EQ(playback.duration(), 60);
  struct Row {
    double asked;
    double lands;
  };
  // NaN needs a row of its own because comparisons with it are false, so a plain clamp could let
  // it through; it has to land on 0.
  const Row rows[] = {{1000, 59.999}, {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {30, 30}, {60, 59.999}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    const int before = playback.seeks();
    playback.seek(row.asked);
    EXPECT_NEAR(playback.time(), row.lands, 1e-9);
    EXPECT_EQ(playback.seeks(), before + 1);
  }
  // A change of at most half a millisecond is not published.
  playback.seek(10);
  SignalCounter times(&playback, &CaptionPlayback::timeChanged);
  // The step is 0.4 ms, under the limit, so time() keeps the old value exactly and no signal goes
  // out.
  playback.seek(10.0004);
  EXPECT_EQ(playback.time(), 10);
  EXPECT_EQ(times.count(), 0);
}

TEST_F(CaptionPlaybackTest, ATimeListenerReadsTheNewPositionStandingAndPlaying) {
  auto project = document(clip({.seconds = 4}), 4);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  std::vector<double> read;
  // Reads the position from inside the signal, so the playback must have moved its clock before it
  // emits timeChanged, not after.
  QObject::connect(&playback, &CaptionPlayback::timeChanged, &playback,
                   [&] { read.push_back(playback.currentTime()); });
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    if (playing) playback.toggle();
    ASSERT_EQ(playback.isPlaying(), playing);
    // Drops whatever toggle() published, so the first entry belongs to the seek below.
    read.clear();
    // The targets differ so that the second pass really moves; a seek to the place already reached
    // would publish nothing.
    const double target = playing ? 1.5 : 2.5;
    playback.seek(target);
    ASSERT_FALSE(read.empty());
    // Only the first reading counts here: a stale value followed by a correct one would still be
    // wrong for a listener.
    EXPECT_NEAR(read.front(), target, 1e-3);
  }
}

// Without an item there is no range to clamp into, so the position stays at 0 although the seek is
// counted, and toggle() does not start.
TEST_F(CaptionPlaybackTest, SeekWithNothingAttachedStaysAtZero) {
  playback.seek(12);
  EXPECT_EQ(playback.time(), 0);
  EXPECT_EQ(playback.seeks(), 1);
  playback.toggle();
  EXPECT_FALSE(playback.isPlaying());
}

// The limit for starting over lies between the two rows: 0.04 s before the end goes back to 0,
// while 0.06 s before it plays on from there.
TEST_F(CaptionPlaybackTest, ToggleNearTheEndStartsOver) {
  auto project = document(clip({.seconds = 1}), 60);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  struct Row {
    double at;
    double from;
  };
  for (const Row& row : {Row{59.96, 0}, Row{59.94, 59.94}}) {
    SCOPED_TRACE(row.at);
    playback.seek(row.at);
    playback.toggle();
    EXPECT_TRUE(playback.isPlaying());
    // The virtual clock has not moved since toggle(), so the start position can be compared
    // exactly.
    EXPECT_NEAR(playback.time(), row.from, 1e-9);
    playback.toggle();
    EXPECT_FALSE(playback.isPlaying());
  }
}

TEST_F(CaptionPlaybackTest, FrameStepsSnapToTheFrameGridThenMove) {
  struct Row {
    double fps;
    double at;
    int n;
    double lands;
  };
  // The position is rounded to the nearest frame before the step is added. At 25 fps, 1.013 s is
  // 25.3 frames, so 25, and one step on is 26 / 25 = 1.04. Both 0.5 and 0.51 at 30 fps are frame
  // 15 and go back to 14. A step before the start stays at 0.
  const Row rows[] = {
      {25, 1.013, 1, 1.04},
      {30, 0.5, -1, 14.0 / 30},
      {30, 0.51, -1, 14.0 / 30},
      {29.97, 1.0, 1, 31 / 29.97},
      {29.97, 0.0, -1, 0},
  };
  const QString file = clip({.seconds = 2});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fps);
    auto project = document(file, 2, row.fps);
    playback.attach(project.get());
    ASSERT_TRUE(built());
    playback.seek(row.at);
    // Starts playing first, since a frame step has to stop the playback as well as move it.
    playback.toggle();
    playback.stepFrames(row.n);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_NEAR(playback.time(), row.lands, 1e-9);
    // The project is destroyed at the end of each pass, so the playback lets go of it first.
    playback.detach();
  }
}

TEST_F(CaptionPlaybackTest, EverySeekAndStepShowsItsFrameAcrossCutsAndTurns) {
  for (int rotation : {0, 90}) {
    SCOPED_TRACE(rotation);
    const QString file = clip({.seconds = 4, .rotation = rotation}, QStringLiteral("turned%1").arg(rotation));
    // A quarter turn swaps width and height of the picture as shown, so the document has to claim
    // 48 by 64.
    auto project = document(file, 4, 30, rotation ? QSizeF(48, 64) : QSizeF(64, 48));
    cut(*project, {1.0, 2.0});
    playback.attach(project.get());
    ASSERT_TRUE(built());
    const TimeMap& map = project->derived().map;
    // Output times in the first segment, just before and after the seam, and in the second segment.
    for (double t : {0.2, 0.95, 1.0, 1.02, 2.5, 0.0, 2.99}) {
      SCOPED_TRACE(t);
      playback.seek(t);
      // Rounds the output time down to its frame, maps that to the source and rounds down again.
      // For t = 1.02 that is output frame 30, at 1.0 s, which behind a cut from 1 to 2 s is source
      // frame 60. The small terms keep a value that lies on a frame boundary from falling into the
      // frame before.
      const int expected = int(std::floor(map.source(std::floor(t * 30 + 1e-6) / 30 + 1e-6) * 30 + 1e-6));
      EXPECT_TRUE(shows(expected)) << countedFrame(playback.frameAt(playback.time())) << " for " << expected;
    }
    playback.seek(0.9);
    // From output frame 27 the steps go to 28, 29, 30, back to 29 and on to 34, so the seam at
    // frame 30 is crossed in both directions.
    for (int step : {1, 1, 1, -1, 5}) {
      playback.stepFrames(step);
      const double t = playback.time();
      // After a step the time already lies on the frame grid, so it is rounded to the nearest
      // frame instead of down.
      const int expected = int(std::floor(map.source(std::round(t * 30) / 30 + 1e-6) * 30 + 1e-6));
      EXPECT_TRUE(shows(expected)) << t << " shows " << countedFrame(playback.frameAt(t)) << " for " << expected;
    }
    playback.detach();
  }
}

TEST_F(CaptionPlaybackTest, TextEditKeepsThePlayerAndACutResumesAtTheSameSourceMoment) {
  auto project = document(clip({.seconds = 4}), 4);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  playback.seek(1.5);

  SignalCounter loading(&playback, &CaptionPlayback::loadingChanged);
  // A style change leaves the time map alone, so attaching again must not rebuild the player; a
  // rebuild would interrupt the picture at every text edit.
  project->edit("Change Style", std::nullopt, [](CaptionDraft& d) { d.style.fontSize = 90; });
  playback.attach(project.get());
  EXPECT_EQ(loading.count(), 0);
  EXPECT_FALSE(playback.loading());

  // The moment now lies inside a cut: it resumes where the next kept segment starts.
  cut(*project, {1.0, 2.0});
  // Started before the attach, so the rebuild also has to carry the playing state over.
  playback.toggle();
  playback.attach(project.get());
  EXPECT_TRUE(playback.loading());
  ASSERT_TRUE(built());
  // Source time 1.5 has been cut away and has no output time of its own. Leaning forward picks the
  // start of the next kept segment, which is at about 1.0 in the output.
  const double expected = project->derived().map.output(1.5, TimeMap::Lean::forward);
  EXPECT_NEAR(playback.time(), expected, 1e-6);
  EXPECT_NEAR(expected, 1.0, 0.04);
  EXPECT_TRUE(playback.isPlaying());
  EXPECT_NEAR(playback.duration(), project->derived().map.outputDuration(), 1e-9);
}

// The rebuild would resume at source time 3.0, about 2.5 after the cut. The seek made while it is
// still running is the newer wish and must not be overwritten when the build ends.
TEST_F(CaptionPlaybackTest, SeekWhileBuildingWinsOverTheResumePosition) {
  auto project = document(clip({.seconds = 4}), 4);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  playback.seek(3.0);
  cut(*project, {0.5, 1.0});
  playback.attach(project.get());
  playback.seek(0.25);
  ASSERT_TRUE(built());
  EXPECT_NEAR(playback.time(), 0.25, 1e-9);
  // 0.25 s is 7.5 frames, so frame 7 is on screen; the cut starts later and does not shift it.
  EXPECT_TRUE(shows(7));
}

TEST_F(CaptionPlaybackTest, AnotherDocumentStartsAtZeroAndPreviewsItsFirstCaption) {
  // Both documents use the same file, so the return to zero must come from the change of document,
  // not from a change of media.
  const QString file = clip({.seconds = 4});
  auto first = document(file, 4);
  auto second = document(file, 4);
  second->edit("Transcribe", std::nullopt, [](CaptionDraft& d) {
    d.words = words({{1.0, 1.4}, {1.5, 1.9}});
    d.transcribed = true;
  });
  playback.attach(first.get());
  ASSERT_TRUE(built());
  playback.seek(2);
  playback.attach(second.get());
  ASSERT_TRUE(built());
  EXPECT_EQ(playback.time(), 0);
  const TimedCue& cue = second->derived().timeline.cues.front();
  // At rest at the start, the preview shows a moment 0.02 s into the first caption, or the
  // caption's end if that comes sooner. The position itself stays 0, which is why no caption is
  // active yet.
  EXPECT_NEAR(playback.preview(0), std::min(cue.start + 0.02, cue.end), 1e-9);
  EXPECT_FALSE(playback.activeCueID());
  playback.seek(1.6);
  // Once the user has moved, preview() hands back the time it was given. At 1.6 s the second word,
  // from 1.5 to 1.9, is the active one.
  EXPECT_EQ(playback.preview(0), 0);
  EXPECT_EQ(playback.activeCueID(), cue.id);
  EXPECT_EQ(playback.activeWordID(), cue.words[1].id);
  // A document still opening leaves the picture in place, but stops it playing.
  playback.toggle();
  // This project never gets its media, so there is nothing to build a player from yet.
  auto opening = std::make_unique<CaptionProject>(sandbox.file("later.mp4"), CaptionStyle(), TranscriptionOptions());
  playback.attach(opening.get());
  EXPECT_FALSE(playback.isPlaying());
  EXPECT_TRUE(playback.hasItem());
  // The second document's player was kept, so coming back to it needs no build.
  playback.attach(second.get());
  EXPECT_FALSE(playback.loading());
}

TEST_F(CaptionPlaybackTest, FailedBuildIsReportedAndTheNextAttachBuildsAgain) {
  auto project = document(sandbox.file("missing.mp4"), 4);
  SignalCounter failures(&playback, &CaptionPlayback::failed);
  playback.attach(project.get());
  ASSERT_TRUE(waitUntil([&] { return failures.count() == 1; }));
  EXPECT_FALSE(playback.loading());
  EXPECT_FALSE(playback.hasItem());
  EXPECT_FALSE(playback.error().isEmpty());
  // The file now exists under the same path while the project itself is unchanged. The failed
  // build must therefore not be remembered as the current one, or the next attach would do
  // nothing.
  QFile::copy(clip({.seconds = 1}), sandbox.file("missing.mp4"));
  playback.attach(project.get());
  EXPECT_TRUE(playback.loading());
  ASSERT_TRUE(built());
  EXPECT_TRUE(playback.error().isEmpty());
}

// Plays on the virtual clock in display frames of 1/60 s; each frame waits for the
// picture due at the clock and counts how far off the one shown is.
TEST_F(CaptionPlaybackTest, PictureFollowsTheSoundClockWithinAFrameOverTenSeconds) {
  // The clip is a second longer than the 600 frames played, so the playback does not reach its end
  // during the test.
  auto project = document(clip({.seconds = 11, .tone = 440}), 11, 30, {64, 48}, true);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  playback.toggle();
  // Playing shows the frame nearest the clock: at most half a frame away.
  double worst = 0;
  play(600, [&](double t, int shown) { worst = std::max(worst, std::abs(shown - t * 30)); });
  EXPECT_LE(worst, 0.5 + 1e-6);
  EXPECT_TRUE(playback.isPlaying());
  EXPECT_NEAR(playback.currentTime(clock.now), 10.0, 1.0 / 30);
  // played() is compared without dividing by the channel count, so it counts sample frames. At
  // normal speed from 0 the sound played and the position must agree.
  EXPECT_NEAR(double(output->played()) / AudioOutput::sampleRate, playback.currentTime(clock.now), 1.0 / 30);
}

TEST_F(CaptionPlaybackTest, FasterRatesKeepTheTonesPitch) {
  auto project = document(clip({.seconds = 4, .tone = 440}), 4, 30, {64, 48}, true);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  for (float rate : CaptionPlayback::rates()) {
    SCOPED_TRACE(rate);
    playback.seek(0.2);
    playback.setRate(rate);
    output->setRecording(true);
    // The recording grows over all the rates, so each pass remembers where its own sound begins.
    const std::size_t before = output->recording().size();
    playback.toggle();
    play(60, [](double, int) {});
    playback.toggle();
    const std::vector<float> sound = output->recording();
    // Zero crossings of the left channel, past the filter's first 50 ms.
    int crossings = 0;
    // A whole number of sample frames is skipped, so the index still points at the left channel in
    // the interleaved samples.
    const std::size_t first = before + AudioOutput::sampleRate / 20 * AudioOutput::channels;
    for (std::size_t i = first + AudioOutput::channels; i < sound.size(); i += AudioOutput::channels)
      crossings += (sound[i - AudioOutput::channels] < 0) != (sound[i] < 0);
    const double seconds = double(sound.size() - first) / AudioOutput::channels / AudioOutput::sampleRate;
    // Sixty display frames are one second; without the skipped 50 ms about 0.95 s remain. Much
    // less would make the count below meaningless.
    ASSERT_GT(seconds, 0.8);
    // A tone crosses zero twice per period, so 880 crossings in a second are 440 Hz. If the pitch
    // followed the speed, a rate of 1.5 would give about 660, far outside the 3 percent allowed.
    EXPECT_NEAR(crossings / 2.0 / seconds, 440, 440 * 0.03);
    // The picture moves at the rate: one second of sound shows rate seconds of video.
    EXPECT_NEAR(playback.time(), 0.2 + rate * 1.0, 0.05);
  }
}

TEST_F(CaptionPlaybackTest, FileCutShortStopsOnTheLastGoodPictureWithAnError) {
  const QString whole = clip({.seconds = 4});
  // The index first, so that cutting the file loses pictures, not the index.
  const QString file = sandbox.file("short.mp4");
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", whole, "-c", "copy", "-movflags", "+faststart", file}));
  QFile cut(file);
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cut.resize(cut.size() / 2));
  cut.close();
  auto project = document(file, 4);
  SignalCounter failures(&playback, &CaptionPlayback::failed);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  playback.seek(1.0);
  playback.toggle();
  int last = -1;
  // 180 display frames are 3 s and would carry the playback from 1.0 to the claimed end at 4.0,
  // well past the point where the pictures run out.
  play(180, [&](double, int shown) {
    if (shown >= 0) last = shown;
  });
  EXPECT_EQ(failures.count(), 1);
  EXPECT_FALSE(playback.isPlaying());
  EXPECT_FALSE(playback.error().isEmpty());
  // The last picture must lie after the start at frame 30 and before frame 120, where the whole
  // clip would have ended.
  EXPECT_GT(last, 30);
  EXPECT_LT(last, 120);
  // Stopping must not blank the picture: the position left behind still yields the last frame
  // shown.
  EXPECT_EQ(countedFrame(playback.frameAt(playback.time())), last);
}

}

TEST_F(CaptionPlaybackTest, PlayingFromAPositionWaitsForItsPicturesAndDropsNone) {
  // One key frame in the clip: the pictures at 4 s come only after the decoder has read all before them.
  const QString file = clip({.seconds = 5, .width = 640, .height = 360, .tone = 440, .keyInterval = 300}, "one-key-frame");
  auto project = document(file, 5, 30, {640, 360}, true);
  playback.attach(project.get());
  ASSERT_TRUE(built());
  for (bool playingAlready : {false, true}) {
    SCOPED_TRACE(playingAlready ? "seek while playing" : "play after a seek");
    if (playingAlready) {
      playback.seek(0.5);
      // In this pass the playback is already running, so the seek below has to hold a moving
      // clock, not just delay a start.
      playback.toggle();
      play(10, [](double, int) {});
    }
    // Taken before the seek, so that pictures skipped while the decoder works its way to 4 s would
    // show up in the difference.
    const std::int64_t dropped = playback.droppedFrames();
    playback.seek(4.0);
    if (!playingAlready) playback.toggle();
    ASSERT_TRUE(playback.isPlaying());
    // Until the pictures there are read the clock stands at the position, even for a display that asks later.
    EXPECT_NEAR(playback.currentTime(clock.now + 0.5), 4.0, 1e-9);
    // Thirty display frames are half a second, so the clock must reach 4.5 once it has been let
    // go.
    play(30, [](double, int) {});
    EXPECT_EQ(playback.droppedFrames(), dropped);
    EXPECT_NEAR(playback.currentTime(clock.now), 4.5, 1.0 / 30);
    playback.toggle();
    EXPECT_FALSE(playback.isPlaying());
  }
}
