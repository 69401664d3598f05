#include "Core/WhisperModels.h"

#include "Support/LoopbackHttpServer.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

using TestSupport::waitUntil;
using State = WhisperModels::State;
using Kind = WhisperModels::State::Kind;

void PrintTo(const State& state, std::ostream* os) {
  const char* names[] = {"downloading", "failed", "missing", "verifying", "installed"};
  *os << names[int(state.kind)];
  if (state.kind == Kind::downloading) *os << "(" << state.fraction << ")";
  if (state.kind == Kind::failed) *os << "(\"" << state.message.toStdString() << "\")";
}

namespace {

QByteArray bodyOf(WhisperModel model, int bytes = 50'000) {
  QByteArray data(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i) data[i] = char(int(model) * 7 + i % 251);
  return data;
}

QString sha256(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A gate that a worker waits at until the test opens it.
struct Gate {
  std::mutex lock;
  std::condition_variable cv;
  bool open = false;
  std::atomic<bool> reached{false};
  void pass() {
    reached = true;
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard guard(lock);
      open = true;
    }
    cv.notify_all();
  }
};

// The store over a temporary home, downloading small stand-in files from a
// loopback server; every model expects the size and digest of its own file.
class WhisperModelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (WhisperModel model : allWhisperModels)
      server.route(("/" + fileName(model)).toLatin1(), {.body = bodyOf(model), .chunkBytes = 10'000, .chunkDelayMs = 2});
  }

  std::unique_ptr<WhisperModels> makeStore(WhisperModels::Services services = {}) {
    auto store = std::make_unique<WhisperModels>(directory, &settings, std::move(services));
    store->setDownloadPrefix(server.url("/"));
    for (WhisperModel model : allWhisperModels)
      store->setExpected(model, {bodyOf(model).size(), sha256(bodyOf(model))});
    store->refresh();
    return store;
  }

  void install(WhisperModel model) {
    sandbox.write("Models/" + fileName(model), bodyOf(model));
  }

  bool settled(WhisperModels& store, WhisperModel model) {
    return waitUntil([&] {
      const Kind kind = store.state(model).kind;
      return kind != Kind::downloading && kind != Kind::verifying;
    });
  }

  QString part(WhisperModel model) const { return directory + "/" + fileName(model) + ".part"; }

  Sandbox sandbox;
  LoopbackHttpServer server;
  QSettings settings{sandbox.file("settings.ini"), QSettings::IniFormat};
  QString directory = sandbox.home() + "/Models";
};

}

TEST(WhisperModelCatalogTest, NamesRoundTripAndUnknownNamesGiveNoModel) {
  for (WhisperModel model : allWhisperModels) EXPECT_EQ(whisperModelFrom(toString(model)), model);
  for (const char* name : {"large", "", "Fast", "balanced "}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(whisperModelFrom(QString::fromLatin1(name)));
  }
  EXPECT_EQ(remoteUrl(WhisperModel::studio, "https://host/models/"),
            "https://host/models/ggml-large-v3-turbo-q5_0.bin");
}

TEST_F(WhisperModelsTest, PreferredComesFromSettingsElseBalanced) {
  struct Row {
    std::optional<QString> stored;
    WhisperModel preferred;
  } rows[] = {{std::nullopt, WhisperModel::balanced},
              {QString("studio"), WhisperModel::studio},
              {QString("fastEnglish"), WhisperModel::fastEnglish},
              {QString("large"), WhisperModel::balanced},
              {QString(""), WhisperModel::balanced}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored.value_or("(none)").toStdString());
    settings.clear();
    if (row.stored) settings.setValue("captionModel", *row.stored);
    auto store = makeStore();
    EXPECT_EQ(store->preferred(), row.preferred);
    // The initial value is not written back.
    EXPECT_EQ(settings.contains("captionModel"), row.stored.has_value());
  }
  auto store = makeStore();
  store->setPreferred(WhisperModel::fast);
  EXPECT_EQ(settings.value("captionModel").toString(), "fast");
  EXPECT_EQ(makeStore()->preferred(), WhisperModel::fast);
}

