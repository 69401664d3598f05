/*
 * Drives a whole CaptionTrack with mouse, wheel and accessibility input and checks what reaches
 * the document, the player clock and the painted layers. The fixture supplies a fake player clock
 * and a steady time moved by hand, so a test sets `clock.now` or `steady` and then calls tick() to
 * let the view see it. Block drags end as steps on the document's undo stack, while scrubs and
 * clicks end in `clock.seekLog`. The waveform tests use the same fixture with generated sound
 * files, and clear the shared cache before they start.
 */
#include "Features/Captions/Views/CaptionTrack/CaptionTrack.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackView.h"
#include "Features/Captions/Views/CaptionTrack/PlayheadLane.h"
#include "Features/Captions/Views/CaptionTrack/PlayheadReturn.h"
#include "Features/Captions/Views/CaptionTrack/WaveformCache.h"

#include "Components/FrameClock.h"
#include "Support/CaptionDocuments.h"
#include "Support/FakePlayerClock.h"
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

using TestSupport::CaptionDocument;

// Three lines over 60 s: at the first view's 48 pt/s on a 600 pt strip, x = t * 48 + 12.
class CaptionTrackViewTest : public testing::Test {
protected:
  CaptionTrackViewTest() {
    // The function captures this fixture and is installed globally, so the destructor has to take
    // it out again; otherwise a later frame would read `steady` from a destroyed object.
    FrameClock::setSteadyClockForTesting([this] { return steady; });
    clock.document = doc.project.get();
    clock.length = 60;
    track.resize(600, CaptionTrack::stripHeight);
    track.show();
    track.setProject(doc.project.get());
    QCoreApplication::processEvents();
  }
  ~CaptionTrackViewTest() override { FrameClock::setSteadyClockForTesting({}); }

  CaptionTrackView* view() { return track.view(); }
  double x(double t) { return CaptionTrackRules::x(t, view()->origin(), view()->scale()); }
  // Rounds to the nearest pixel, so at 48 pt/s a position is off by at most about 0.01 s. The
  // default y of 45 lies in the block lane; tests pass 10 to land on the ruler above it.
  QPoint at(double t, int y = 45) { return QPoint(int(std::lround(x(t))), y); }
  void tick() {
    // Calls the frame handler directly with the hand-set time instead of waiting for a frame, then
    // lets the events it caused run.
    view()->frameTick(steady);
    QCoreApplication::processEvents();
  }
  void wheel(QPointF delta, bool precise, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF pos(300, 40);
    // A precise event carries its delta in pixels, as a touchpad does. Otherwise the delta counts
    // wheel notches, and each becomes 120 angle units.
    QWheelEvent event(pos, view()->mapToGlobal(pos), precise ? delta.toPoint() : QPoint(),
                      precise ? QPoint() : (delta * 120).toPoint(), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &event);
  }

  double steady = 500;
  CaptionDocument doc{{"one two three", "four five", "six seven eight"}, 60};
  FakePlayerClock clock;
  // Declared last so that it is destroyed first, while the clock and the document it points to
  // still exist.
  CaptionTrack track{&clock};
};

TEST_F(CaptionTrackViewTest, BlocksFollowTheDocumentAtTheFirstView) {
  ASSERT_EQ(view()->blocks().size(), 3);
  EXPECT_DOUBLE_EQ(view()->scale(), 48);
  EXPECT_EQ(view()->origin(), 0);
  const auto& b = view()->blocks()[1];
  EXPECT_EQ(b.text, "four five");
  // At 48 pt/s this block runs from x 122.4 to x 156.96.
  EXPECT_NEAR(b.start, 2.3, 1e-9);
  EXPECT_NEAR(b.end, 3.02, 1e-9);
  EXPECT_GE(b.shown, b.end);
}

