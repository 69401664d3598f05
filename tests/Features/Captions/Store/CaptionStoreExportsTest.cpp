/*
 * Tests how the caption store queues, runs, cancels and retries exports. Except in the last test,
 * a fake exporter stands in for the engine: it records each run it is given, and the test decides
 * when and how that run ends. Jobs go from the documents into the store's list, where subtitles
 * start at once and renders take turns in a single slot. The finish callback collects ended jobs
 * in a list that the helpers also use to tell when the store has heard of a result. The last test
 * runs the real engine and follows its file into the history.
 */
#include "Features/Captions/Store/CaptionStore.h"

#include "Features/History/HistoryStore.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <limits>

namespace {

using Kind = CaptionPhase::Kind;
using End = StoreFixtures::Exporter::Run::End;
using StoreFixtures::Workspace;

const CaptionExportKind video = CaptionExportKind::video({});
const CaptionExportKind overlay = CaptionExportKind::overlay();
const CaptionExportKind srt = CaptionExportKind::subtitle(SubtitleFormat::srt);

class CaptionStoreExportsTest : public ::testing::Test {
protected:
  // The callback is set before any export is made, so no ended run can be missed.
  void SetUp() override {
    workspace.install(WhisperModel::balanced);
    workspace.settings.setSaveDirectory(sandbox.home() + QStringLiteral("/Saved"));
    store = workspace.storeWithExporter();
    store->onFinish = [this](const CaptionExportJob& job) { finished << job; };
  }

  // The document just added is the last in the list. The wait uses EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  CaptionStore::ProjectPtr ready(const QString& file) {
    store->addFiles({file});
    auto p = store->projects().back();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return p->phase().kind == Kind::ready; }));
    return p;
  }
  CaptionStore::ProjectPtr clip(const char* name) {
    return ready(MediaFixtures::video(sandbox.home() + "/media", name, {.seconds = 1.0}));
  }
  CaptionStore::ProjectPtr tone(const char* name) {
    return ready(MediaFixtures::sound(sandbox.home() + "/media", name, 1.0));
  }

  // Follows the order of the store's list. A newer batch stands before older ones, while the jobs
  // inside a batch keep the order they were made in.
  QStringList labels() const {
    QStringList out;
    for (const auto& j : store->exports()) out << j.label() + u' ' + j.plan.stem;
    return out;
  }
  QStringList running() const {
    QStringList out;
    for (const auto& j : store->exports())
      if (j.phase == JobPhase::running) out << j.label() + u' ' + j.plan.stem;
    // Sorted, so that a test compares which jobs run and not where they stand in the list.
    out.sort();
    return out;
  }
  // The latest run with that name.
  int runIndex(const QString& started) const { return int(exporter().started().lastIndexOf(started)); }
  StoreFixtures::Exporter& exporter() const { return *workspace.exporter; }
  // Waits for exactly n runs; if more have started, it times out and returns false.
  bool startedCount(int n) const {
    return TestSupport::waitUntil([&] { return exporter().runs().size() == n; });
  }
  // Finishes a started run and waits until the store has heard of it.
  void end(const QString& started, End how, const QString& failure = {}) {
    const int index = runIndex(started);
    ASSERT_GE(index, 0) << started.toStdString();
    // Taken before the run is ended, so the wait below cannot mistake an earlier result for this
    // one.
    const int before = int(finished.size());
    exporter().finish(index, how, failure);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.size() == before + 1; }));
  }

  Sandbox sandbox;
  Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
  QList<CaptionExportJob> finished;
};

