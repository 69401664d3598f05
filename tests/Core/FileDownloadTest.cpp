/*
 * Runs FileDownload::fetch against a loopback server and checks the file, the progress and the
 * error it leaves behind. Transfer puts one fetch on its own thread; a test starts it, waits with
 * finish(), and only then reads error(). Progress can be read while the transfer runs, because a
 * mutex guards it. A bad HTTP status surfaces as ModelFailure, timeouts and refused connections as
 * HTTPFailure, and a stop request as Cancelled.
 */
#include "Core/FileDownload.h"

#include "Core/HTTP.h"
#include "Core/WhisperModel.h"
#include "Support/FileBytes.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Sandbox.h"
#include "Support/Thrown.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using TestSupport::thrown;
using TestSupport::waitUntil;

namespace {

// One fetch on its own thread, as the store runs it.
class Transfer {
public:
  Transfer(QString url, QString destination, FileDownload::Limits limits = {}) {
    // The thread is only created here and runs after start(), which lets a test cancel before
    // fetch is entered. The lambda copies url, destination and limits, but reaches the members
    // through this.
    thread_.reset(QThread::create([this, url, destination, limits] {
      try {
        FileDownload::fetch(
            url, destination,
            [this](double f) {
              // Called on the download thread while a test may be polling progress(), so both
              // sides take the lock.
              std::lock_guard guard(lock_);
              progress_.push_back(f);
            },
            stop_.get_token(), limits);
      } catch (...) {
        // An exception must not leave the thread's function, so it is kept here for the test
        // thread to examine.
        error_ = std::current_exception();
      }
      // Set last, after error_ is stored: a thread that sees done_ as true also sees the finished
      // error_, which therefore needs no lock.
      done_ = true;
    }));
  }
  // A failed ASSERT leaves the test early with the fetch still running. Stopping and then waiting
  // keeps the thread from touching members that are about to be destroyed.
  ~Transfer() {
    stop_.request_stop();
    thread_->wait();
  }
  void start() { thread_->start(); }
  void cancel() { stop_.request_stop(); }
  bool finish(int ms = 10000) { return waitUntil([&] { return done_.load(); }, ms); }
  // Read it only after finish() has returned true; until then the download thread may still be
  // writing it. Null means fetch returned normally.
  std::exception_ptr error() const { return error_; }
  // Returns a copy, so the caller can walk the values without holding the lock.
  std::vector<double> progress() {
    std::lock_guard guard(lock_);
    return progress_;
  }

private:
  std::stop_source stop_;
  std::unique_ptr<QThread> thread_;
  std::mutex lock_;
  std::vector<double> progress_;
  std::exception_ptr error_;
  std::atomic<bool> done_{false};
};

}

