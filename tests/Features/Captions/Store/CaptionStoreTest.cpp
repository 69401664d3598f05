/*
 * Drives a CaptionStore through its public calls with small generated media files and checks
 * documents, selection, phases, drafts on disk and persisted choices. A test takes a store from
 * the shared Workspace, drops files with addFiles and then waits on document phases, because
 * opening and transcribing finish later than the call that starts them. Checks made directly after
 * a call, with no wait between, pin down what the store does synchronously. Models, stored drafts
 * and defaults have to be in place before the step that reads them. Slowed helpers and a held
 * recogniser keep a document in one phase long enough to act on it.
 */
#include "Features/Captions/Store/CaptionStore.h"

#include "Core/Background.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/SignalCounter.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"
#include "Support/WhisperFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

using Kind = CaptionPhase::Kind;
using StoreFixtures::Workspace;

// True as soon as no document is in the preparing phase, whether it went on to ready, failed,
// needsModel or the queue. An empty store counts as settled, so rows whose files are all skipped
// do not wait.
bool settledFromOpening(const CaptionStore& store) {
  for (const auto& p : store.projects())
    if (p->phase().kind == Kind::preparing) return false;
  return true;
}

// Every test gets its own folder, Workspace and media files, so nothing carries over between
// tests. Within one test the Workspace is shared by all stores made from it, which is how a later
// store sees what an earlier one wrote.
class CaptionStoreTest : public ::testing::Test {
protected:
  QString media() const { return sandbox.home() + QStringLiteral("/media"); }
  QString clip(const char* name) { return MediaFixtures::video(media(), name, {.seconds = 1.0}); }
  QString tone(const char* name) { return MediaFixtures::sound(media(), name, 1.0); }

  // Waits for exactly this kind. A document that ends in another phase, such as failed, uses up
  // the whole timeout and gives false, so callers print the phase text to show where it stopped.
  bool waitFor(const CaptionStore::ProjectPtr& p, Kind kind, int ms = 20000) {
    return TestSupport::waitUntil([&] { return p->phase().kind == kind; }, ms);
  }

  // A document opened and transcribed by the stand-in recogniser.
  CaptionStore::ProjectPtr transcribed(CaptionStore& store, const QString& file) {
    // The file must be new to the store and acceptable to it. A known or skipped file appends
    // nothing, and back() would then return some other document. The check below is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    store.addFiles({file});
    auto p = store.projects().back();
    EXPECT_TRUE(waitFor(p, Kind::ready)) << p->phase().text().toStdString();
    return p;
  }

  // Declared before the workspace, which is built from it. Members are destroyed in reverse order,
  // so the folder outlives the workspace.
  Sandbox sandbox;
  Workspace workspace{sandbox};
};