TEST_F(WhisperModelsTest, RefreshCountsOnlyFilesOfTheExactSize) {
  install(WhisperModel::fast);
  sandbox.write("Models/" + fileName(WhisperModel::balanced), bodyOf(WhisperModel::balanced).chopped(1));
  sandbox.write("Models/" + fileName(WhisperModel::studio), bodyOf(WhisperModel::studio) + "x");
  auto store = makeStore();
  EXPECT_EQ(store->state(WhisperModel::fast), State::installed());
  EXPECT_EQ(store->state(WhisperModel::fastEnglish), State::missing());
  EXPECT_EQ(store->state(WhisperModel::balanced), State::missing());
  EXPECT_EQ(store->state(WhisperModel::studio), State::missing());
  QFile::remove(store->installedPath(WhisperModel::fast));
  store->refresh();
  EXPECT_EQ(store->state(WhisperModel::fast), State::missing());
}

TEST_F(WhisperModelsTest, ModelForOptionsPrefersPreferredThenCatalogOrder) {
  using M = WhisperModel;
  const TranscriptionOptions english{"en", false}, automatic{"auto", false}, translated{"en", true};
  struct Row {
    const char* name;
    std::vector<M> installed;
    M preferred;
    TranscriptionOptions options;
    std::optional<M> chosen;
  } rows[] = {
      {"only english model, english", {M::fastEnglish}, M::balanced, english, M::fastEnglish},
      {"only english model, auto", {M::fastEnglish}, M::balanced, automatic, std::nullopt},
      {"only english model, translating", {M::fastEnglish}, M::balanced, translated, std::nullopt},
      {"preferred installed", {M::balanced, M::studio}, M::balanced, automatic, M::balanced},
      {"preferred missing", {M::studio, M::fast}, M::balanced, automatic, M::studio},
      {"fast before fastEnglish", {M::fast, M::fastEnglish}, M::studio, english, M::fast},
      {"preferred english-only, other language", {M::fastEnglish, M::fast}, M::fastEnglish,
       TranscriptionOptions{"de", false}, M::fast},
      {"nothing installed", {}, M::balanced, english, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QFile::remove(directory + "/" + fileName(M::fast));
    for (M model : allWhisperModels) QFile::remove(directory + "/" + fileName(model));
    for (M model : row.installed) install(model);
    auto store = makeStore();
    store->setPreferred(row.preferred);
    EXPECT_EQ(store->modelFor(row.options), row.chosen);
  }
}

TEST_F(WhisperModelsTest, DownloadVerifiesInstallsAndAdoptsFirstModel) {
  auto store = makeStore();
  int installs = 0;
  store->setOnInstall([&] { ++installs; });
  std::vector<double> fractions;
  QObject::connect(store.get(), &WhisperModels::stateChanged, [&](WhisperModel model) {
    if (store->state(model).kind == Kind::downloading) fractions.push_back(store->state(model).fraction);
  });
  store->download(WhisperModel::fast);
  EXPECT_EQ(store->state(WhisperModel::fast), State::downloading(0));
  ASSERT_TRUE(settled(*store, WhisperModel::fast));
  EXPECT_EQ(store->state(WhisperModel::fast), State::installed());
  EXPECT_EQ(installs, 1);
  QFile file(store->installedPath(WhisperModel::fast));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bodyOf(WhisperModel::fast));
  EXPECT_FALSE(QFile::exists(part(WhisperModel::fast)));
  ASSERT_GE(fractions.size(), 2u);
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  // The preferred balanced model was missing: the first install takes its place.
  EXPECT_EQ(store->preferred(), WhisperModel::fast);
  EXPECT_EQ(settings.value("captionModel").toString(), "fast");

  // A later install leaves an installed preferred model alone.
  store->download(WhisperModel::studio);
  ASSERT_TRUE(settled(*store, WhisperModel::studio));
  EXPECT_EQ(store->state(WhisperModel::studio), State::installed());
  EXPECT_EQ(store->preferred(), WhisperModel::fast);
  EXPECT_EQ(installs, 2);
}