TEST_F(CaptionStoreExportsTest, SubtitlesRunAtOnceAndRendersOneAtATimeInQueueOrder) {
  const auto a = clip("a");
  const auto b = clip("b");
  // Two documents and three kinds give six jobs, ordered by document and then by kind. Both
  // subtitles and the first render start, which leaves three renders queued.
  store->exportProjects({video, overlay, srt}, {a, b});
  EXPECT_EQ(labels(), (QStringList{"MP4 with captions a", "Transparent captions a", "SRT a", "MP4 with captions b",
                                   "Transparent captions b", "SRT b"}));
  ASSERT_TRUE(startedCount(3));
  EXPECT_EQ(running(), (QStringList{"MP4 with captions a", "SRT a", "SRT b"}));
  EXPECT_EQ(store->exportingCount(), 3);
  EXPECT_EQ(store->exportQueuedCount(), 3);

  end("SRT b", End::succeed);
  EXPECT_EQ(exporter().runs().size(), 3) << "a subtitle file freed no render slot";
  const std::pair<const char*, const char*> renders[] = {
      {"MP4 with captions a", "Transparent captions a"},
      {"Transparent captions a", "MP4 with captions b"},
      {"MP4 with captions b", "Transparent captions b"},
  };
  // Each render that ends must start the next one in the list, and only that one. The subtitle of
  // the first document keeps running all the while, so the slot depends on renders alone.
  for (const auto& [done, next] : renders) {
    SCOPED_TRACE(done);
    end(QString::fromLatin1(done), End::succeed);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exporter().started().back() == QString::fromLatin1(next); }));
    EXPECT_EQ(store->exportingCount(), int(running().size()));
  }
  end("Transparent captions b", End::succeed);
  end("SRT a", End::succeed);
  EXPECT_EQ(store->exportingCount(), 0);
  EXPECT_EQ(finished.size(), 6);
  for (const auto& j : store->exports()) {
    EXPECT_EQ(j.phase, JobPhase::done);
    EXPECT_EQ(j.progress, 1.0);
    ASSERT_TRUE(j.outputURL.has_value());
    EXPECT_TRUE(QFileInfo::exists(*j.outputURL));
    EXPECT_EQ(j.outputSize, 8);
  }
}

TEST_F(CaptionStoreExportsTest, OnlyReadyDocumentsGetJobsAndSoundGetsOnlySubtitles) {
  const auto sound = tone("voice");
  // Holds the recogniser, so the next document stays in transcription for as long as the test
  // needs it there.
  workspace.recogniser->hold();
  store->addFiles({MediaFixtures::video(sandbox.home() + "/media", "busy", {.seconds = 1.0})});
  const auto busy = store->projects().back();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return busy->phase().kind == Kind::transcribing; }));

  int changes = 0;
  QObject::connect(store.get(), &CaptionStore::exportsChanged, [&] { ++changes; });
  // Neither document qualifies: sound alone has no picture to render, and the busy one is not
  // ready. A request that makes no job must not announce a change either.
  store->exportProjects({video, overlay}, {sound, busy});
  EXPECT_TRUE(store->exports().isEmpty());
  EXPECT_EQ(changes, 0);
  // Of the four combinations only the subtitle of the sound document remains.
  store->exportProjects({video, srt}, {busy, sound});
  EXPECT_EQ(labels(), QStringList{"SRT voice"});
  workspace.recogniser->release();
}