TEST_F(CaptionStoreTest, AddingFilesKeepsOneDocumentPerFileAndSelectsAsDropped) {
  const QString a = clip("a");
  const QString b = tone("b");
  const QString c = MediaFixtures::sound(media(), "c", 1.0, false, "mp3");
  const QString picture = sandbox.write("media/p.png", "png");
  const QString notes = sandbox.write("media/notes.txt", "text");
  const QString gone = media() + QStringLiteral("/gone.mp4");
  // Names the same file as a through "." and "sub/..". The sub folder is created below, so the
  // path also resolves on disk and the store has to recognise a known file by more than its
  // spelling.
  const QString aSpelledOtherwise = media() + QStringLiteral("/./sub/../a.mp4");
  QDir().mkpath(media() + QStringLiteral("/sub"));

  const struct {
    const char* name;
    QList<QStringList> drops;
    // Rows with a single drop must use -1, since the selection is made before the last drop and
    // the store would still be empty then.
    int selectFirst;  // index of a document selected before the last drop, or -1
    QStringList documents;
    int selected;  // index into documents, -1 for none
  } rows[] = {
      {"one file", {{a}}, -1, {a}, 0},
      {"several files with no selection select the first", {{b, a, c}}, -1, {b, a, c}, 0},
      {"several files keep the selection", {{a}, {b, c}}, 0, {a, b, c}, 0},
      {"a duplicate in one list", {{a, b, a}}, -1, {a, b}, 0},
      {"a known file dropped alone is selected", {{a, b}, {aSpelledOtherwise}}, 1, {a, b}, 0},
      {"a known file among others keeps the selection", {{a, b}, {aSpelledOtherwise, c}}, 1, {a, b, c}, 1},
      {"images, other kinds and missing files", {{picture, notes, gone}}, -1, {}, -1},
      {"skipped files change no selection", {{a, b}, {picture}}, 1, {a, b}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto store = workspace.store();
    for (qsizetype i = 0; i < row.drops.size(); ++i) {
      // Selecting just before the last drop separates its effect from that of the earlier ones.
      // With {a, b}, then b selected, then a and c dropped, the documents are a, b, c and the
      // selection stays at index 1; dropping a alone moves it to index 0.
      if (i + 1 == row.drops.size() && row.selectFirst >= 0) store->select(store->projects()[row.selectFirst]->id());
      store->addFiles(row.drops[i]);
    }
    // Comparing the lists whole checks the order as well: documents stand in the order of the
    // drop, not by name, so {b, a, c} stays b, a, c.
    QStringList urls;
    for (const auto& p : store->projects()) urls << p->url();
    EXPECT_EQ(urls, row.documents);
    if (row.selected < 0)
      EXPECT_EQ(store->selectedID(), std::nullopt);
    else
      EXPECT_EQ(store->selectedID(), store->projects()[row.selected]->id());
    // No document of this row is still opening when its store goes out of scope and the next row
    // drops the same files again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settledFromOpening(*store); }));
  }
}

// The selection goes to the next document that stays open, or to the one before if none follows.
// Of three documents, closing index 1 while it is selected selects 2; closing 1 and 2 while 2 is
// selected selects 0.
TEST_F(CaptionStoreTest, ClosingDocumentsMovesTheSelectionAndDeletesTheirCaches) {
  const QStringList files{clip("a"), tone("b"), tone("c")};
  const struct {
    const char* name;
    // This index and those in closing and expected count in the list as it was before anything
    // closed.
    int selected;
    QList<int> closing;
    int expected;  // -1 for none
  } rows[] = {
      {"the selected middle document", 1, {1}, 2},
      {"the selected last two", 2, {1, 2}, 0},
      {"all", 0, {2, 0, 1}, -1},
      {"another than the selected", 2, {0}, 2},
      {"an unknown id changes nothing", 1, {}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto store = workspace.store();
    store->addFiles(files);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settledFromOpening(*store); }));
    // A copy, not a reference. The shared pointers keep closed documents alive, and the indexes
    // stay valid after remove has shortened the store's own list.
    const auto documents = store->projects();
    store->select(documents[row.selected]->id());
    // An id that no document has leads every list, so each row also shows that unknown ids are
    // skipped without stopping the rest. In the last row it is the only one.
    QList<QUuid> ids{QUuid::createUuid()};
    for (int i : row.closing) ids << documents[i]->id();
    SignalCounter changes(store.get(), &CaptionStore::projectsChanged);
    store->remove(ids);
    EXPECT_EQ(store->projects().size(), documents.size() - row.closing.size());
    // One call gives one signal however many documents it closes, and none when it closes nothing.
    EXPECT_EQ(changes.count(), row.closing.isEmpty() ? 0 : 1);
    EXPECT_EQ(store->selectedID(), row.expected < 0 ? std::nullopt : std::optional(documents[row.expected]->id()));
    for (int i : row.closing) {
      // The folder follows from the id alone, so it can still be looked up after the document has
      // left the store. It may disappear a little after remove returns, hence the wait.
      const QString cache = CaptionMediaLoader::cacheDirectory(documents[i]->id());
      EXPECT_TRUE(TestSupport::waitUntil([&] { return !QFileInfo::exists(cache); }));
    }
  }
}

