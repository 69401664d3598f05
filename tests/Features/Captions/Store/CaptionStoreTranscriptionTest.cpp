/*
 * Checks how a CaptionStore queues and runs transcriptions: which model it picks, how documents
 * take turns, and what cancelling, failing, repeating and changing settings do to a run. Documents
 * move through preparing, queued, extracting, transcribing and finishing to ready, or stop at
 * needsModel, failed or canceled. The tests hold the recogniser or slow one helper to stop a
 * document in a chosen phase, act on the store, then release and wait for the outcome. The hold or
 * delay has to be set before the document reaches that phase. The recogniser's recorded calls and
 * the helper log show what really ran.
 */
#include "Features/Captions/Store/CaptionStore.h"

#include "Core/WhisperModels.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <QCryptographicHash>
#include <QUndoStack>

#include <gmock/gmock.h>

namespace {

using Kind = CaptionPhase::Kind;
using StoreFixtures::Workspace;

// The transcript as bare words. Ids and times are left out, so transcripts can be compared by what
// was said.
QStringList texts(const CaptionProject& p) {
  QStringList out;
  for (const auto& w : p.draft().words) out << w.text;
  return out;
}

class CaptionStoreTranscriptionTest : public ::testing::Test {
protected:
  QString tone(const QString& name) { return MediaFixtures::sound(sandbox.home() + "/media", name, 1.0); }
  bool waitFor(const CaptionStore::ProjectPtr& p, Kind kind, int ms = 20000) {
    return TestSupport::waitUntil([&] { return p->phase().kind == kind; }, ms);
  }
  // Returns the newest document, so a name may be used only once per store; a second drop of the
  // same file would add nothing.
  CaptionStore::ProjectPtr add(CaptionStore& store, const QString& name) {
    store.addFiles({tone(name)});
    return store.projects().back();
  }

  Sandbox sandbox;
  Workspace workspace{sandbox};
};

TEST_F(CaptionStoreTranscriptionTest, TheModelIsTheWantedThenThePreferredThenTheBestInstalledThatSuits) {
  // Default options, whose language is "auto": the spoken language is detected, which rules out an
  // English-only model.
  const TranscriptionOptions automatic;
  const TranscriptionOptions english{QStringLiteral("en"), false};
  const TranscriptionOptions translated{QStringLiteral("en"), true};
  const struct {
    const char* name;
    QList<WhisperModel> installed;
    WhisperModel preferred;
    TranscriptionOptions options;
    std::optional<WhisperModel> expected;  // none: the document needs a model
  } rows[] = {
      {"preferred and installed", {WhisperModel::studio, WhisperModel::balanced}, WhisperModel::balanced, automatic,
       WhisperModel::balanced},
      {"preferred missing: the best installed", {WhisperModel::fast, WhisperModel::studio}, WhisperModel::balanced,
       automatic, WhisperModel::studio},
      {"English-only model for detected language", {WhisperModel::fastEnglish}, WhisperModel::balanced, automatic,
       std::nullopt},
      {"English-only model for English", {WhisperModel::fastEnglish}, WhisperModel::balanced, english,
       WhisperModel::fastEnglish},
      {"English-only model never translates", {WhisperModel::fastEnglish}, WhisperModel::fastEnglish, translated,
       std::nullopt},
      {"nothing installed", {}, WhisperModel::balanced, english, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has its own sandbox, so models installed for one row do not count as installed in
    // the next.
    Sandbox box;
    Workspace w(box);
    for (WhisperModel m : row.installed) w.install(m);
    w.models.setPreferred(row.preferred);
    auto store = w.store();
    // Options and preferred model are set before the file is added, because the choice is made
    // once the file has opened.
    store->setOptions(row.options);
    store->addFiles({MediaFixtures::sound(box.home(), "voice", 1.0)});
    const auto p = store->projects().back();
    // Takes either outcome, so a wrong choice fails in the checks below at once and not after a
    // timeout.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return p->phase().kind == Kind::ready || p->phase().kind == Kind::needsModel; }));
    if (!row.expected) {
      EXPECT_EQ(p->phase().text(), QStringLiteral("Needs a speech model"));
      EXPECT_TRUE(w.recogniser->calls().isEmpty());
      continue;
    }
    ASSERT_EQ(w.recogniser->calls().size(), 1);
    EXPECT_EQ(w.recogniser->calls()[0].model, *row.expected);
    // The path belongs to the model that was chosen, not to the preferred one: with balanced
    // preferred but only fast and studio installed, it is studio's file.
    EXPECT_EQ(w.recogniser->calls()[0].modelFile, w.models.installedPath(*row.expected));
    EXPECT_EQ(w.recogniser->calls()[0].options, row.options);
    EXPECT_EQ(p->draft().model, *row.expected);
  }
}

TEST_F(CaptionStoreTranscriptionTest, OneDocumentIsTranscribedAtATime) {
  workspace.install(WhisperModel::balanced);
  workspace.recogniser->hold();
  auto store = workspace.store();
  store->addFiles({tone("a"), tone("b")});
  const auto& documents = store->projects();
  // The two files open side by side, so either may be queued first. Sorting makes the comparison
  // independent of that; the expected lists must therefore follow the order of the enum.
  auto phases = [&] {
    QList<Kind> kinds{documents[0]->phase().kind, documents[1]->phase().kind};
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  };
  ASSERT_TRUE(TestSupport::waitUntil([&] { return phases() == QList<Kind>{Kind::queued, Kind::transcribing}; }));
  // Gives the second document time to start wrongly while the first is held.
  TestSupport::waitUntil([] { return false; }, 200);
  EXPECT_EQ(phases(), (QList<Kind>{Kind::queued, Kind::transcribing}));
  EXPECT_EQ(workspace.recogniser->running(), 1);
  EXPECT_EQ(store->waitingCount(), 1);
  const auto running = documents[0]->phase().kind == Kind::transcribing ? documents[0] : documents[1];
  EXPECT_EQ(store->transcribingID(), running->id());
  workspace.recogniser->release();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return phases() == QList<Kind>{Kind::ready, Kind::ready}; }));
  EXPECT_EQ(workspace.recogniser->calls().size(), 2);
}