TEST(FileDownloadTest, BodyArrivesWithProgressOnlyWhenLengthIsKnown) {
  Sandbox sandbox;
  LoopbackHttpServer server;
  const QByteArray data = TestSupport::letters(200'000);
  struct Row {
    const char* path;
    HttpReply reply;
    bool reportsProgress;
  } rows[] = {
      {"/whole", {.body = data}, true},
      {"/pieces", {.body = data, .chunkBytes = 20'000, .chunkDelayMs = 5}, true},
      {"/nolength", {.body = data, .sendLength = false, .chunkBytes = 50'000, .chunkDelayMs = 5}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    server.route(row.path, row.reply);
    // The path's slash is replaced before the sandbox sees the name: "/whole" gives
    // "out/whole.bin", then "out_whole.bin", one file per row.
    const QString to = sandbox.file(QStringLiteral("out%1.bin").arg(row.path).replace(u'/', u'_'));
    Transfer transfer(server.url(row.path), to);
    transfer.start();
    ASSERT_TRUE(transfer.finish());
    EXPECT_FALSE(transfer.error());
    EXPECT_EQ(TestSupport::readAll(to), data);
    const std::vector<double> progress = transfer.progress();
    // Without an announced length there is no total to divide by, so no fraction may be reported
    // at all.
    if (!row.reportsProgress) {
      EXPECT_TRUE(progress.empty());
      continue;
    }
    // back() below is undefined on an empty vector, so this has to be an ASSERT.
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  }
}

TEST(FileDownloadTest, ExistingFileIsReplaced) {
  Sandbox sandbox;
  LoopbackHttpServer server;
  server.route("/new", {.body = "new contents"});
  // The old file is far longer than the 12 new bytes, so writing over its start without truncating
  // would leave a tail that the comparison catches.
  const QString to = sandbox.write("model.part", TestSupport::letters(100'000));
  Transfer transfer(server.url("/new"), to);
  transfer.start();
  ASSERT_TRUE(transfer.finish());
  EXPECT_FALSE(transfer.error());
  EXPECT_EQ(TestSupport::readAll(to), "new contents");
}

TEST(FileDownloadTest, ErrorStatusWritesNothing) {
  Sandbox sandbox;
  LoopbackHttpServer server;
  server.route("/broken", {.status = 500, .body = "oops"});
  struct Row {
    const char* path;
    int status;
    const char* message;
  } rows[] = {
      {"/absent", 404, "The model server responded with status 404. Try again later."},
      {"/broken", 500, "The model server responded with status 500. Try again later."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const QString to = sandbox.file("error.part");
    Transfer transfer(server.url(row.path), to);
    transfer.start();
    ASSERT_TRUE(transfer.finish());
    const auto failure = thrown<ModelFailure>(transfer.error());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), ModelError::status);
    EXPECT_EQ(failure->status(), row.status);
    EXPECT_EQ(failure->message(), row.message);
    EXPECT_FALSE(QFile::exists(to));
  }
}

TEST(FileDownloadTest, CancelBeforeStartSendsNoRequest) {
  Sandbox sandbox;
  LoopbackHttpServer server;
  server.route("/file", {.body = "data"});
  const QString to = sandbox.file("early.part");
  Transfer transfer(server.url("/file"), to);
  transfer.cancel();
  transfer.start();
  ASSERT_TRUE(transfer.finish());
  EXPECT_TRUE(thrown<Cancelled>(transfer.error()));
  // The stop request has to be noticed before any connection is made, not just before the file is
  // written.
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_FALSE(QFile::exists(to));
}

TEST(FileDownloadTest, CancelDuringTransferIsCancellationAndLeavesNoFile) {
  Sandbox sandbox;
  LoopbackHttpServer server;
  server.route("/stall", {.body = TestSupport::letters(100'000), .stallAfter = 30'000});
  const QString to = sandbox.file("during.part");
  Transfer transfer(server.url("/stall"), to);
  transfer.start();
  // Progress proves that part of the body has arrived, so the cancel hits a transfer in flight
  // rather than one still connecting.
  ASSERT_TRUE(waitUntil([&] { return !transfer.progress().empty(); }));
  transfer.cancel();
  ASSERT_TRUE(transfer.finish(3000));
  EXPECT_TRUE(thrown<Cancelled>(transfer.error()));
  EXPECT_FALSE(QFile::exists(to));
}

TEST(FileDownloadTest, StalledBodyFailsAfterStallLimit) {
  Sandbox sandbox;
  LoopbackHttpServer server;
  server.route("/stall", {.body = TestSupport::letters(100'000), .stallAfter = 30'000});
  // Ten chunks 100 ms apart take about a second. Each gap is far below the 5000 ms stall limit, so
  // only the 400 ms total can end this transfer.
  server.route("/slow", {.body = TestSupport::letters(10'000), .chunkBytes = 1000, .chunkDelayMs = 100});
  struct Row {
    const char* path;
    FileDownload::Limits limits;
  } rows[] = {
      {"/stall", {.stallMs = 300}},
      // Data keeps coming, but the whole transfer takes longer than allowed.
      {"/slow", {.stallMs = 5000, .totalMs = 400}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const QString to = sandbox.file("stalled.part");
    Transfer transfer(server.url(row.path), to, row.limits);
    transfer.start();
    ASSERT_TRUE(transfer.finish(5000));
    const auto failure = thrown<HTTPFailure>(transfer.error());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "The request timed out.");
    EXPECT_FALSE(QFile::exists(to));
  }
}

TEST(FileDownloadTest, RefusedConnectionIsNetworkFailure) {
  Sandbox sandbox;
  // The port was really bound, and the server is destroyed at the end of the block, so nothing is
  // expected to listen there when the fetch connects.
  quint16 closedPort = 0;
  {
    LoopbackHttpServer gone;
    closedPort = gone.port();
  }
  Transfer transfer(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort), sandbox.file("refused.part"));
  transfer.start();
  ASSERT_TRUE(transfer.finish());
  const auto failure = thrown<HTTPFailure>(transfer.error());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Could not connect to the server.");
}

TEST(FileDownloadTest, OnlySecureOrLoopbackAddressesAreFetched) {
  // Plain http passes only for loopback hosts, https for a remote one as well. The ftp row shows
  // that a loopback host does not make up for a wrong scheme.
  struct Row {
    const char* url;
    bool allowed;
  } rows[] = {
      {"https://models.example/ggml-base.bin", true},  {"http://127.0.0.1:8080/a", true},
      {"http://localhost/a", true},                    {"http://[::1]:9/a", true},
      {"http://models.example/ggml-base.bin", false},  {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/a", false},                    {"not an address", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(FileDownload::isAllowedAddress(row.url), row.allowed);
  }
}