TEST_F(WhisperModelsTest, BadDownloadsFailWithTheirSentenceAndLeaveNoFile) {
  const QByteArray good = bodyOf(WhisperModel::balanced);
  QByteArray flipped = good;
  flipped[100] = char(flipped[100] ^ 1);
  struct Row {
    const char* name;
    HttpReply reply;
    QString message;
  } rows[] = {
      {"one byte short", {.body = good.chopped(1)}, "The download was damaged. Try again."},
      {"wrong digest", {.body = flipped}, "The download was damaged. Try again."},
      {"not found", {.status = 404, .body = "no"}, "The model server responded with status 404. Try again later."},
      {"server error", {.status = 500, .body = "no"}, "The model server responded with status 500. Try again later."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server.route(("/" + fileName(WhisperModel::balanced)).toLatin1(), row.reply);
    auto store = makeStore();
    int installs = 0;
    store->setOnInstall([&] { ++installs; });
    store->download(WhisperModel::balanced);
    ASSERT_TRUE(settled(*store, WhisperModel::balanced));
    EXPECT_EQ(store->state(WhisperModel::balanced), State::failed(row.message));
    EXPECT_FALSE(QFile::exists(part(WhisperModel::balanced)));
    EXPECT_FALSE(QFile::exists(store->installedPath(WhisperModel::balanced)));
    EXPECT_EQ(installs, 0);
    // A failed model downloads again on request.
    server.route(("/" + fileName(WhisperModel::balanced)).toLatin1(), {.body = good});
    store->download(WhisperModel::balanced);
    ASSERT_TRUE(settled(*store, WhisperModel::balanced));
    EXPECT_EQ(store->state(WhisperModel::balanced), State::installed());
    QFile::remove(store->installedPath(WhisperModel::balanced));
  }
}

TEST_F(WhisperModelsTest, AVerifiedDownloadThatCannotTakeItsNameFailsAndLeavesNoPart) {
  auto store = makeStore();
  const QString taken = store->installedPath(WhisperModel::fast);
  ASSERT_TRUE(QDir().mkpath(taken + "/inside"));
  store->download(WhisperModel::fast);
  ASSERT_TRUE(settled(*store, WhisperModel::fast));
  const State state = store->state(WhisperModel::fast);
  EXPECT_EQ(state.kind, Kind::failed);
  EXPECT_TRUE(state.message.startsWith("Tessik couldn't save")) << state.message.toStdString();
  EXPECT_FALSE(QFile::exists(part(WhisperModel::fast)));
  EXPECT_TRUE(QFileInfo(taken + "/inside").isDir());
}

TEST_F(WhisperModelsTest, FreeSpaceMustCoverModelAndMargin) {
  const qint64 needed = bodyOf(WhisperModel::fast).size() + 50'000'000;
  struct Row {
    std::optional<qint64> free;
    bool starts;
  } rows[] = {{needed - 1, false}, {needed, true}, {std::nullopt, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.free.value_or(-1));
    QString askedFolder;
    WhisperModels::Services services;
    services.freeSpace = [&](const QString& folder) {
      askedFolder = folder;
      return row.free;
    };
    auto store = makeStore(services);
    const qsizetype before = server.requests().size();
    store->download(WhisperModel::fast);
    EXPECT_EQ(askedFolder, sandbox.home());
    if (!row.starts) {
      EXPECT_EQ(store->state(WhisperModel::fast),
                State::failed("There isn't enough free space on this computer for this model."));
      QThread::msleep(50);
      EXPECT_EQ(server.requests().size(), before);
      continue;
    }
    EXPECT_EQ(store->state(WhisperModel::fast).kind, Kind::downloading);
    ASSERT_TRUE(settled(*store, WhisperModel::fast));
    EXPECT_EQ(store->state(WhisperModel::fast), State::installed());
    store->remove(WhisperModel::fast);
  }
}

TEST_F(WhisperModelsTest, DownloadOfInstalledOrRunningModelStartsNothing) {
  install(WhisperModel::fast);
  server.route(("/" + fileName(WhisperModel::balanced)).toLatin1(),
               {.body = bodyOf(WhisperModel::balanced), .stallAfter = 10'000});
  auto store = makeStore();
  store->download(WhisperModel::fast);
  EXPECT_EQ(store->state(WhisperModel::fast), State::installed());
  store->download(WhisperModel::balanced);
  ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
  store->download(WhisperModel::balanced);
  QThread::msleep(100);
  EXPECT_EQ(server.requests().size(), 1);
  store->cancel(WhisperModel::balanced);
}

TEST_F(WhisperModelsTest, CancelAndRemoveLeaveMissingAndNoPartFile) {
  server.route(("/" + fileName(WhisperModel::balanced)).toLatin1(),
               {.body = bodyOf(WhisperModel::balanced), .stallAfter = 20'000});
  enum class When { cancelAtOnce, cancelDuringTransfer, removeDuringTransfer };
  for (When when : {When::cancelAtOnce, When::cancelDuringTransfer, When::removeDuringTransfer}) {
    SCOPED_TRACE(int(when));
    auto store = makeStore();
    int installs = 0;
    store->setOnInstall([&] { ++installs; });
    store->download(WhisperModel::balanced);
    if (when != When::cancelAtOnce) {
      ASSERT_TRUE(waitUntil([&] { return store->state(WhisperModel::balanced).fraction > 0; }));
      ASSERT_TRUE(QFile::exists(part(WhisperModel::balanced)));
    }
    if (when == When::removeDuringTransfer) store->remove(WhisperModel::balanced);
    else store->cancel(WhisperModel::balanced);
    EXPECT_EQ(store->state(WhisperModel::balanced), State::missing());
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(part(WhisperModel::balanced)); }));
    EXPECT_EQ(store->state(WhisperModel::balanced), State::missing());
    EXPECT_EQ(installs, 0);
  }
}

// A remove at any moment around the move into place: afterwards the file is
// on disk exactly when the state says installed.
TEST_F(WhisperModelsTest, RemoveWhileTheDownloadIsPutInPlaceLeavesFileAndStateAgreeing) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    auto gate = std::make_shared<Gate>();
    WhisperModels::Services services;
    services.digest = [gate](const QString& file) {
      gate->pass();
      return WhisperModels::digest(file);
    };
    auto store = makeStore(services);
    store->download(WhisperModel::fast);
    ASSERT_TRUE(waitUntil([&] { return gate->reached.load(); }))
        << "state " << int(store->state(WhisperModel::fast).kind) << ": "
        << store->state(WhisperModel::fast).message.toStdString();
    gate->release();
    // The remove lands somewhere around the end of the digest and the move into place.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::microseconds((round % 6) * 60);
         std::chrono::steady_clock::now() < until;) {
    }
    store->remove(WhisperModel::fast);
    QThread::msleep(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->state(WhisperModel::fast), State::missing());
    EXPECT_FALSE(QFile::exists(store->installedPath(WhisperModel::fast)));
    // The worker's last step: its ".part" goes, which must not hit the next round's download.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(store->installedPath(WhisperModel::fast) + ".part"); }));
  }
}