TEST_F(CaptionStoreTranscriptionTest, WithoutASuitableModelDocumentsWaitUntilOneInstalls) {
  auto store = workspace.store();
  const auto a = add(*store, "a");
  const auto b = add(*store, "b");
  ASSERT_TRUE(waitFor(a, Kind::needsModel));
  ASSERT_TRUE(waitFor(b, Kind::needsModel));
  // Documents without a model are not in the queue and do not count as waiting.
  EXPECT_EQ(store->waitingCount(), 0);

  // Held before the model arrives, so the first document cannot finish and let the second one
  // start early.
  workspace.recogniser->hold();
  workspace.install(WhisperModel::fast);
  // The store is told explicitly here. It must restart the waiting documents within this call, in
  // the order they were added, as the phases are read with no wait after it.
  store->modelInstalled();
  EXPECT_EQ(a->phase().kind, Kind::extracting);
  EXPECT_EQ(b->phase().kind, Kind::queued);
  workspace.recogniser->release();
  ASSERT_TRUE(waitFor(b, Kind::ready));
}

TEST_F(CaptionStoreTranscriptionTest, CancellingInEachPhaseStopsTheWorkAndStartsTheNext) {
  StoreFixtures::LoggedHelpers helpers;
  workspace.install(WhisperModel::balanced);
  // A model that cannot be had: its download fails at once, on this computer.
  workspace.models.setDownloadPrefix(QStringLiteral("http://127.0.0.1:9"));
  const struct {
    const char* name;
    Kind during;
    // True for rows that start from a finished transcript. Cancelling then returns the document to
    // ready with its old words, while a first run ends as canceled with none.
    bool retranscribe;
    Kind after;
  } rows[] = {
      {"opening", Kind::preparing, false, Kind::canceled},
      {"extracting", Kind::extracting, false, Kind::canceled},
      {"transcribing", Kind::transcribing, false, Kind::canceled},
      {"finishing", Kind::finishing, false, Kind::canceled},
      {"waiting for a model", Kind::needsModel, true, Kind::ready},
      {"transcribing again", Kind::transcribing, true, Kind::ready},
      {"finishing again", Kind::finishing, true, Kind::ready},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto store = workspace.store();
    std::optional<QStringList> before;
    CaptionStore::ProjectPtr p;
    if (row.retranscribe) {
      p = add(*store, QStringLiteral("again"));
      ASSERT_TRUE(waitFor(p, Kind::ready));
      before = texts(*p);
      // The repeated run would give this word. If it shows up later, a cancelled run has stored
      // its result.
      workspace.recogniser->words = {QStringLiteral("Replaced")};
    }
    // Only the helper of the wanted phase is slowed, and only after the first transcription of a
    // repeating row, which therefore runs at full speed.
    helpers.slow("probe", row.during == Kind::preparing ? 1.0 : 0);
    helpers.slow("extract", row.during == Kind::extracting ? 1.5 : 0);
    helpers.slow("detect", row.during == Kind::finishing ? 1.5 : 0);
    if (row.during == Kind::transcribing) workspace.recogniser->hold();
    // The row that waits for a model asks for fastEnglish, which is not installed, so the store
    // has to fetch it. The other repeating rows name no model.
    if (row.retranscribe)
      store->transcribe(*p, std::nullopt,
                        row.during == Kind::needsModel ? std::optional(WhisperModel::fastEnglish) : std::nullopt);
    else
      p = add(*store, QString::fromLatin1(row.name));
    ASSERT_TRUE(waitFor(p, row.during)) << p->phase().text().toStdString();
    // The document to be cancelled is already past this point or inside its slowed probe; the next
    // one should open quickly.
    helpers.slow("probe", 0);
    const auto next = add(*store, QStringLiteral("next"));
    store->cancelTranscription(*p);
    EXPECT_EQ(p->phase().kind, row.after);
    // The wish for a model ends with the cancel, so a later install cannot start this document by
    // itself.
    EXPECT_EQ(store->waitingModel(*p), std::nullopt);
    // Also reached in rows that never held the recogniser. The next document needs it free in
    // order to finish.
    workspace.recogniser->release();
    ASSERT_TRUE(waitFor(next, Kind::ready)) << next->phase().text().toStdString();
    if (row.during == Kind::preparing) {
      // The opening still ends, so the file can be transcribed later, but queues nothing.
      ASSERT_TRUE(TestSupport::waitUntil([&] { return p->media().has_value(); }));
    }
    // Time for a late result to arrive, after which phase and words are checked once more.
    TestSupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(p->phase().kind, row.after) << "late result of a cancelled run";
    if (before)
      EXPECT_EQ(texts(*p), *before);
    else
      EXPECT_TRUE(p->draft().words.isEmpty());
    // The recogniser is shared by all rows, so its words are put back for the next one.
    workspace.recogniser->words = {QStringLiteral("Hello"), QStringLiteral("there.")};
  }
  // Cancelling a finished document changes nothing.
  auto store = workspace.store();
  const auto done = add(*store, "done");
  ASSERT_TRUE(waitFor(done, Kind::ready));
  store->cancelTranscription(*done);
  EXPECT_EQ(done->phase().kind, Kind::ready);
}

