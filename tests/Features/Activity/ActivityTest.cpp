/*
 * Follows a caption store's transcriptions and exports through Activity and checks the phase,
 * summary, rows, notice and results it reports. The phase moves on when follow() hands
 * activity->steps() back to activity->update(), and until() does that on each poll, so a test has
 * to go through one of them before it reads the phase. Holding the recogniser or leaving an
 * exporter run unfinished freezes work at one stage until the test lets it go. The farewell fires
 * by hand, except in the last test, which feeds steps straight into an Activity with its own
 * timer.
 */
#include "Features/Activity/Activity.h"

#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>

namespace {

using Kind = CaptionPhase::Kind;
using End = StoreFixtures::Exporter::Run::End;
using StoreFixtures::Workspace;
using Phase = Activity::Phase;

const CaptionExportKind srt = CaptionExportKind::subtitle(SubtitleFormat::srt);
const CaptionExportKind vtt = CaptionExportKind::subtitle(SubtitleFormat::vtt);

// The farewell timer, fired by the test.
struct ManualTimer {
  // Shared by the started list and the cancel function handed out, so either side sees the flag
  // the other sets.
  struct Pending {
    int ms;
    std::function<void()> fn;
    bool cancelled = false;
  };
  Activity::Timer timer() {
    // Captures this, so the ManualTimer has to outlive the Activity that holds the function.
    return [this](int ms, std::function<void()> fn) {
      auto pending = std::make_shared<Pending>(Pending{ms, std::move(fn)});
      started.append(pending);
      return std::function<void()>([pending] { pending->cancelled = true; });
    };
  }
  // Runs what is still pending, whatever its delay. The exchange sets the flag as it reads it, so
  // a timer that has fired also counts as cancelled and cannot run twice.
  void fire() {
    for (const auto& p : started)
      if (!std::exchange(p->cancelled, true)) p->fn();
  }
  QList<std::shared_ptr<Pending>> started;
};

class ActivityTest : public ::testing::Test {
protected:
  void SetUp() override {
    workspace.install(WhisperModel::balanced);
    store = workspace.storeWithExporter();
    activity = std::make_unique<Activity>(*store, timer.timer());
  }
  // What the header's button does whenever the steps change.
  void follow() { activity->update(activity->steps()); }
  // Waits while following, as the button would.
  bool until(const std::function<bool()>& done) {
    return TestSupport::waitUntil([&] {
      follow();
      return done();
    });
  }
  CaptionStore::ProjectPtr add(const char* name, bool video = false) {
    const QString folder = sandbox.home() + "/media";
    store->addFiles({video ? MediaFixtures::video(folder, name, {.seconds = 1.0}) : MediaFixtures::sound(folder, name, 1.0)});
    return store->projects().back();
  }
  // Adds a file, waits for its transcript and ends the farewell that follows, so the test's own
  // work starts from idle. This leaves one entry in timer.started, already marked cancelled.
  CaptionStore::ProjectPtr ready(const char* name, bool video = false) {
    auto p = add(name, video);
    EXPECT_TRUE(until([&] { return p->phase().kind == Kind::ready; }));
    timer.fire();
    follow();
    return p;
  }
  // Ends one started export and follows until its job has ended.
  void finishRun(int index, End end) {
    const auto run = workspace.exporter->runs()[index];
    // Looked up before the run is finished, because afterwards the job is no longer running and
    // the search would miss it.
    QUuid id;
    for (const auto& j : store->exports())
      if (j.label() == run->label && j.plan.stem == run->stem && j.phase == JobPhase::running) id = j.id;
    workspace.exporter->finish(index, end);
    ASSERT_TRUE(until([&] { return store->job(id)->phase != JobPhase::running; }));
  }