TEST_F(CaptionTrackViewTest, OneDragIsOneUndoStepAndAPauseMakesTwo) {
  struct Row {
    const char* name;
    double pause;
    int steps;
  };
  // Both rows make the same two moves and differ only in the time between them: 0.3 s still merges
  // into one step, 1.25 s starts a second.
  for (const Row& row : {Row{"continuous", 0.3, 1}, Row{"paused", 1.25, 2}}) {
    SCOPED_TRACE(row.name);
    doc.stack.clear();
    const QList<CaptionWord> before = doc.draft().words;
    const double end = view()->blocks()[1].end;
    QTest::mousePress(view(), Qt::LeftButton, {}, at(end));
    ASSERT_TRUE(view()->drag());
    EXPECT_EQ(view()->drag()->grab, CaptionTrackGrab::end);
    QTest::mouseMove(view(), at(end) + QPoint(10, 0));
    QCoreApplication::processEvents();
    // Advances the document's own time, which decides the merging; `steady` plays no part here.
    doc.now += row.pause;
    QTest::mouseMove(view(), at(end) + QPoint(20, 0));
    QCoreApplication::processEvents();
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(end) + QPoint(20, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.stack.count(), row.steps);
    EXPECT_EQ(doc.stack.undoText(), "Change Timing");
    EXPECT_FALSE(view()->drag());
    // The 20 pt drag is 20 / 48 = 0.42 s, so the end must have moved by more than 0.3 s. Index 4
    // is "five", the last word of the second line.
    EXPECT_GT(doc.project->derived().cues[1].words.last().end, before[4].end + 0.3);
    while (doc.stack.canUndo()) doc.stack.undo();
    EXPECT_EQ(doc.draft().words, before);
    QCoreApplication::processEvents();
    doc.now += 5;
  }
}

TEST_F(CaptionTrackViewTest, ASecondDragSoonAfterIsItsOwnStep) {
  for (int drag = 0; drag < 2; ++drag) {
    const double start = view()->blocks()[2].start;
    QTest::mousePress(view(), Qt::LeftButton, {}, at(start));
    QTest::mouseMove(view(), at(start) - QPoint(8, 0));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(start) - QPoint(8, 0));
    QCoreApplication::processEvents();
    // 0.2 s is shorter than the pause that still merges within one drag, so time alone cannot
    // split these steps. What separates them is the new session that each press opens.
    doc.now += 0.2;
  }
  EXPECT_EQ(track.coordinator().session(), 2);
  EXPECT_EQ(doc.stack.count(), 2);
}

TEST_F(CaptionTrackViewTest, AClickOnABlockSeeksInsideItAndEditsNothing) {
  const double start = view()->blocks()[0].start;
  QTest::mouseClick(view(), Qt::LeftButton, {}, at(start + 0.5));
  EXPECT_EQ(doc.stack.count(), 0);
  ASSERT_EQ(clock.seekLog.size(), 1);
  // The seek goes to the block's start, not to the clicked time. The extra 0.001 s puts it inside
  // the block instead of on its boundary.
  EXPECT_NEAR(clock.seekLog[0], start + 0.001, 1e-9);
}

TEST_F(CaptionTrackViewTest, APressOnEmptySpaceScrubsWithThePlayheadPinned) {
  QTest::mousePress(view(), Qt::LeftButton, {}, at(10, 10));
  // The press alone pins the playhead, before any move; the release lets go of it.
  ASSERT_TRUE(view()->lane()->track());
  EXPECT_TRUE(view()->lane()->track()->pinned);
  QTest::mouseMove(view(), at(11, 10));
  QTest::mouseRelease(view(), Qt::LeftButton, {}, at(11, 10));
  // Press, move and release give two seeks, one for each place the pointer visited. The release
  // where the move ended adds none.
  ASSERT_EQ(clock.seekLog.size(), 2);
  EXPECT_NEAR(clock.seekLog[0], 10, 0.02);
  EXPECT_NEAR(clock.seekLog[1], 11, 0.02);
  EXPECT_FALSE(view()->lane()->track()->pinned);
  EXPECT_EQ(doc.stack.count(), 0);
}

TEST_F(CaptionTrackViewTest, FollowPageJumpsFreeOnPanAndResumesOnAnySeek) {
  clock.now = 5;
  tick();
  // The strip shows 576 / 48 = 12 s, so from origin 0 the time 20 is out of view. The page jump
  // then puts the playhead a tenth of the span, 1.2 s, from the left.
  clock.now = 20;  // past the right edge
  tick();
  EXPECT_TRUE(view()->following());
  EXPECT_NEAR(view()->origin(), 20 - 1.2, 1e-9);

  wheel({-30, 0}, true);  // 30 pt at 48 pt/s
  EXPECT_FALSE(view()->following());
  // The pan is added to the origin after the jump: 18.8 + 0.625 = 19.425 s.
  EXPECT_NEAR(view()->origin(), 18.8 + 30.0 / 48, 1e-9);
  clock.now = 40;
  tick();
  EXPECT_NEAR(view()->origin(), 18.8 + 30.0 / 48, 1e-9) << "no page jump while free";
  EXPECT_EQ(view()->back()->side(), CaptionTrackRules::Side::right);
  EXPECT_TRUE(view()->back()->isVisible());

  // The seek goes through the clock and not the strip, and still ends the free state. Time 3 lies
  // left of the origin, so the next tick jumps back to 1.8 s.
  clock.seek(3);
  tick();
  EXPECT_TRUE(view()->following());
  EXPECT_NEAR(view()->origin(), 3 - 1.2, 1e-9);
  EXPECT_FALSE(view()->back()->side());
}