TEST_F(CaptionStoreTranscriptionTest, TranscribingAgainIsOneUndoStepThatKeepsTheDocumentsOwnChoices) {
  workspace.install(WhisperModel::balanced);
  workspace.install(WhisperModel::studio);
  auto store = workspace.store();
  QUndoStack undo;
  const auto p = add(*store, "talk");
  // Attached before the first transcription ends, so the count of 0 below is that of a history
  // which the store has had in hand.
  p->setUndoStack(&undo);
  ASSERT_TRUE(waitFor(p, Kind::ready));
  EXPECT_EQ(undo.count(), 0) << "the first transcription clears the history";
  // Two different fields: language is what the recogniser reported, options.language what was
  // asked for.
  EXPECT_EQ(p->draft().language, QStringLiteral("en"));
  EXPECT_EQ(p->draft().options.language, QStringLiteral("auto"));

  p->rename(QStringLiteral("My talk"));
  p->edit(QStringLiteral("Change Size"), std::nullopt, [](CaptionDraft& d) { d.style.fontSize = 90; });
  p->edit(QStringLiteral("Remove Filler Words"), std::nullopt,
          [](CaptionDraft& d) { d.removed = {TimeRange{0.1, 0.2}}; });
  const QStringList first = texts(*p);
  const int steps = undo.count();

  workspace.recogniser->words = {QStringLiteral("Hallo"), QStringLiteral("Welt.")};
  workspace.recogniser->language = QStringLiteral("de");
  store->transcribe(*p, TranscriptionOptions{QStringLiteral("de"), false}, WhisperModel::studio);
  // The document is already ready, so waiting for ready alone would succeed before the new run had
  // begun.
  ASSERT_TRUE(waitFor(p, Kind::extracting, 2000));
  ASSERT_TRUE(waitFor(p, Kind::ready));
  EXPECT_EQ(texts(*p), (QStringList{"Hallo", "Welt."}));
  EXPECT_EQ(p->draft().model, WhisperModel::studio);
  // Choices made for one document also become the ones for later documents.
  EXPECT_EQ(workspace.models.preferred(), WhisperModel::studio);
  EXPECT_EQ(store->options().language, QStringLiteral("de"));
  // Removed ranges go with the old transcript, while name and style belong to the document and
  // stay.
  EXPECT_TRUE(p->draft().removed.isEmpty());
  EXPECT_EQ(p->draft().name, QStringLiteral("My talk"));
  EXPECT_EQ(p->draft().style.fontSize, 90);
  // The language change is a step of its own below the transcription. A single undo therefore
  // brings back the old words and leaves the new language setting.
  ASSERT_EQ(undo.count(), steps + 2);
  EXPECT_EQ(undo.text(undo.count() - 1), QStringLiteral("Transcribe"));
  EXPECT_EQ(undo.text(undo.count() - 2), QStringLiteral("Change Language"));

  undo.undo();
  EXPECT_EQ(texts(*p), first);
  while (undo.canUndo()) undo.undo();
  EXPECT_EQ(texts(*p), first) << "undo went past the first transcription";
  EXPECT_TRUE(p->draft().transcribed);
}