TEST_F(CaptionStoreTest, AtMostTwoFilesOpenAtOnceInTheOrderTheyCame) {
  StoreFixtures::LoggedHelpers helpers;
  // The delay makes neighbouring probes overlap, without which the count of open files could stay
  // at one even with two slots.
  helpers.slow("probe", 0.3);
  QStringList files;
  for (const char* name : {"one", "two", "three", "four", "five"}) files << tone(name);
  auto store = workspace.store();
  store->addFiles(files);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settledFromOpening(*store); }, 30000));

  // Replays the helper log: a start adds one, an end takes one away, and most keeps the highest
  // count reached.
  int open = 0, most = 0;
  QStringList started;
  for (const QString& line : helpers.runs()) {
    if (line.startsWith(QStringLiteral("ffprobe start "))) {
      most = std::max(most, ++open);
      // The prefix "ffprobe start " is 14 characters long; what follows names the file.
      const QString file = line.mid(14);
      // A file may be probed more than once, and only its first probe tells when it came to its
      // turn.
      if (!started.contains(file)) started << file;
    } else if (line.startsWith(QStringLiteral("ffprobe end "))) {
      --open;
    }
  }
  // Equality rather than a bound: more than two would break the limit, and one would mean that the
  // files open in single file.
  EXPECT_EQ(most, 2);
  // First come, first served: with two slots a file never starts before one
  // that was dropped two or more places ahead of it.
  ASSERT_EQ(started.size(), files.size());
  // Five files give six pairs, from (0, 2) to (2, 4). Neighbours such as 0 and 1 are left out,
  // because they can hold the two slots together and log their starts in either order.
  for (qsizetype i = 0; i < files.size(); ++i)
    for (qsizetype j = i + 2; j < files.size(); ++j)
      EXPECT_LT(started.indexOf(files[i]), started.indexOf(files[j])) << i << " " << j;
}

TEST_F(CaptionStoreTest, ManyDroppedFilesWaitForAnOpeningSlotWithoutHoldingWorkers) {
  StoreFixtures::LoggedHelpers helpers;
  helpers.slow("probe", 1.0);
  const QString first = tone("many-0");
  QStringList files{first};
  // Copies of one tone give 80 distinct paths without running the generator for each of them.
  for (int i = 1; i < 80; ++i) {
    files << media() + QStringLiteral("/many-%1.wav").arg(i);
    ASSERT_TRUE(QFile::copy(first, files.last()));
  }
  auto store = workspace.store();
  store->addFiles(files);
  // Other background work still runs at once while the files wait in line.
  bool ran = false;
  QObject receiver;
  // An empty job on the same background pool. Its callback can only run soon if the files in line
  // do not occupy the workers.
  Background::run(&receiver, [](std::stop_token) {}, [&](auto) { ran = true; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ran; }, 3000));
  EXPECT_LE(Background::pool().activeThreadCount(), 4);
  int preparing = 0;
  for (const auto& p : store->projects()) preparing += p->phase().kind == Kind::preparing;
  // Proves that the job ran while the line was still long. If the files had already opened, the
  // two checks above would say nothing about waiting.
  EXPECT_GE(preparing, 70);
  // Without the delay the rest of the line gets through within the wait below.
  helpers.slow("probe", 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return settledFromOpening(*store); }, 60000));
}