TEST_F(CaptionTrackViewTest, BackToPlayheadGlidesToTheMiddleWhilePausedAndToATenthWhilePlaying) {
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    clock.setPlaying(playing);
    view()->zoom(4, 12);
    tick();
    clock.now = 25;
    tick();
    // Panning back 30 s from around 25 s stops at the document's start, which leaves the playhead
    // off to the right and the strip free.
    view()->pan(-30);
    ASSERT_FALSE(view()->following());
    tick();
    ASSERT_EQ(view()->back()->side(), CaptionTrackRules::Side::right);
    // This wait is in real time and does not advance the glide, which runs on `steady`.
    QTest::qWait(200);
    const QPoint pill = view()->back()->pill().center().toPoint();
    QTest::mouseClick(view()->back(), Qt::LeftButton, {}, pill);
    EXPECT_TRUE(view()->gliding());
    // After 0.2 s the glide is still under way, and after 0.45 s in all it has ended, so its
    // length lies between the two.
    steady += 0.2;
    tick();
    EXPECT_TRUE(view()->gliding());
    steady += 0.25;
    tick();
    EXPECT_FALSE(view()->gliding());
    EXPECT_TRUE(view()->following());
    const double span = CaptionTrackRules::visibleSpan(600, view()->scale());
    // With a visible span of 3 s, for example, the origin would end at 25 - 1.5 = 23.5 s when
    // paused and at 25 - 0.3 = 24.7 s when playing.
    EXPECT_NEAR(view()->origin(), 25 - span * (playing ? 0.1 : 0.5), 1e-9);
  }
}

TEST_F(CaptionTrackViewTest, ThePillIsAButtonToAssistiveTechnology) {
  tick();
  view()->zoom(4, 12);
  // The playhead is at 0, so panning 30 s ahead takes it out of view and brings up the pill.
  view()->pan(30);
  tick();
  QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(view()->back());
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->role(), QAccessible::Button);
  EXPECT_EQ(pill->text(QAccessible::Name), "Back to playhead");
  EXPECT_EQ(pill->text(QAccessible::Value), "0:00");
  pill->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Following is on again from the press itself, while the glide is still running.
  EXPECT_TRUE(view()->following());
  EXPECT_TRUE(view()->gliding());
}

TEST_F(CaptionTrackViewTest, ThePillTakesOnlyPressesNearItAndTheFadePassesThem) {
  tick();
  view()->zoom(4, 12);
  view()->pan(30);
  tick();
  QTest::qWait(250);
  PlayheadReturn* pill = view()->back();
  ASSERT_TRUE(pill->isVisible());
  ASSERT_EQ(pill->side(), CaptionTrackRules::Side::left);
  const QRectF shape = pill->pill();
  // On the fade, right of the pill: the strip scrubs.
  const QPoint fade = QPoint(int(shape.right()) + 20, int(shape.center().y()));
  // The event is sent to the pill's widget, which covers the fade as well, so it has to be handed
  // on for the strip to seek.
  QTest::mouseClick(pill, Qt::LeftButton, {}, fade);
  EXPECT_EQ(clock.seekLog.size(), 1);
  ASSERT_TRUE(view()->lane()->track());
  EXPECT_FALSE(view()->lane()->track()->pinned) << "the release reached the strip too";
  // 3 pt outside the pill's edge: captured, but only a release inside presses it.
  view()->pan(30);
  // The scrub put the playhead back in view, hence the second pan. The pill returns on the same
  // side, and the presses below reuse `shape` as measured before.
  tick();
  const QPoint near = QPoint(int(shape.right()) + 3, int(shape.center().y()));
  QTest::mousePress(pill, Qt::LeftButton, {}, near);
  QTest::mouseRelease(pill, Qt::LeftButton, {}, near);
  EXPECT_EQ(clock.seekLog.size(), 1);
  EXPECT_FALSE(view()->gliding());
  QTest::mousePress(pill, Qt::LeftButton, {}, near);
  QTest::mouseRelease(pill, Qt::LeftButton, {}, shape.center().toPoint());
  EXPECT_TRUE(view()->gliding());
}