  // The order matters: workspace uses sandbox, and activity uses store and timer. Destruction runs
  // backwards, so activity goes first.
  Sandbox sandbox;
  Workspace workspace{sandbox};
  ManualTimer timer;
  std::unique_ptr<CaptionStore> store;
  std::unique_ptr<Activity> activity;
};

TEST_F(ActivityTest, ATranscriptionAloneRunsTheRingThenSaysSavedAndGoesIdle) {
  StoreFixtures::LoggedHelpers helpers;
  // Stretches the extraction so that polling can catch that phase.
  helpers.slow("extract", 0.5);
  workspace.recogniser->hold();
  // With no progress reported by the recogniser, the share stays where transcribing begins, at
  // 0.08.
  workspace.recogniser->progress = {};
  const auto p = add("talk");
  EXPECT_EQ(activity->steps(), QList<ActivityStep>{}) << "an opening document is no step";
  ASSERT_TRUE(until([&] { return p->phase().kind == Kind::extracting; }));
  EXPECT_EQ(activity->phase(), Phase::running(0));
  EXPECT_EQ(activity->summary(), QStringLiteral("1 transcribing"));
  ASSERT_TRUE(until([&] { return p->phase().kind == Kind::transcribing; }));
  // The ring shows 0.95 * 0.08 = 0.076, while the row's detail below shows the plain share, 8%.
  EXPECT_NEAR(activity->phase().progress, 0.95 * 0.08, 1e-9);
  const auto items = activity->items();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].status, QStringLiteral("Transcribing…"));
  EXPECT_EQ(items[0].detail, QStringLiteral("8%"));
  EXPECT_EQ(items[0].icon, IconName::headphones);
  EXPECT_TRUE(items[0].isRunning);

  workspace.recogniser->release();
  ASSERT_TRUE(until([&] { return activity->phase() == Phase::finished(); }));
  EXPECT_EQ(activity->summary(), QStringLiteral("Saved"));
  EXPECT_EQ(activity->notice(), std::nullopt);
  // A transcription leaves no result to look at, so the farewell alone brings the phase back to
  // idle.
  ASSERT_EQ(timer.started.size(), 1);
  EXPECT_EQ(timer.started[0]->ms, 1600);
  timer.fire();
  EXPECT_EQ(activity->phase(), Phase::idle());
}

TEST_F(ActivityTest, SavedResultsStayUntilAcknowledged) {
  const auto p = ready("talk");
  store->exportProjects({srt, vtt}, {p});
  follow();
  EXPECT_EQ(activity->summary(), QStringLiteral("2 exporting"));
  // finishRun() indexes into runs(), so both exports must have started first.
  ASSERT_TRUE(until([&] { return workspace.exporter->runs().size() == 2; }));
  finishRun(0, End::succeed);
  EXPECT_EQ(activity->phase().kind, Phase::Kind::running);
  finishRun(1, End::succeed);
  EXPECT_EQ(activity->phase(), Phase::finished());
  EXPECT_EQ(activity->resultIDs().size(), 2);
  ASSERT_TRUE(activity->notice().has_value());
  // Two formats of one document are two results but one name.
  EXPECT_EQ(activity->notice()->names, QStringList{"talk.wav"});
  EXPECT_EQ(activity->summary(), QStringLiteral("2 saved"));
  EXPECT_FALSE(activity->hasFailures());
  timer.fire();
  EXPECT_EQ(activity->phase(), Phase::finished()) << "results wait for the user, not for the farewell";
  activity->acknowledge();
  EXPECT_EQ(activity->phase(), Phase::idle());
  EXPECT_TRUE(activity->resultIDs().isEmpty());
}