// Verifying: a cancel takes effect at once, the digest still runs to its end,
// and late progress never turns the state back to downloading.
TEST_F(WhisperModelsTest, CancelDuringVerifyingIsMissingAtOnce) {
  Gate gate;
  std::atomic<bool> digestEnded{false};
  WhisperModels::Services services;
  services.fetch = [](const QString& url, const QString& to, const FileDownload::Progress& progress,
                      std::stop_token stop) {
    FileDownload::fetch(url, to, progress, stop);
    // A report that arrives after the transfer has ended.
    std::thread([progress] {
      QThread::msleep(30);
      progress(0.5);
    }).detach();
  };
  services.digest = [&](const QString& file) {
    gate.pass();
    const QString digest = WhisperModels::digest(file);
    digestEnded = true;
    return digest;
  };
  auto store = makeStore(services);
  store->download(WhisperModel::fast);
  ASSERT_TRUE(waitUntil([&] { return store->state(WhisperModel::fast).kind == Kind::verifying; }));
  ASSERT_TRUE(waitUntil([&] { return gate.reached.load(); }));
  QThread::msleep(60);
  QCoreApplication::processEvents();
  EXPECT_EQ(store->state(WhisperModel::fast), State::verifying());

  store->cancel(WhisperModel::fast);
  EXPECT_EQ(store->state(WhisperModel::fast), State::missing());
  EXPECT_TRUE(QFile::exists(part(WhisperModel::fast)));
  gate.release();
  ASSERT_TRUE(waitUntil([&] { return digestEnded.load() && !QFile::exists(part(WhisperModel::fast)); }));
  QThread::msleep(20);
  QCoreApplication::processEvents();
  EXPECT_EQ(store->state(WhisperModel::fast), State::missing());
  EXPECT_FALSE(QFile::exists(store->installedPath(WhisperModel::fast)));
}