TEST_F(CaptionStoreTest, ADocumentClosedWhileItsProxyIsMadeLeavesNoCacheFolder) {
  StoreFixtures::LoggedHelpers helpers;
  helpers.slow("proxy", 1.0);
  // A bare H.264 stream under a video name: it plays only through a proxy.
  const QString raw = media() + QStringLiteral("/raw.mp4");
  QDir().mkpath(media());
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v",
                                     "libx264", "-preset", "ultrafast", "-f", "h264", raw}));
  auto store = workspace.store();
  store->addFiles({raw});
  const auto p = store->projects()[0];
  const QString cache = CaptionMediaLoader::cacheDirectory(p->id());
  // The proxy helper must have been started before the document closes; an earlier remove would
  // only test closing during the probe.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return helpers.count(QStringLiteral("preview.")) > 0; }));
  store->remove({p->id()});
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !QFileInfo::exists(cache); }));
  // A condition that is never true makes this a plain pause that still goes through the waiting
  // helper. It is longer than the 1.0 given to the proxy, so output written late would have
  // brought the folder back by the next check.
  TestSupport::waitUntil([] { return false; }, 1500);
  EXPECT_FALSE(QFileInfo::exists(cache));
}

TEST_F(CaptionStoreTest, OpeningSetsThePhaseFromTheStoredDraftAndTheSound) {
  workspace.install(WhisperModel::balanced);
  // A file whose stored draft holds a transcript opens ready and is not transcribed again.
  const QString known = clip("known");
  // Both drafts go to disk before any store opens their files, under the key that DraftStore
  // derives from the file. The store can only find them through that key.
  CaptionDraft stored = CaptionDraft::fresh(workspace.presets.lastStyle(), {});
  stored.words = {CaptionWord{QUuid::createUuid(), QStringLiteral("Stored"), 0.1, 0.5}};
  stored.transcribed = true;
  DraftStore::save(stored, DraftStore::key(known));
  // A stored draft without a transcript is not adopted.
  const QString untranscribed = tone("untranscribed");
  CaptionDraft empty = CaptionDraft::fresh(workspace.presets.lastStyle(), {});
  empty.name = QStringLiteral("Never used");
  DraftStore::save(empty, DraftStore::key(untranscribed));

  const struct {
    const char* name;
    QString file;
    Kind phase;
    QString text;
    // Whether a thumbnail is expected. It does not follow from the phase: the silent video fails
    // and still shows one, while a sound file is ready without.
    bool thumbnail;
  } rows[] = {
      {"video with sound", clip("talk"), Kind::ready, QStringLiteral("Ready"), true},
      {"sound only", tone("voice"), Kind::ready, QStringLiteral("Ready"), false},
      {"stored transcript", known, Kind::ready, QStringLiteral("Ready"), true},
      {"stored draft without transcript", untranscribed, Kind::ready, QStringLiteral("Ready"), false},
      {"no sound", MediaFixtures::video(media(), "mute", {.seconds = 1.0, .sound = false}), Kind::failed,
       QStringLiteral("This file has no sound to transcribe."), true},
      {"not a media file", sandbox.write("media/broken.mp4", QByteArray(2048, 'x')), Kind::failed,
       QStringLiteral("Tessik can't read this file."), false},
  };
  auto store = workspace.store();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    store->addFiles({row.file});
    const auto p = store->projects().back();
    // Read straight after addFiles: a new document starts out as preparing, even one that will
    // fail.
    EXPECT_EQ(p->phase().kind, Kind::preparing);
    ASSERT_TRUE(waitFor(p, row.phase)) << p->phase().text().toStdString();
    EXPECT_EQ(p->phase().text(), row.text);
    if (row.phase == Kind::ready) {
      EXPECT_TRUE(p->media().has_value());
    }
    // The condition holds when the thumbnail's presence matches the row. The wait is there because
    // a thumbnail may arrive after the phase has changed.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return p->thumbnail().isNull() != row.thumbnail; }, 5000));
  }
  // Each row appended one document, so documents and rows share their indexes: 2 is the stored
  // transcript, 3 the draft without one.
  EXPECT_EQ(store->projects()[2]->draft(), stored);
  EXPECT_NE(store->projects()[3]->draft().name, empty.name);
  // Transcribed: talk, voice and the untranscribed draft; never the stored transcript.
  EXPECT_EQ(workspace.recogniser->calls().size(), 3);
  // The first four rows; the two failed documents are left out.
  EXPECT_EQ(store->ready().size(), 4);
}