TEST_F(ActivityTest, OneSavedAndOneFailedAreCountedApart) {
  const auto a = ready("a");
  const auto b = ready("b");
  store->exportProjects({srt}, {a, b});
  ASSERT_TRUE(until([&] { return workspace.exporter->runs().size() == 2; }));
  // Either export may start first, so the run of a is looked up by name; with two runs, 1 - aRun
  // is the other one.
  const int aRun = int(workspace.exporter->started().indexOf("SRT a"));
  workspace.exporter->finish(aRun, End::succeed);
  workspace.exporter->finish(1 - aRun, End::fail, QStringLiteral("No room."));
  ASSERT_TRUE(until([&] { return activity->phase() == Phase::finished(); }));
  EXPECT_EQ(activity->summary(), QStringLiteral("1 saved, 1 failed"));
  EXPECT_TRUE(activity->hasFailures());
  EXPECT_EQ(activity->notice()->names, QStringList{"a.wav"});
  // Results from an earlier round stay listed after the next one.
  store->exportProjects({vtt}, {a});
  ASSERT_TRUE(until([&] { return workspace.exporter->runs().size() == 3; }));
  // Kept from before the third export ends, to show that a later round brings a notice with an id
  // of its own.
  const auto firstNotice = activity->notice();
  finishRun(2, End::succeed);
  EXPECT_EQ(activity->resultIDs().size(), 3);
  EXPECT_EQ(activity->resultIDs().front(), store->exports().front().id);
  EXPECT_NE(activity->notice()->id, firstNotice->id);
}

TEST_F(ActivityTest, RoundsWithoutSuccessEndIdleAtOnce) {
  const auto p = ready("talk");
  store->exportProjects({srt}, {p});
  ASSERT_TRUE(until([&] { return workspace.exporter->runs().size() == 1; }));
  follow();
  store->cancel(store->exports().front().id);
  follow();
  EXPECT_EQ(activity->phase(), Phase::idle());
  EXPECT_EQ(activity->notice(), std::nullopt);
  // The flag is set here because ready() fired that farewell. A size of 1 shows that the cancelled
  // export started no other.
  EXPECT_TRUE(timer.started.size() == 1 && timer.started[0]->cancelled) << "only the transcription's farewell";

  // One message for two transcriptions, so one fails and the other succeeds.
  workspace.recogniser->failures = {QStringLiteral("Tessik couldn't read the transcript. Try again.")};
  workspace.recogniser->hold();
  const auto bad = add("bad");
  const auto good = add("good");
  // Both in one round: one transcribing, the other waiting behind it.
  ASSERT_TRUE(until([&] {
    QList<Kind> kinds{bad->phase().kind, good->phase().kind};
    // Which file comes first is not fixed, so the pair is compared sorted. The expected lists
    // therefore have to follow the order of the enum's values.
    std::sort(kinds.begin(), kinds.end());
    return kinds == QList<Kind>{Kind::queued, Kind::transcribing};
  }));
  workspace.recogniser->release();
  // Whichever opens first meets the failure.
  ASSERT_TRUE(until([&] {
    QList<Kind> kinds{bad->phase().kind, good->phase().kind};
    std::sort(kinds.begin(), kinds.end());
    return kinds == QList<Kind>{Kind::ready, Kind::failed};
  }));
  // The success of the other file does not help: a round with a failure and no saved export ends
  // idle, without a farewell.
  EXPECT_EQ(activity->phase(), Phase::idle());
  EXPECT_EQ(timer.started.size(), 1);
}

TEST_F(ActivityTest, NewWorkWithinTheFarewellKeepsTheRingRunning) {
  ready("first");
  workspace.recogniser->hold();
  const auto second = add("second");
  ASSERT_TRUE(until([&] { return second->phase().kind == Kind::transcribing; }));
  workspace.recogniser->release();
  ASSERT_TRUE(until([&] { return activity->phase() == Phase::finished(); }));
  workspace.recogniser->hold();
  const auto third = add("third");
  ASSERT_TRUE(until([&] { return activity->phase().kind == Phase::Kind::running; }));
  // fire() skips cancelled timers, so the phase stays running only if the new round cancelled the
  // old farewell.
  timer.fire();
  EXPECT_EQ(activity->phase().kind, Phase::Kind::running) << "the old farewell reset a new round";
  workspace.recogniser->release();
  ASSERT_TRUE(until([&] { return third->phase().kind == Kind::ready; }));
}