TEST_F(CaptionTrackViewTest, WheelZoomsWithControlAndStopsAtTheLimits) {
  const double before = view()->scale();
  // One notch is 120 units and scales by 1 + 8/120, so 48 becomes 51.2 pt/s.
  wheel({0, 1}, false, Qt::ControlModifier);
  EXPECT_NEAR(view()->scale(), before * (1 + 8.0 / 120), 1e-9);
  // About 40 notches already lead from 48 to 600 pt/s; the rest must leave the scale at the limit.
  for (int i = 0; i < 200; ++i) wheel({0, 1}, false, Qt::ControlModifier);
  EXPECT_EQ(view()->scale(), 600);
  for (int i = 0; i < 400; ++i) wheel({0, -1}, false, Qt::ControlModifier);
  // The lower limit is the whole document fitted to the width: 576 pt for 60 s is 9.6 pt/s.
  EXPECT_DOUBLE_EQ(view()->scale(), 576.0 / 60);
}

TEST_F(CaptionTrackViewTest, ScrubbingIntoTheRightMarginScrollsTwoPercentPerEvent) {
  view()->zoom(4, 12);
  const double origin = view()->origin();
  const double span = CaptionTrackRules::visibleSpan(600, view()->scale());
  QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(300, 10));
  // Both moves end beyond x 588, in the last 12 pt of the strip, and each scrolls by 2% of the
  // span. The release at the same place must not add a third step.
  QTest::mouseMove(view(), QPoint(595, 10));
  QTest::mouseMove(view(), QPoint(596, 10));
  QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(596, 10));
  EXPECT_NEAR(view()->origin(), origin + 2 * 0.02 * span, 1e-9);
  EXPECT_FALSE(view()->following());
}

TEST_F(CaptionTrackViewTest, APlayingTickMovesOnlyTheLane) {
  clock.now = 1;
  tick();
  // Lets the repaints of the first tick finish, so that the count taken next is a settled one.
  QTest::qWait(20);
  const int draws = view()->layerDraws();
  for (int i = 0; i < 10; ++i) {
    clock.now = 1 + i * 0.01;  // inside the first block all along
    tick();
  }
  QTest::qWait(20);
  EXPECT_EQ(view()->layerDraws(), draws);
  ASSERT_TRUE(view()->lane()->headX());
  // headX lies 6 pt left of the time's position: at 1.09 s that position is 64.32, so headX is
  // 58.32.
  EXPECT_NEAR(*view()->lane()->headX() + 6, x(1.09), 1e-6);
}

TEST_F(CaptionTrackViewTest, LaneHidesWithoutAPlayerItem) {
  tick();
  EXPECT_TRUE(view()->lane()->headX());
  clock.loaded = false;
  tick();
  EXPECT_FALSE(view()->lane()->headX());
}

TEST(WaveformCacheTest, EmptiesAsAWholeWhenATenthFileComes) {
  WaveformCache::clear();
  auto wave = std::make_shared<const Waveform>();
  for (int i = 0; i < 9; ++i) WaveformCache::store(QString::number(i), wave);
  EXPECT_EQ(WaveformCache::count(), 9);
  // A tenth key drops the nine others before it is stored itself, so one entry remains and not
  // ten.
  WaveformCache::store("again 3", wave);
  EXPECT_EQ(WaveformCache::count(), 1);
  EXPECT_FALSE(WaveformCache::find("0"));
  EXPECT_TRUE(WaveformCache::find("again 3"));
  WaveformCache::clear();
}

class CaptionTrackWaveformTest : public CaptionTrackViewTest {
protected:
  void useSound(CaptionDocument& d, const QString& path, bool audio = true) {
    CaptionMedia media = *d.project->media();
    media.playable = path;
    media.hasAudio = audio;
    d.project->setMedia(media);
  }
  QTemporaryDir dir;
};