// A new download right after a cancel: the old attempt's end and clean-up
// never touch the new one, which installs as usual.
TEST_F(WhisperModelsTest, DownloadAgainRightAfterCancelInstalls) {
  const QByteArray path = ("/" + fileName(WhisperModel::studio)).toLatin1();
  server.route(path, {.body = bodyOf(WhisperModel::studio), .stallAfter = 20'000});
  Gate gate;
  std::atomic<int> fetches{0};
  WhisperModels::Services services;
  services.fetch = [&](const QString& url, const QString& to, const FileDownload::Progress& progress,
                       std::stop_token stop) {
    const int n = ++fetches;
    try {
      FileDownload::fetch(url, to, progress, stop);
    } catch (const Cancelled&) {
      // The first attempt lingers after its cancellation before cleaning up.
      if (n == 1) gate.pass();
      throw;
    }
  };
  auto store = makeStore(services);
  int installs = 0;
  store->setOnInstall([&] { ++installs; });
  store->download(WhisperModel::studio);
  ASSERT_TRUE(waitUntil([&] { return store->state(WhisperModel::studio).fraction > 0; }));
  store->cancel(WhisperModel::studio);
  server.route(path, {.body = bodyOf(WhisperModel::studio), .chunkBytes = 5000, .chunkDelayMs = 30});
  store->download(WhisperModel::studio);
  EXPECT_EQ(store->state(WhisperModel::studio), State::downloading(0));
  ASSERT_TRUE(waitUntil([&] { return gate.reached.load(); }));
  // Were the second transfer already writing, the first one's clean-up would now remove its file.
  waitUntil([&] { return store->state(WhisperModel::studio).fraction > 0; }, 300);
  gate.release();
  ASSERT_TRUE(settled(*store, WhisperModel::studio));
  EXPECT_EQ(store->state(WhisperModel::studio), State::installed());
  EXPECT_EQ(fetches.load(), 2);
  EXPECT_EQ(installs, 1);
  EXPECT_FALSE(QFile::exists(part(WhisperModel::studio)));
}

TEST(WhisperModelsDigestTest, HashesFilesAndReportsUnreadableOnes) {
  Sandbox sandbox;
  struct Row {
    QByteArray content;
    const char* digest;
  } rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.digest);
    EXPECT_EQ(WhisperModels::digest(sandbox.write("file.bin", row.content)), row.digest);
  }
  // Larger than one read chunk.
  const QByteArray big(9 << 20, 'z');
  EXPECT_EQ(WhisperModels::digest(sandbox.write("big.bin", big)), sha256(big));
  EXPECT_THROW(WhisperModels::digest(sandbox.file("absent.bin")), TessikError);
}