TEST_F(CaptionStoreExportsTest, APlanIsASnapshotOfTheDocumentWithItsDestination) {
  // The dot in the name is there to show that only the real extension is taken off: the stem must
  // stay whole and not end at the first dot.
  const auto a = clip("Interview.take");
  // The poster is drawn after the document is ready; a job takes the one there is.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !a->thumbnail().isNull(); }));
  const QString source = a->url();
  store->exportProjects({video}, {a});
  const CaptionExportJob first = store->exports().front();
  EXPECT_EQ(first.filename, QStringLiteral("Interview.take.mp4"));
  EXPECT_EQ(first.plan.stem, QStringLiteral("Interview.take"));
  EXPECT_FALSE(first.plan.named);
  EXPECT_EQ(first.plan.directory, workspace.settings.saveDirectory());
  EXPECT_EQ(first.plan.frame, VideoFrame{});
  EXPECT_EQ(first.plan.words, a->draft().words);
  EXPECT_EQ(first.plan.media, *a->media());
  EXPECT_TRUE(first.thumbnail.has_value());
  EXPECT_EQ(first.projectID, a->id());

  a->rename(QStringLiteral("My talk"));
  // With this setting the file goes next to its source instead of into the save directory.
  workspace.settings.setOutputLocation(OutputLocation::original);
  store->exportProjects({srt}, {a});
  // The newest batch comes first in the list, so the front is the job just made. After a rename it
  // shows the given name without an extension, and its plan is marked as named.
  const CaptionExportJob named = store->exports().front();
  EXPECT_EQ(named.filename, QStringLiteral("My talk"));
  EXPECT_EQ(named.plan.stem, QStringLiteral("My talk"));
  EXPECT_TRUE(named.plan.named);
  EXPECT_EQ(named.plan.directory, QFileInfo(source).path());
  // A directory passed with the call wins over the setting.
  store->exportProjects({srt}, {a}, QStringLiteral("/chosen"));
  EXPECT_EQ(store->exports().front().plan.directory, QStringLiteral("/chosen"));
  // Later edits never reach a job already made.
  a->edit(QStringLiteral("Change Size"), std::nullopt, [](CaptionDraft& d) { d.style.fontSize = 10; });
  // The oldest job is at the back. It was made before the edit and must still hold the style of
  // that time.
  EXPECT_NE(store->exports().back().plan.style.fontSize, 10);
}

TEST_F(CaptionStoreExportsTest, CancellingAQueuedRenderStartsNothingAndTheRunningOneStartsTheNext) {
  const auto a = clip("a");
  // Three renders of one document compete for the slot: the first runs and the other two wait.
  store->exportProjects({video, overlay, CaptionExportKind::video({.container = VideoContainer::mov})}, {a});
  ASSERT_TRUE(startedCount(1));
  const QUuid running = store->exports()[0].id;
  const QUuid queued = store->exports()[1].id;
  store->cancel(queued);
  EXPECT_EQ(store->job(queued)->phase, JobPhase::canceled);
  EXPECT_EQ(store->job(queued)->progress, std::nullopt);
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrongly
  // started run time to show up.
  TestSupport::waitUntil([] { return false; }, 100);
  EXPECT_EQ(exporter().runs().size(), 1);

  store->cancel(running);
  EXPECT_EQ(store->job(running)->phase, JobPhase::canceled);
  // Canceling the running render frees the slot at once. The overlay was canceled before, so the
  // MOV is the next in line.
  ASSERT_TRUE(startedCount(2));
  EXPECT_EQ(exporter().started().back(), QStringLiteral("MOV with captions a"));
  TestSupport::waitUntil([] { return false; }, 100);
  EXPECT_TRUE(finished.isEmpty()) << "a stopped job reached the history";
  // An id that belongs to no job must be ignored.
  store->cancel(QUuid::createUuid());
}

TEST_F(CaptionStoreExportsTest, ARetriedRenderWaitsBehindTheQueuedOnes) {
  const auto a = clip("a");
  const auto b = clip("b");
  store->exportProjects({video}, {a});
  ASSERT_TRUE(startedCount(1));
  end("MP4 with captions a", End::fail, QStringLiteral("The disk is full."));
  const QUuid failed = store->exports()[0].id;
  EXPECT_EQ(store->job(failed)->error, QStringLiteral("The disk is full."));
  EXPECT_EQ(finished.back().phase, JobPhase::error);

  // While the first job stands failed, two more renders are made; one takes the free slot and the
  // other waits.
  store->exportProjects({video, overlay}, {b});
  ASSERT_TRUE(startedCount(2));
  // The retry goes to the end of the line although its job is the oldest. It must come after the
  // overlay that was already waiting, or a retry could hold up other work.
  store->retryExport(failed);
  EXPECT_EQ(store->job(failed)->phase, JobPhase::queued);
  EXPECT_EQ(store->job(failed)->error, std::nullopt);
  store->retryExport(failed);  // already queued: nothing
  end("MP4 with captions b", End::succeed);
  ASSERT_TRUE(startedCount(3));
  EXPECT_EQ(exporter().started()[2], QStringLiteral("Transparent captions b"));
  end("Transparent captions b", End::succeed);
  ASSERT_TRUE(startedCount(4));
  EXPECT_EQ(exporter().started()[3], QStringLiteral("MP4 with captions a"));
  // The run number goes up with each start: 1 for the failed attempt, 2 for this one.
  EXPECT_EQ(store->job(failed)->run, 2);
}

