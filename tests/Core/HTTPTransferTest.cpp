/*
 * Drives HTTPTransfer::run directly and checks what reaches its sink and how a transfer ends. The
 * local fetch helper wants only status 200 and collects the pieces into a Received. The tests
 * cover normal and unwanted answers, a sink that refuses, and limits or redirects that must
 * surface as HTTPFailure.
 */
#include "Core/HTTPTransfer.h"

#include "Core/Errors.h"
#include "Core/HTTP.h"
#include "Support/FileBytes.h"
#include "Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Received {
  HTTPTransfer::Outcome outcome;
  QByteArray body;
  int pieces = 0;
  // Three states: -1 means the sink was not called, 0 that the body came without a length, and a
  // positive value is the announced size.
  qint64 announced = -1;
};

// Failures thrown by run pass straight through to the caller, so a Received exists only for
// transfers that returned an outcome.
Received fetch(const HTTPTransfer::Request& request, bool sinkRefuses = false) {
  Received got;
  got.outcome = HTTPTransfer::run(
      request, [](int status) { return status == 200; },
      [&](const QByteArray& piece, qint64 announced) {
        // The piece is recorded before the answer is given, so a refused piece still counts.
        got.body += piece;
        ++got.pieces;
        got.announced = announced;
        return !sinkRefuses;
      },
      {});
  return got;
}

}

TEST(HTTPTransferTest, WantedBodiesReachTheSinkAndOthersAreOnlyReported) {
  LoopbackHttpServer server;
  const QByteArray data = TestSupport::letters(50'000);
  server.route("/whole", {.body = data});
  server.route("/unsized", {.body = data, .sendLength = false, .chunkBytes = 10'000});
  server.route("/gone", {.status = 404, .body = "no such file"});
  struct Row {
    const char* path;
    int status;
    QByteArray body;
    qint64 announced;
  } rows[] = {
      {"/whole", 200, data, data.size()},
      {"/unsized", 200, data, 0},
      {"/gone", 404, {}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Received got = fetch({QUrl(server.url(row.path)), QStringLiteral("Tessik"), {}, {}});
    EXPECT_EQ(got.outcome.status, row.status);
    EXPECT_EQ(got.body, row.body);
    EXPECT_EQ(got.announced, row.announced);
    EXPECT_FALSE(got.outcome.sinkGaveUp);
    // All rows share one server and its request list grows, so the last entry is the one this row
    // sent.
    EXPECT_EQ(server.requests().back().header("User-Agent"), "Tessik");
  }
}

TEST(HTTPTransferTest, SinkThatRefusesAPieceEndsTheTransfer) {
  LoopbackHttpServer server;
  server.route("/big", {.body = TestSupport::letters(100'000), .chunkBytes = 10'000, .chunkDelayMs = 20});
  const Received got = fetch({QUrl(server.url("/big")), {}, {}, {}}, true);
  EXPECT_TRUE(got.outcome.sinkGaveUp);
  // A refusal takes effect at once: of the ten chunks on offer, no second piece may reach the
  // sink.
  EXPECT_EQ(got.pieces, 1);
}

// A body that stops after its head arrived is a timeout: Qt reports its own
// transfer timeout as a cancellation, which the user never asked for.
TEST(HTTPTransferTest, LimitsAndRefusedRedirectsAreFailuresNotCancellations) {
  LoopbackHttpServer server;
  // The two stalls differ in where they strike: here before any body byte, in the next route after
  // 30,000 of them.
  server.route("/stall", {.body = TestSupport::letters(100'000), .stallAfter = 0});
  server.route("/stall-late", {.body = TestSupport::letters(100'000), .stallAfter = 30'000});
  server.route("/moved", {.status = 302, .headers = {{"Location", server.url("/target").toUtf8()}}});
  server.route("/target", {.body = "here"});
  const auto refuseAll = [](const QUrl&) { return false; };
  struct Row {
    const char* path;
    std::function<bool(const QUrl&)> mayRedirectTo;
    QString sentence;
  } rows[] = {
      {"/stall", {}, HTTP::timedOut()},
      {"/stall-late", {}, HTTP::timedOut()},
      {"/moved", refuseAll, HTTP::describe(QNetworkReply::InsecureRedirectError, {})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    try {
      fetch({QUrl(server.url(row.path)), {}, row.mayRedirectTo, {.stallMs = 300}});
      // Reached only if the transfer returned normally, which would otherwise let the row pass
      // unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const HTTPFailure& failure) {
      EXPECT_EQ(failure.message(), row.sentence);
    } catch (const Cancelled&) {
      ADD_FAILURE() << "reported as a cancellation";
    }
  }
  // Without a check of its own Qt's policy follows a redirect that stays as safe.
  const Received followed = fetch({QUrl(server.url("/moved")), {}, {}, {.stallMs = 300}});
  EXPECT_EQ(followed.outcome.status, 200);
  EXPECT_EQ(followed.body, "here");
}