TEST_F(CaptionStoreTest, DraftsAreWrittenOnceAfterTheLastChangeOfABurst) {
  workspace.install(WhisperModel::balanced);
  auto store = workspace.store();
  const auto p = transcribed(*store, clip("talk"));
  const QString file = DraftStore::path(p->key());
  // The finished transcription causes a save of its own. It has to land first, or it could be
  // taken for one caused by the renames below.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(file); }, 2000));

  // From here on, the file existing again is the sign that a save took place.
  QFile::remove(file);
  // The renames come about 30 ms apart, so each one arrives before the delay of the previous one
  // has run out and starts it anew.
  for (int i = 0; i < 10; ++i) {
    p->rename(QStringLiteral("Take %1").arg(i));
    TestSupport::waitUntil([] { return false; }, 30);
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  // With the 30 ms from the last turn of the loop this makes about 330 ms since the last rename,
  // still short of 0.4 s.
  TestSupport::waitUntil([] { return false; }, 300);
  EXPECT_FALSE(QFileInfo::exists(file)) << "written before 0.4 s after the last change";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(file); }, 1000));
  EXPECT_EQ(DraftStore::read(p->key())->name, QStringLiteral("Take 9"));
}

TEST_F(CaptionStoreTest, DraftsWithoutATranscriptAreNeverWritten) {
  auto store = workspace.store();  // no model: the document waits for one
  store->addFiles({clip("talk")});
  const auto p = store->projects().back();
  ASSERT_TRUE(waitFor(p, Kind::needsModel));
  p->rename(QStringLiteral("Interview"));
  // Covers both ways to disk: the flush here, and the delayed save, for which the pause below is
  // longer than its 0.4 s.
  store->flushAll();
  TestSupport::waitUntil([] { return false; }, 600);
  EXPECT_FALSE(QFileInfo::exists(DraftStore::path(p->key())));
}

TEST_F(CaptionStoreTest, FlushWritesEveryTranscribedDraftAndCancelsPendingSaves) {
  workspace.install(WhisperModel::balanced);
  auto store = workspace.store();
  const auto a = transcribed(*store, clip("a"));
  const auto b = transcribed(*store, tone("b"));
  // Lets the saves that follow the two transcriptions finish, so that none of them recreates a
  // file removed below.
  TestSupport::waitUntil([] { return false; }, 500);
  QFile::remove(DraftStore::path(a->key()));
  QFile::remove(DraftStore::path(b->key()));

  a->rename(QStringLiteral("Pending"));
  store->flushAll();
  // Read without a wait, so flushAll must have written the file before it returned.
  EXPECT_EQ(DraftStore::read(a->key())->name, QStringLiteral("Pending"));
  EXPECT_TRUE(DraftStore::read(b->key()).has_value()) << "a draft with no pending save is written too";

  // The rename's own save was still pending when the flush ran. With the file gone again, a pause
  // longer than 0.4 s would reveal that save if it had survived.
  QFile::remove(DraftStore::path(a->key()));
  TestSupport::waitUntil([] { return false; }, 600);
  EXPECT_FALSE(QFileInfo::exists(DraftStore::path(a->key()))) << "the cancelled save wrote after all";

  // A change still waiting for its save when the store goes is not lost.
  b->rename(QStringLiteral("Last words"));
  // The destructor has to write at once, as no timer of the store is left to do it later. The
  // document itself lives on through b, so its key can still be read.
  store.reset();
  EXPECT_EQ(DraftStore::read(b->key())->name, QStringLiteral("Last words"));
}

// Opening a named pipe to read blocks until somebody writes to it, so the store has to turn it
// away by its file type and not by its name. The folder in the same drop is refused too.
TEST_F(CaptionStoreTest, APipeNamedLikeAClipIsNotAdded) {
  auto store = workspace.store();
  const QString pipe = sandbox.file("media/clip.mp4");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  store->addFiles({pipe, sandbox.file("media")});
  EXPECT_TRUE(store->projects().isEmpty());
}