TEST_F(CaptionStoreExportsTest, ProgressKeepsItsPassAndNeverMovesBack) {
  const auto a = clip("a");
  store->exportProjects({video}, {a});
  ASSERT_TRUE(startedCount(1));
  const auto run = exporter().runs()[0];
  const QUuid id = store->exports()[0].id;
  // A reported value is the pass plus the fraction done in it: 1.25 is pass 1 at 0.25. Lower
  // values within a pass are dropped, as 0.5 after 0.75 and 1.125 after 1.25, and so is 0.9, which
  // belongs to the pass before. NaN, infinity and absurdly large values change nothing.
  const struct {
    double value;
    int pass;
    double progress;
  } rows[] = {
      {0.75, 0, 0.75},
      {0.5, 0, 0.75},
      {1.25, 1, 0.25},
      {0.9, 1, 0.25},
      {1.125, 1, 0.25},
      {1.5, 1, 0.5},
      {std::numeric_limits<double>::quiet_NaN(), 1, 0.5},
      {std::numeric_limits<double>::infinity(), 1, 0.5},
      {1e300, 1, 0.5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    run->progress(row.value);
    // Reports reach the store with a delay, and most rows expect no change, so only a fixed pause
    // can be used.
    TestSupport::waitUntil([] { return false; }, 20);
    EXPECT_EQ(store->job(id)->pass, row.pass);
    EXPECT_DOUBLE_EQ(*store->job(id)->progress, row.progress);
  }
}

TEST_F(CaptionStoreExportsTest, WorkOfAStoppedOrEarlierRunLeavesNothingBehind) {
  const auto a = clip("a");
  // Makes the fake carry on after it was told to stop, as an engine does that notices the request
  // late.
  exporter().ignoresStop = true;
  store->exportProjects({srt}, {a});
  ASSERT_TRUE(startedCount(1));
  const QUuid id = store->exports()[0].id;
  store->cancel(id);
  // The same job now has two runs: the canceled one, still at work, and the new one. The run
  // number is what tells their results apart.
  store->retryExport(id);
  ASSERT_TRUE(startedCount(2));
  EXPECT_EQ(store->job(id)->run, 2);

  const auto stale = exporter().runs()[0];
  stale->progress(0.9);
  // Called directly and not through end(), because the store must not report this run.
  exporter().finish(0, End::succeed);
  const QString staleFile = QDir(stale->directory).filePath("a.srt");
  // Waits for the file to appear before waiting for it to vanish; the second check alone would
  // pass before the file was even written.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(staleFile); }));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFileInfo::exists(staleFile); })) << "a stale run's file stayed";
  EXPECT_EQ(store->job(id)->phase, JobPhase::running);
  // Still the start value of the second run: the 0.9 reported by the first must not reach it.
  EXPECT_EQ(store->job(id)->progress, 0.0);
  EXPECT_TRUE(finished.isEmpty());

  // end() picks the latest run of that name, which is the retried one.
  end("SRT a", End::succeed);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(store->job(id)->phase, JobPhase::done);
  EXPECT_TRUE(QFileInfo::exists(*store->job(id)->outputURL));
}

TEST_F(CaptionStoreExportsTest, TheFinishCallbackHearsOfEveryRunTheEngineEnds) {
  const auto a = clip("a");
  store->exportProjects({srt, CaptionExportKind::subtitle(SubtitleFormat::vtt), CaptionExportKind::subtitle(SubtitleFormat::txt)}, {a});
  ASSERT_TRUE(startedCount(3));
  end("SRT a", End::succeed);
  end("WebVTT a", End::fail, QStringLiteral("Tessik couldn't write the file."));
  // Here the engine itself ends the run as canceled, and that is reported. A job canceled through
  // the store is not.
  end("Text a", End::cancel);
  ASSERT_EQ(finished.size(), 3);
  EXPECT_EQ(finished[0].phase, JobPhase::done);
  EXPECT_EQ(finished[1].phase, JobPhase::error);
  EXPECT_EQ(finished[2].phase, JobPhase::canceled);
  EXPECT_EQ(finished[2].error, std::nullopt);
  // A finished job can be run again, and its second end is reported like the first.
  store->retryExport(finished[0].id);
  ASSERT_TRUE(startedCount(4));
  end("SRT a", End::succeed);
  EXPECT_EQ(finished.size(), 4);
}

TEST_F(CaptionStoreExportsTest, ClosingADocumentStopsItsUnfinishedJobsAndStartsTheNextRender) {
  const auto a = clip("a");
  const auto b = clip("b");
  store->exportProjects({srt}, {a});
  ASSERT_TRUE(startedCount(1));
  end("SRT a", End::succeed);
  store->exportProjects({video, overlay}, {a, b});
  // Two runs so far: the finished subtitle and the first render of document a. The other three
  // renders wait.
  ASSERT_TRUE(startedCount(2));
  store->remove({a->id()});
  QList<JobPhase> phases;
  for (const auto& j : store->exports()) phases << j.phase;
  // The newer batch comes first: both jobs of a are canceled and the first of b has taken the
  // slot. The finished subtitle of the closed document stays in the list as it was.
  EXPECT_EQ(phases, (QList<JobPhase>{JobPhase::canceled, JobPhase::canceled, JobPhase::running, JobPhase::queued,
                                     JobPhase::done}));
  ASSERT_TRUE(startedCount(3));
  EXPECT_EQ(exporter().started().back(), QStringLiteral("MP4 with captions b"));
  // Only the subtitle from the start has been reported; closing a document reports nothing for the
  // jobs it stops.
  EXPECT_EQ(finished.size(), 1);
}

// The real engine writes the file; the history records it.
TEST_F(CaptionStoreExportsTest, ARealSubtitleExportReachesTheHistory) {
  auto real = workspace.store();
  HistoryStore history(sandbox.home() + QStringLiteral("/history.jsonl"));
  // The history has to follow the store before the export is made, so that it hears of the end.
  history.follow(*real);
  real->addFiles({MediaFixtures::sound(sandbox.home() + "/media", "voice", 1.0)});
  const auto p = real->projects().back();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p->phase().kind == Kind::ready; }));
  // The video kind is asked for as well but makes no job for a sound file, so exactly one entry is
  // expected.
  real->exportProjects({srt, CaptionExportKind::video({})}, {p});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return history.entries().size() == 1; }, 20000));
  const HistoryEntry entry = history.entries().front();
  EXPECT_EQ(entry.title, QStringLiteral("voice.wav"));
  EXPECT_EQ(entry.label, QStringLiteral("SRT"));
  ASSERT_TRUE(entry.fileURL.has_value());
  EXPECT_EQ(QFileInfo(*entry.fileURL).fileName(), QStringLiteral("voice.srt"));
  EXPECT_EQ(QFileInfo(*entry.fileURL).path(), workspace.settings.saveDirectory());
  EXPECT_EQ(entry.fileSize, QFileInfo(*entry.fileURL).size());
  QFile file(*entry.fileURL);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // An SRT file opens with the number of its first cue and then the start time, here within the
  // first second.
  EXPECT_THAT(text.toStdString(), ::testing::StartsWith("1\n00:00:00,"));
  EXPECT_TRUE(text.contains(QStringLiteral("hello there."), Qt::CaseInsensitive)) << text.toStdString();
  // Writes pending entries to disk; after that a second store reading the same file must come up
  // with the same list.
  history.flush();
  EXPECT_EQ(HistoryStore(history.file()).entries(), history.entries());
}

}  // namespace
