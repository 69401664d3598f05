/*
 * Works the activity button with clicks and keys in a shown window, through running work, notice,
 * results and back to hidden. ButtonFixture joins a caption store, an Activity and the button,
 * with one manual timer for the farewell and one for the notice. The tests never update the
 * Activity themselves: the button follows the store as events are processed, so they settle or
 * wait before reading it. Where motion is on, animations are paused and stepped to a chosen
 * fraction, so the checks do not hang on real time.
 */
#include "Features/Activity/Views/ActivityButton.h"

#include "Components/LayoutSlide.h"
#include "Components/Popover.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/Transition.h"
#include "Core/Motion.h"
#include "Features/Captions/Store/CaptionStore.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Stepping.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

namespace {

using End = StoreFixtures::Exporter::Run::End;
using P = ActivityPopoverRules::Popover;

// Timers fired by the test: the activity's farewell and the notice's 4 s.
struct ManualTimer {
  // Held by both the started list and the cancel function, so a cancellation shows up in the list
  // the test reads.
  struct Pending {
    int ms;
    std::function<void()> fn;
    bool cancelled = false;
  };
  std::function<std::function<void()>(int, std::function<void()>)> timer() {
    return [this](int ms, std::function<void()> fn) {
      auto pending = std::make_shared<Pending>(Pending{ms, std::move(fn)});
      started.append(pending);
      return std::function<void()>([pending] { pending->cancelled = true; });
    };
  }
  // Fires what is pending regardless of its delay, and marks it cancelled so that a second call
  // does not run it again.
  void fire() {
    // A copy, because a callback may start another timer and so append to started while the loop
    // runs.
    const auto now = started;
    for (const auto& p : now)
      if (!std::exchange(p->cancelled, true)) p->fn();
  }
  QList<std::shared_ptr<Pending>> started;
};

struct ButtonFixture {
  ButtonFixture() {
    workspace.install(WhisperModel::balanced);
    store = workspace.storeWithExporter();
    activity = std::make_unique<Activity>(*store, farewell.timer());
    host.resize(720, 560);
    // The host is the parent and deletes the button, so the fixture keeps a plain pointer.
    button = new ActivityButton(*activity, *store, [this](Tab tab) { opened.push_back(tab); }, notice.timer(), &host);
    button->move(640, 10);
    // isVisible() is true only when the ancestors are shown too, so without this the button would
    // never count as visible.
    host.show();
  }

  // Adds a sound, waits for its transcript and ends the farewell, so that the button is hidden
  // again before the test starts its exports.
  CaptionStore::ProjectPtr ready(const char* name) {
    store->addFiles({MediaFixtures::sound(sandbox.home() + "/media", name, 1.0)});
    auto p = store->projects().back();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return p->phase().kind == CaptionPhase::Kind::ready; }));
    farewell.fire();
    QCoreApplication::processEvents();
    return p;
  }
  // Several passes, since handling one event may post the next.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
  ManualTimer farewell;
  ManualTimer notice;
  std::unique_ptr<Activity> activity;
  // Declared after store and activity and so destroyed before them, taking along the button that
  // refers to both.
  QWidget host;
  ActivityButton* button;
  std::vector<Tab> opened;
};

}

// 99 is the last count shown in full; 100 is the first to read "99+".
TEST(ActivityButtonTest, TheCountCapsAt99Plus) {
  const struct {
    int count;
    const char* text;
  } rows[] = {{0, "0"}, {7, "7"}, {99, "99"}, {100, "99+"}, {1234, "99+"}};
  for (const auto& row : rows) EXPECT_EQ(ActivityButton::countText(row.count), row.text);
}