TEST_F(CaptionStoreTranscriptionTest, TranscribingAgainIsIgnoredWhileBusyOrWithoutMedia) {
  workspace.install(WhisperModel::balanced);
  StoreFixtures::LoggedHelpers helpers;
  helpers.slow("probe", 0.6);
  auto store = workspace.store();
  const auto p = add(*store, "talk");
  // Comes while the file is still opening. The whole request is dropped, including its language,
  // and does not wait for the opening to end.
  store->transcribe(*p, TranscriptionOptions{QStringLiteral("fr"), false}, std::nullopt);
  EXPECT_EQ(p->phase().kind, Kind::preparing);
  EXPECT_EQ(store->options().language, QStringLiteral("auto"));
  helpers.slow("probe", 0);
  workspace.recogniser->hold();
  ASSERT_TRUE(waitFor(p, Kind::transcribing));
  // Studio is not installed, yet the busy document neither changes phase nor begins to wait for
  // it.
  store->transcribe(*p, TranscriptionOptions{QStringLiteral("fr"), false}, WhisperModel::studio);
  EXPECT_EQ(p->phase().kind, Kind::transcribing);
  EXPECT_EQ(p->draft().options.language, QStringLiteral("auto"));
  workspace.recogniser->release();
  ASSERT_TRUE(waitFor(p, Kind::ready));
  EXPECT_EQ(workspace.recogniser->calls().size(), 1);
}