TEST_F(CaptionStoreTest, ADraftThatCannotBeSavedIsReportedAndWrittenAtTheNextChange) {
  workspace.install(WhisperModel::balanced);
  auto store = workspace.store();
  const auto a = transcribed(*store, clip("a"));
  const auto b = transcribed(*store, tone("b"));
  // Leaves nothing unsaved and no error, so the counter below sees only what the blocked save
  // causes.
  store->flushAll();
  ASSERT_TRUE(store->saveError().isEmpty());
  SignalCounter reported(store.get(), &CaptionStore::saveErrorChanged);
  const QString blocked = DraftStore::path(a->key());
  // A folder where the draft file belongs: every save of it fails.
  ASSERT_TRUE(QFile::remove(blocked));
  ASSERT_TRUE(QDir().mkpath(blocked));

  a->rename(QStringLiteral("Kept"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->saveError().isEmpty(); }, 2000));
  EXPECT_TRUE(store->saveError().startsWith(QStringLiteral("Tessik couldn't save"))) << store->saveError().toStdString();
  EXPECT_EQ(reported.count(), 1);

  // The next change, even of another document, writes it.
  ASSERT_TRUE(QDir(blocked).removeRecursively());
  // Only b changes here. That "Kept" reaches the disk shows that the store remembered a as unsaved
  // and tried it again along with b.
  b->rename(QStringLiteral("Other"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store->saveError().isEmpty(); }, 2000));
  EXPECT_EQ(DraftStore::read(a->key())->name, QStringLiteral("Kept"));
  EXPECT_EQ(DraftStore::read(b->key())->name, QStringLiteral("Other"));
}

TEST_F(CaptionStoreTest, OnlyTheSelectedDocumentSetsTheLastStyle) {
  workspace.install(WhisperModel::balanced);
  auto store = workspace.store();
  const auto a = transcribed(*store, clip("a"));
  store->addFiles({tone("b")});
  const auto b = store->projects().back();
  // Set explicitly, so that the edits below hit one document that is selected and one that is not.
  store->select(a->id());
  const CaptionStyle before = workspace.presets.lastStyle();

  b->edit(QStringLiteral("Change Size"), std::nullopt, [](CaptionDraft& d) { d.style.fontSize = 111; });
  EXPECT_EQ(workspace.presets.lastStyle(), before);
  a->edit(QStringLiteral("Change Size"), std::nullopt, [](CaptionDraft& d) { d.style.fontSize = 123; });
  EXPECT_EQ(workspace.presets.lastStyle().fontSize, 123);

  // A new document takes its style from the last one used. This is read right after the drop,
  // before its opening or transcription could have changed the draft.
  store->addFiles({tone("c")});
  EXPECT_EQ(store->projects().back()->draft().style.fontSize, 123);
}