TEST(ActivityButtonTest, RunningWorkListNoticeAndResultsThroughOneRound) {
  // With motion reduced, the states can be read after settling, without stepping animations. It is
  // a process-wide setting, put back at the end.
  Motion::setReducesMotion(true);
  ButtonFixture f;
  EXPECT_FALSE(f.button->isVisible());
  const auto a = f.ready("talk");
  const auto b = f.ready("voice");
  EXPECT_FALSE(f.button->isVisible());

  const auto srt = CaptionExportKind::subtitle(SubtitleFormat::srt);
  f.store->exportProjects({srt}, {a, b});
  // Both exports must be running before the click, so that the list has two rows.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.workspace.exporter->runs().size() == 2; }));
  f.settle();
  ASSERT_TRUE(f.button->isVisible());
  EXPECT_EQ(f.activity->phase().kind, Activity::Phase::Kind::running);

  QTest::mouseClick(f.button, Qt::LeftButton);
  EXPECT_EQ(f.button->popoverState(), P::list);
  ASSERT_TRUE(f.button->popover()->isOpen());
  // One cancel button for each running row.
  const auto cancels = f.button->popover()->findChildren<TessikIconButton*>();
  EXPECT_EQ(cancels.size(), 2);
  EXPECT_FALSE(TestSupport::writePicture(&f.host, "activity-running.png", Theme::panel).isEmpty());
  // Closing the list while running acknowledges nothing and keeps the round.
  QTest::mouseClick(f.button, Qt::LeftButton);
  EXPECT_EQ(f.button->popoverState(), P::none);

  f.workspace.exporter->finish(0, End::succeed);
  f.workspace.exporter->finish(1, End::fail, "No room on the disk.");
  // Settles inside the condition, so that the button gets to process what the store reports
  // between polls.
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    f.settle();
    return f.activity->phase().kind == Activity::Phase::Kind::finished;
  }));
  f.settle();
  // A done export brings the notice by itself, for 4 s.
  ASSERT_EQ(f.button->popoverState(), P::notice);
  ASSERT_FALSE(f.notice.started.isEmpty());
  EXPECT_EQ(f.notice.started.last()->ms, 4000);
  EXPECT_FALSE(TestSupport::writePicture(&f.host, "activity-notice.png", Theme::panel).isEmpty());
  // The timer only closes the notice. It acknowledges nothing, so the phase stays finished and the
  // button can still open the results.
  f.notice.fire();
  EXPECT_EQ(f.button->popoverState(), P::none);
  EXPECT_TRUE(f.activity->phase().kind == Activity::Phase::Kind::finished);

  QTest::mouseClick(f.button, Qt::LeftButton);
  ASSERT_EQ(f.button->popoverState(), P::list);
  QStringList buttons;
  // Collected by text and sorted, so the check does not depend on the order of the rows: "Retry"
  // belongs to the failed export, the other button to the saved one.
  for (auto* b : f.button->popover()->findChildren<TessikButton*>()) buttons << b->text();
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"Retry", "Show in File Manager"}));
  EXPECT_FALSE(TestSupport::writePicture(&f.host, "activity-results.png", Theme::panel).isEmpty());

  // Escape closes the results and acknowledges them: the button goes.
  QTest::keyClick(&f.host, Qt::Key_Escape);
  f.settle();
  EXPECT_EQ(f.button->popoverState(), P::none);
  EXPECT_EQ(f.activity->phase().kind, Activity::Phase::Kind::idle);
  EXPECT_FALSE(f.button->isVisible());
  Motion::setReducesMotion(false);
}

TEST(ActivityButtonTest, AClickDuringTheNoticeOpensTheResultsAndTheNoticeHidesAStaleTooltip) {
  Motion::setReducesMotion(false);
  ButtonFixture f;
  const auto a = f.ready("talk");
  f.store->exportProjects({CaptionExportKind::subtitle(SubtitleFormat::srt)}, {a});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.workspace.exporter->runs().size() == 1; }));
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    f.settle();
    return f.button->isVisible();
  }));
  // The pointer rests on the button: its tooltip tells the work going on.
  const QString running = f.button->toolTip();
  // Shown by hand, because no real pointer hovers in the test.
  QToolTip::showText(f.button->mapToGlobal(f.button->rect().center()), running, f.button);
  ASSERT_TRUE(QToolTip::isVisible());

  f.workspace.exporter->finish(0, End::succeed);
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    f.settle();
    return f.button->popoverState() == P::notice;
  }));
  EXPECT_NE(f.button->toolTip(), running);
  // Qt lets a tooltip it was told to hide linger a moment.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !QToolTip::isVisible() || QToolTip::text() != running; }, 1500));

  // One click turns the notice into the results and cancels its 4 s close.
  QTest::mouseClick(f.button, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.button->popoverState(), P::list);
  EXPECT_TRUE(f.button->popover()->isOpen());
  // This test never fires the notice timer, so the flag can only come from a cancellation.
  EXPECT_TRUE(f.notice.started.last()->cancelled);
  QStringList buttons;
  for (auto* b : f.button->popover()->findChildren<TessikButton*>()) buttons << b->text();
  EXPECT_TRUE(buttons.contains("Show in File Manager")) << buttons.join(", ").toStdString();
  // And the next click closes them.
  QTest::mouseClick(f.button, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.button->popoverState(), P::none);
  EXPECT_FALSE(f.button->popover()->isOpen());
}