TEST_F(CaptionStoreTranscriptionTest, AMissingModelIsDownloadedAndThenUsed) {
  const QByteArray file(4096, 'm');
  LoopbackHttpServer server;
  // 4096 bytes in pieces of 512 make 8 pieces, so with 60 ms each the download takes about half a
  // second and the waiting phase can be observed.
  server.route("/ggml-large-v3-turbo-q5_0.bin", HttpReply{.body = file, .chunkBytes = 512, .chunkDelayMs = 60});
  workspace.models.setDownloadPrefix(server.url());
  // Size and SHA-256 of the small file replace the expected ones, without which the download would
  // not be accepted as this model.
  workspace.models.setExpected(
      WhisperModel::studio,
      {file.size(), QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex())});
  // Lets the first transcription run without any download, so the single request counted at the
  // end belongs to studio.
  workspace.install(WhisperModel::fast);
  auto store = workspace.store();
  const auto p = add(*store, "talk");
  ASSERT_TRUE(waitFor(p, Kind::ready));

  store->transcribe(*p, std::nullopt, WhisperModel::studio);
  EXPECT_EQ(p->phase().kind, Kind::needsModel);
  EXPECT_EQ(store->waitingModel(*p), WhisperModel::studio);
  // Nobody calls modelInstalled here: the store follows the download itself and starts the
  // document when it ends.
  ASSERT_TRUE(waitFor(p, Kind::ready));
  EXPECT_EQ(store->waitingModel(*p), std::nullopt);
  ASSERT_EQ(workspace.recogniser->calls().size(), 2);
  EXPECT_EQ(workspace.recogniser->calls()[1].model, WhisperModel::studio);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(CaptionStoreTranscriptionTest, FailuresShowTheirSentenceAndTheQueueMovesOn) {
  StoreFixtures::LoggedHelpers helpers;
  workspace.install(WhisperModel::balanced);
  const struct {
    const char* name;
    std::function<void()> arrange;
    QString text;
  } rows[] = {
      {"the recogniser",
       [&] { workspace.recogniser->failures = {QStringLiteral("Tessik couldn't read the transcript. Try again.")}; },
       QStringLiteral("Tessik couldn't read the transcript. Try again.")},
      {"pause detection", [&] { helpers.failOnce("detect"); }, QStringLiteral("Tessik couldn't check this file for pauses.")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto store = workspace.store();
    row.arrange();
    // The failing run is held until the good document is queued behind it, so the failure happens
    // with somebody waiting.
    workspace.recogniser->hold();
    const auto bad = add(*store, "bad");
    ASSERT_TRUE(waitFor(bad, Kind::transcribing));
    const auto good = add(*store, "good");
    ASSERT_TRUE(waitFor(good, Kind::queued));
    workspace.recogniser->release();
    ASSERT_TRUE(waitFor(bad, Kind::failed));
    EXPECT_EQ(bad->phase().text(), row.text);
    // A failure in pause detection comes after the words were recognised, and still none of them
    // are kept.
    EXPECT_TRUE(bad->draft().words.isEmpty());
    ASSERT_TRUE(waitFor(good, Kind::ready));
  }
  {
    SCOPED_TRACE("ffmpeg missing");
    // Has to exist before the store begins to work, so that the lookup of the helper fails.
    HelperFolder noFfmpeg(false, true);
    auto store = workspace.store();
    const auto p = add(*store, "nothing");
    ASSERT_TRUE(waitFor(p, Kind::failed));
    EXPECT_EQ(p->phase().text(), QStringLiteral("Tessik is missing a file it needs. Reinstall the app."));
  }
}

TEST_F(CaptionStoreTranscriptionTest, PausesOfARunAreDroppedWhenTheSettingsChangedMeanwhile) {
  StoreFixtures::LoggedHelpers helpers;
  workspace.install(WhisperModel::balanced);
  workspace.recogniser->hold();
  auto store = workspace.store();
  const auto p = add(*store, "talk");
  ASSERT_TRUE(waitFor(p, Kind::transcribing));
  // Changed in the middle of the run, whose own detection still uses the settings it started with.
  store->updateSilence(*p, [](SilenceSettings& s) { s.threshold = -40; });
  workspace.recogniser->release();
  ASSERT_TRUE(waitFor(p, Kind::ready));
  // Ready may come before the detection with the new settings has ended, so both conditions are
  // awaited.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p->draft().silencesFor.has_value() && !p->detectingPauses(); }));
  // The run detected with -35 dB; only a detection with -40 dB may be stored.
  EXPECT_EQ(p->draft().silencesFor->threshold, -40);
  EXPECT_GE(helpers.count(QStringLiteral("noise=-40.0dB")), 1);
}

TEST_F(CaptionStoreTranscriptionTest, ARestartedRunWaitsForTheCancelledOneToLetGoOfItsFiles) {
  StoreFixtures::LoggedHelpers helpers;
  workspace.install(WhisperModel::balanced);
  auto& recogniser = *workspace.recogniser;
  // The cancelled run goes on until release, as a process would that is slow to stop.
  recogniser.ignoresStop = true;
  // Writes into the same log as the helpers, which puts its exit in order with the extractions.
  recogniser.onExit = [&helpers] { helpers.note(QStringLiteral("recogniser exit")); };
  recogniser.hold();
  auto store = workspace.store();
  const auto p = add(*store, "talk");
  ASSERT_TRUE(waitFor(p, Kind::transcribing));
  store->cancelTranscription(*p);
  store->transcribe(*p);
  // The restarted run shows its phase at once, although it may not touch the files yet.
  EXPECT_EQ(p->phase().kind, Kind::extracting);
  // Time for an extraction that starts too early to appear in the log.
  TestSupport::waitUntil([] { return false; }, 500);
  recogniser.release();
  ASSERT_TRUE(waitFor(p, Kind::ready));

  QStringList order;
  for (const QString& line : helpers.runs())
    if (line.contains(QStringLiteral("-ar 16000")) || line == QStringLiteral("recogniser exit")) order << line.left(16);
  // Extraction, exit, extraction, exit. Had the new run not waited, the second entry would be
  // another extraction.
  ASSERT_EQ(order.size(), 4);
  EXPECT_EQ(order[1], QStringLiteral("recogniser exit")) << "the new run extracted while the old one still ran";
}

}  // namespace