TEST_F(ActivityTest, AFileWithAStoredTranscriptStartsNoRound) {
  const QString file = MediaFixtures::sound(sandbox.home() + "/media", "known", 1.0);
  CaptionDraft draft = CaptionDraft::fresh(workspace.presets.lastStyle(), {});
  draft.words = {CaptionWord{QUuid::createUuid(), QStringLiteral("Known"), 0.1, 0.5}};
  draft.transcribed = true;
  // Stored under the file's key before the file is added, so the project finds its transcript on
  // opening and becomes ready with no step to follow.
  DraftStore::save(draft, DraftStore::key(file));
  store->addFiles({file});
  const auto p = store->projects().back();
  ASSERT_TRUE(until([&] { return p->phase().kind == Kind::ready; }));
  follow();
  EXPECT_EQ(activity->phase(), Phase::idle());
  EXPECT_TRUE(timer.started.isEmpty());
}

TEST_F(ActivityTest, RowsListRunningWorkFirstThenWaitingWork) {
  const auto a = ready("a", true);
  const auto b = ready("b", true);
  // Two exports of one document: the first runs and stays unfinished, the second waits behind it
  // and gives the last row.
  store->exportProjects({CaptionExportKind::video({}), CaptionExportKind::overlay()}, {a});
  ASSERT_TRUE(until([&] { return workspace.exporter->runs().size() == 1; }));
  workspace.recogniser->hold();
  store->transcribe(*b);
  ASSERT_TRUE(until([&] { return b->phase().kind == Kind::transcribing; }));
  const auto c = add("c");
  ASSERT_TRUE(until([&] { return c->phase().kind == Kind::queued; }));

  const auto rows = activity->items();
  QStringList shown;
  for (const auto& r : rows) shown << r.title + u':' + r.status;
  // Within the running rows, and again within the waiting ones, the transcription comes before the
  // export.
  EXPECT_EQ(shown, (QStringList{"b.mp4:Transcribing…", "a.mp4:Saving MP4 with captions…", "c.wav:Waiting to transcribe",
                                "a.mp4:Queued"}));
  EXPECT_EQ(rows[0].icon, IconName::video);
  EXPECT_EQ(rows[1].icon, IconName::captions);
  EXPECT_EQ(rows[1].detail, QStringLiteral("0%"));
  EXPECT_EQ(rows[3].detail, std::nullopt);
  // The two queued are the transcription of c and the second export of a.
  EXPECT_EQ(activity->summary(), QStringLiteral("1 transcribing, 1 exporting, 2 queued"));
  workspace.recogniser->release();
}

TEST_F(ActivityTest, TheEventLoopsFarewellEndsAFinishedRoundAfterOnePointSixSeconds) {
  Activity real(*store);
  const QUuid step = QUuid::createUuid();
  using State = ActivityStep::State;
  QElapsedTimer clock;
  real.update({{step, State::active(0.5)}});
  // The step has to be seen active first; one that is done from the start does not count towards a
  // round.
  real.update({{step, State::done()}});
  clock.start();
  EXPECT_EQ(real.phase(), Phase::finished());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return real.phase() == Phase::idle(); }, 5000));
  // The clock starts just after the timer does, so it may show slightly less than 1600 ms; the
  // bound leaves room for that.
  EXPECT_GE(clock.elapsed(), 1500);

  // New work inside the farewell cancels it.
  real.update({{step, State::active(0)}});
  real.update({{step, State::done()}});
  TestSupport::waitUntil([] { return false; }, 800);
  real.update({{QUuid::createUuid(), State::active(0.1)}});
  // 800 + 1500 = 2300 ms after the round ended, well past the 1600 ms at which the old farewell
  // would have reset the phase.
  TestSupport::waitUntil([] { return false; }, 1500);
  EXPECT_EQ(real.phase().kind, Phase::Kind::running);
}

}  // namespace