TEST(ActivityButtonTest, TheButtonRingAndRowsComeAndGoInMotion) {
  // Needs motion to be on; the tests that reduce it switch it back at their end.
  ButtonFixture f;
  const auto a = f.ready("talk");
  const auto b = f.ready("voice");
  const auto srt = CaptionExportKind::subtitle(SubtitleFormat::srt);
  f.store->exportProjects({srt}, {a, b});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.workspace.exporter->runs().size() == 2; }));
  f.settle();
  ASSERT_TRUE(f.button->isVisible());
  // Work starts: the button fades in and grows from 0.6 along Motion.swap.
  QVariantAnimation* coming = Transition::entrance(f.button);
  ASSERT_TRUE(coming);
  EXPECT_EQ(coming->duration(), Motion::swap().milliseconds());
  TestSupport::stepTo(coming, 0.25);
  // The animation's clock counts whole milliseconds, so the expected progress is computed from the
  // time it really holds instead of from 0.25.
  const double p = Motion::swap().progress(double(coming->currentTime()) / coming->duration());
  auto* effect = qobject_cast<FadeEffect*>(f.button->graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_NEAR(effect->opacity(), p, 1e-6);
  // The scale runs from 0.6 at progress 0 to 1 at progress 1; halfway it would be 0.8.
  EXPECT_NEAR(effect->scale(), 0.6 + 0.4 * p, 1e-6);
  TestSupport::stepTo(coming, 1);

  // A row that goes while the list is open fades out where it was.
  QTest::mouseClick(f.button, Qt::LeftButton);
  ASSERT_EQ(f.button->popoverState(), P::list);
  const QList<ActivityItem> items = f.activity->items();
  ASSERT_EQ(items.size(), 2);
  QWidget* first = f.button->row(items[0].id);
  ASSERT_TRUE(first);
  EXPECT_EQ(Transition::entrance(first), nullptr);  // rows open with the list, unanimated
  Popover* popover = f.button->popover();
  // Both positions are taken before the cancellation, as the start and the end of the second row's
  // way.
  const int firstY = first->mapTo(popover, QPoint()).y();
  const int secondY = f.button->row(items[1].id)->mapTo(popover, QPoint()).y();
  f.store->cancel(items[0].id);
  // Each ghost and the slide are held where they start, so the wait cannot run them out.
  QList<TransitionGhost*> ghosts;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    f.settle();
    // The condition runs many times, so a ghost already collected is skipped and each one is
    // paused once, when it is first seen.
    for (TransitionGhost* ghost : Transition::ghosts(popover))
      if (!ghosts.contains(ghost)) {
        ghost->animation().pause();
        ghosts << ghost;
      }
    if (QVariantAnimation* slide = f.button->rowSlide()->animation()) slide->pause();
    if (QVariantAnimation* shrink = f.button->listHeight().animation()) shrink->pause();
    return f.activity->items().size() == 1;
  }));
  EXPECT_FALSE(f.button->row(items[0].id));
  ASSERT_EQ(ghosts.size(), 1);
  EXPECT_EQ(ghosts[0]->animation().duration(), Motion::exit().milliseconds());
  // The row below moves up into the place of the one that went, which fades without drawing over it.
  QVariantAnimation* slide = f.button->rowSlide()->animation();
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->duration(), Motion::enter().milliseconds());
  QWidget* second = f.button->row(items[1].id);
  // At the start of the slide the second row still stands at its old place, although the layout
  // has already moved it up.
  TestSupport::stepTo(slide, 0);
  EXPECT_EQ(second->mapTo(popover, QPoint()).y(), secondY);
  // The list shrinks with it, so the card never cuts the rising row off.
  QVariantAnimation* shrink = f.button->listHeight().animation();
  ASSERT_TRUE(shrink);
  TestSupport::stepTo(slide, 0.5);
  TestSupport::stepTo(shrink, 0.5);
  // Puts the ghost at the same moment as the slide, though their lengths differ. If enter took 0.3
  // s and exit 0.2 s, half of enter would be 0.15 s, which is 0.75 of exit.
  TestSupport::stepTo(&ghosts[0]->animation(), 0.5 * Motion::enter().duration / Motion::exit().duration);
  QCoreApplication::processEvents();
  const QRect card = popover->cardRect();
  EXPECT_LE(QRect(second->mapTo(popover, QPoint()), second->size()).bottom(), card.bottom());
  const double rise = Motion::enter().progress(0.5);
  // Row positions are whole pixels, hence the tolerance of 1.
  EXPECT_NEAR(second->mapTo(popover, QPoint()).y(), secondY + (firstY - secondY) * rise, 1);
  const QRect overlap = QRect(second->mapTo(popover, QPoint()), second->size()).intersected(ghosts[0]->geometry());
  // Without an overlap the check on the cover would prove nothing.
  ASSERT_FALSE(overlap.isEmpty());
  // The overlap is in the popover's coordinates and the cover in the ghost's own, so it is shifted
  // by the ghost's position.
  EXPECT_TRUE(ghosts[0]->cover().contains(overlap.translated(-ghosts[0]->pos())));
  EXPECT_FALSE(TestSupport::writePicture(&f.host, "activity-row-leaving.png", Theme::panel).isEmpty());
  TestSupport::stepTo(&ghosts[0]->animation(), 1);
  TestSupport::stepTo(slide, 1);
  TestSupport::stepTo(shrink, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(second->mapTo(popover, QPoint()).y(), firstY);
  QTest::mouseClick(f.button, Qt::LeftButton);

  // The round ends: the ring turns into the icon along Motion.swap.
  const auto runs = f.workspace.exporter->runs();
  // The cancelled export's run has already ended, so only those still pending are finished.
  for (int i = 0; i < runs.size(); ++i)
    if (runs[i]->end == End::pending) f.workspace.exporter->finish(i, End::succeed);
  QVariantAnimation* turning = nullptr;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    QCoreApplication::processEvents();
    // Paused as soon as it appears, within the polling, or it could run out before the test steps
    // it.
    if ((turning = f.button->finishedValue().animation())) turning->pause();
    return f.activity->phase().kind == Activity::Phase::Kind::finished;
  }));
  ASSERT_TRUE(turning);
  EXPECT_EQ(turning->duration(), Motion::swap().milliseconds());
  TestSupport::stepTo(turning, 0.25);
  // Strictly between 0 and 1, which shows that the ring turns gradually instead of switching.
  EXPECT_GT(f.button->finishedAmount(), 0.0);
  EXPECT_LT(f.button->finishedAmount(), 1.0);
  TestSupport::stepTo(turning, 1);
  EXPECT_EQ(f.button->finishedAmount(), 1.0);
}

TEST(ActivityButtonTest, WithReducedMotionTheButtonOnlyFades) {
  Motion::setReducesMotion(true);
  ButtonFixture f;
  const auto a = f.ready("talk");
  f.store->exportProjects({CaptionExportKind::subtitle(SubtitleFormat::srt)}, {a});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.workspace.exporter->runs().size() == 1; }));
  f.settle();
  QVariantAnimation* coming = Transition::entrance(f.button);
  ASSERT_TRUE(coming);
  // Halfway the opacity is still below 1 while the scale already reads 1, so the growth from 0.6
  // is left out and only the fade remains.
  TestSupport::stepTo(coming, 0.5);
  auto* effect = qobject_cast<FadeEffect*>(f.button->graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_LT(effect->opacity(), 1.0);
  EXPECT_EQ(effect->scale(), 1.0);
  Motion::setReducesMotion(false);
}