TEST_F(CaptionStoreTest, PersistedChoicesReadTheirDefaultsForBadDataAndWriteOnEveryAssignment) {
  const struct {
    const char* name;
    // An invalid QVariant stands for a key that is not set at all.
    QVariant choice;
    QVariant video;
    ExportChoice expectedChoice;
    VideoExportOptions expectedVideo;
  } rows[] = {
      {"missing", {}, {}, {}, {}},
      {"not JSON", QStringLiteral("{video"), QStringLiteral("[1,2"), {}, {}},
      {"a key missing", QStringLiteral(R"({"video":false,"formats":["vtt"]})"),
       QStringLiteral(R"({"container":"mov"})"), {}, {}},
      {"stored values", QStringLiteral(R"({"video":false,"overlay":true,"formats":["vtt","ass"]})"),
       QStringLiteral(R"({"container":"mov","codec":"hevc","quality":"size","megabytes":20,"cleanVoice":true})"),
       ExportChoice{false, true, {SubtitleFormat::vtt, SubtitleFormat::ass}},
       VideoExportOptions{VideoContainer::mov, VideoCodec::hevc, ExportQuality::size, 20, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    workspace.defaults.clear();
    if (row.choice.isValid()) workspace.defaults.setValue("captionExportChoice", row.choice);
    if (row.video.isValid()) workspace.defaults.setValue("captionVideoOptions", row.video);
    auto store = workspace.store();
    // Incomplete JSON is not merged with the defaults but dropped whole: the row with only "video"
    // and "formats" gives a plain ExportChoice, and its "video":false is lost with the rest.
    EXPECT_EQ(store->exportChoice(), row.expectedChoice);
    EXPECT_EQ(store->videoOptions(), row.expectedVideo);
    EXPECT_EQ(workspace.defaults.value("captionExportChoice"), row.choice) << "read values are not written back";
  }

  workspace.defaults.clear();
  workspace.defaults.setValue("captionLanguage", "de");
  workspace.defaults.setValue("captionTranslate", true);
  auto store = workspace.store();
  EXPECT_EQ(store->options(), (TranscriptionOptions{QStringLiteral("de"), true}));
  SignalCounter options(store.get(), &CaptionStore::optionsChanged);
  SignalCounter choices(store.get(), &CaptionStore::exportChoiceChanged);
  // Clears the settings behind the store's back while it keeps the values it has read. Assigning
  // those same values must then write them again, yet signal nothing, as they have not changed.
  workspace.defaults.clear();
  store->setOptions(store->options());
  store->setExportChoice(store->exportChoice());
  store->setVideoOptions(store->videoOptions());
  EXPECT_EQ(options.count() + choices.count(), 0);
  EXPECT_EQ(workspace.defaults.value("captionLanguage").toString(), QStringLiteral("de"));
  // Compared as parsed objects, so spacing and key order in the stored text do not matter.
  EXPECT_EQ(QJsonDocument::fromJson(workspace.defaults.value("captionExportChoice").toByteArray()).object(),
            toJson(ExportChoice{}));
  EXPECT_TRUE(workspace.defaults.contains("captionVideoOptions"));
  store->setExportChoice(ExportChoice{true, true, {}});
  EXPECT_EQ(choices.count(), 1);
  // A second store on the same defaults reads what the first one wrote. An empty list of formats
  // comes back empty and is not replaced by the default.
  EXPECT_EQ(workspace.store()->exportChoice(), (ExportChoice{true, true, {}}));
}

TEST_F(CaptionStoreTest, ClosingADocumentWhileItOpensOrTranscribesEndsItsWorkSilently) {
  StoreFixtures::LoggedHelpers helpers;
  workspace.install(WhisperModel::balanced);
  // Keeps the first document in transcribing until release, so the second has to queue behind it.
  workspace.recogniser->hold();
  auto store = workspace.store();
  store->addFiles({tone("first")});
  const auto first = store->projects()[0];
  ASSERT_TRUE(TestSupport::waitUntil([&] { return first->phase().kind == Kind::transcribing; }));
  store->addFiles({tone("second")});
  const auto second = store->projects()[1];
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return first->phase().kind == Kind::transcribing && second->phase().kind == Kind::queued;
  }));
  EXPECT_EQ(store->waitingCount(), 1);

  // Keeps the third document opening while it is closed, so one remove call hits both a running
  // transcription and a running probe.
  helpers.slow("probe", 1.0);
  store->addFiles({tone("third")});
  const auto third = store->projects()[2];
  store->remove({first->id(), third->id()});
  // The next queued document starts at once; the closed ones are never touched again.
  EXPECT_EQ(second->phase().kind, Kind::extracting);
  workspace.recogniser->release();
  ASSERT_TRUE(waitFor(second, Kind::ready));
  // Outlasts the slowed probe, so late results of both closed documents would have arrived by now.
  // Their phases stay frozen as they were at closing, which the pointers held here make visible.
  TestSupport::waitUntil([] { return false; }, 1500);
  EXPECT_EQ(first->phase().kind, Kind::transcribing);
  EXPECT_EQ(third->phase().kind, Kind::preparing);
  EXPECT_TRUE(first->draft().words.isEmpty());
}