TEST_F(CaptionTrackWaveformTest, ReadsOnceAndThenFromTheCache) {
  WaveformCache::clear();
  const QString sound = MediaFixtures::bursts(dir.path(), "speech", 6, {{0.5, 1.7}, {2.3, 3.1}, {3.7, 4.9}});
  // The spy has to exist before the media is set, or it could miss the signal.
  QSignalSpy loaded(&track, &CaptionTrack::waveformLoaded);
  useSound(doc, sound);
  ASSERT_TRUE(loaded.wait(5000));
  ASSERT_TRUE(track.waveform());
  // 300 levels for 6 s of sound is 50 a second.
  EXPECT_EQ(track.waveform()->levels.size(), 300u);
  EXPECT_TRUE(WaveformCache::find(sound));

  // Another strip showing the same file takes it from the cache at once.
  FakePlayerClock other;
  CaptionTrack second(&other);
  second.setProject(doc.project.get());
  // No event loop has run since setProject(), so the waveform was already there when the call
  // returned.
  EXPECT_EQ(second.waveform(), track.waveform());
  WaveformCache::clear();
}

TEST_F(CaptionTrackWaveformTest, NoReadWithoutSoundAndASwitchDropsTheOldRead) {
  WaveformCache::clear();
  const QString sound = MediaFixtures::sound(dir.path(), "long", 20);
  useSound(doc, sound, false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(track.waveform());

  CaptionDocument silent({"quiet words"}, 5, 0.4, 0.6, false);
  useSound(doc, sound, true);
  track.setProject(doc.project.get());
  // Lets the read of the long sound begin, so that the switch on the next line meets one in
  // progress.
  QCoreApplication::processEvents();
  track.setProject(silent.project.get());  // before the read can finish
  // Long enough for a late result to arrive if the dropped read still delivered one; it must reach
  // neither the strip nor the cache.
  QTest::qWait(1500);
  EXPECT_FALSE(track.waveform());
  EXPECT_FALSE(WaveformCache::find(sound));
  EXPECT_EQ(view()->blocks().size(), 1);
}

TEST_F(CaptionTrackWaveformTest, Pictures) {
  WaveformCache::clear();
  const QString sound =
      MediaFixtures::bursts(dir.path(), "speech", 30, {{0.5, 1.7}, {2.3, 3.1}, {3.7, 4.9}, {6, 9}, {11, 14}, {17, 25}});
  CaptionDocument wide({"So here we go", "this is the strip", "with its blocks", "and a waveform under them",
                        "placed line", "one more", "and the last line"},
                       30, 0.45, 1.4);
  // Gives one cue a place of its own, so the pictures include such a block.
  wide.project->move(wide.project->derived().timeline.cues[1], CaptionPlace{0.5, 0.3}, false);
  QSignalSpy loaded(&track, &CaptionTrack::waveformLoaded);
  track.setProject(wide.project.get());
  useSound(wide, sound);
  ASSERT_TRUE(loaded.wait(5000));
  clock.now = 2.5;
  tick();

  TestSupport::Gallery gallery(660);
  gallery.section("Timeline strip at the first view (12 s)");
  auto* fit = gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&track, Theme::panel)), {600, 76});
  Q_UNUSED(fit);
  gallery.newRow();

  gallery.section("Zoomed in, hovering a block's end edge");
  view()->zoom(3, 12);
  const double end = view()->blocks()[0].end;
  // No button is held: the move only hovers over the edge.
  QTest::mouseMove(view(), at(end));
  QCoreApplication::processEvents();
  gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&track, Theme::panel)), {600, 76});
  gallery.newRow();

  gallery.section("During a drag of a block's body");
  const double middle = (view()->blocks()[0].start + view()->blocks()[0].end) / 2;
  QTest::mousePress(view(), Qt::LeftButton, {}, at(middle));
  QTest::mouseMove(view(), at(middle) + QPoint(30, 0));
  QCoreApplication::processEvents();
  // Rendered before the release, while the drag is still active.
  gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&track, Theme::panel)), {600, 76});
  QTest::mouseRelease(view(), Qt::LeftButton, {}, at(middle) + QPoint(30, 0));
  gallery.newRow();

  gallery.section("Scrolled away: the playhead lane's return pill");
  // Eight seconds on, the playhead at 2.5 s lies to the left. The pan by -100 below stops at the
  // start, and with the playhead at 20 s the pill shows on the right instead.
  view()->pan(8);
  tick();
  QTest::qWait(300);
  gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&track, Theme::panel)), {600, 76});
  view()->pan(-100);
  clock.now = 20;
  tick();
  QTest::qWait(300);
  gallery.newRow();
  gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&track, Theme::panel)), {600, 76});
  EXPECT_FALSE(gallery.save("caption-track.png").isEmpty());
  WaveformCache::clear();
}

}