// A generated clip of tone and silence goes from the drop to a saved draft
// through the real helpers and the stand-in whisper-cli; a second run restores it.
TEST_F(CaptionStoreTest, AClipGoesFromTheDropToASavedDraftThatTheNextRunRestores) {
  // Tone from 0.2 to 1.2 s and from 2.6 to 3.8 s leaves a pause of 1.4 s between them, which the
  // detector is expected to find further down.
  const QString sound = MediaFixtures::bursts(media(), "speech", 4.0, {{0.2, 1.2}, {2.6, 3.8}});
  const QString clipFile = media() + QStringLiteral("/Interview.mp4");
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4", "-i", sound,
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                     "-shortest", clipFile}));
  HelperFolder helpers;
  using WhisperFixtures::Segment;
  using WhisperFixtures::Token;
  const QString arguments = sandbox.home() + QStringLiteral("/whisper-arguments.txt");
  // The transcript has three tokens but gives two words: the full stop has no leading space and
  // joins " world", so the draft reads "Hello world."
  WhisperFixtures::install(
      helpers, {.json = WhisperFixtures::transcript(
                    {Segment{200, 3800, " Hello world.",
                             {Token{" Hello", 200, 1100, 0.9, 25}, Token{" world", 2600, 3600, 0.9, 265},
                              Token{".", 3600, 3700, 0.9, 365}}}},
                    "en"),
                .progress = {50, 100},
                .argumentsFile = arguments});
  workspace.install(WhisperModel::balanced);

  CaptionDraft saved;
  {
    auto store = workspace.storeWithWhisperCli();
    store->addFiles({clipFile});
    const auto p = store->projects().back();
    ASSERT_TRUE(waitFor(p, Kind::ready, 60000)) << p->phase().text().toStdString();
    // Ready alone is not enough here: the draft compared with the next run must already hold its
    // pauses and the settings they were found with.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !p->detectingPauses() && p->draft().silencesFor; }));
    QStringList words;
    for (const auto& w : p->draft().words) words << w.text;
    EXPECT_EQ(words.join(u' '), QStringLiteral("Hello world."));
    EXPECT_EQ(p->draft().model, WhisperModel::balanced);
    EXPECT_EQ(p->draft().silencesFor, p->draft().silence);
    // The pause between the bursts, found by the real detector.
    ASSERT_FALSE(p->draft().silences.isEmpty());
    // The bounds pick out the middle pause and pass over silence before the first burst or after
    // the second, such as 0 to 0.2 s.
    const auto gap = std::find_if(p->draft().silences.begin(), p->draft().silences.end(),
                                  [](const TimeRange& r) { return r.start > 1 && r.end < 3; });
    ASSERT_NE(gap, p->draft().silences.end());
    EXPECT_NEAR(gap->start, 1.2, 0.1);
    EXPECT_NEAR(gap->end, 2.6, 0.1);
    p->rename(QStringLiteral("The interview"));
    store->flushAll();
    saved = p->draft();
  }
  // Written when the recogniser was started. Once removed, it can only return if the second run
  // transcribes again.
  QFile::remove(arguments);

  // A new Workspace on the same sandbox acts as a restart of the app: memory is fresh, the files
  // on disk are the same.
  Workspace nextRun(sandbox);
  auto store = nextRun.storeWithWhisperCli();
  store->addFiles({clipFile});
  const auto p = store->projects().back();
  ASSERT_TRUE(waitFor(p, Kind::ready));
  EXPECT_EQ(p->draft(), saved);
  EXPECT_FALSE(QFileInfo::exists(arguments)) << "transcribed again";
}

}  // namespace
