/*
 * Checks how HTTP::translated turns the error of a finished QNetworkReply into an exception the
 * program can show. Real replies supply the errors: a refused connection, an unknown host and an
 * abort. The first two must become HTTPFailure with a readable sentence, the last Cancelled.
 */
#include "Core/HTTP.h"

#include "Support/LoopbackHttpServer.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

// Waits for the reply to finish, because its error is final only then, and hands back the
// translated exception without throwing it.
std::exception_ptr failureOf(QNetworkReply* reply) {
  EXPECT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }));
  return HTTP::translated(reply->error(), reply->errorString());
}

}

TEST(HTTPTest, RefusedConnectionBecomesNetworkSentence) {
  quint16 closedPort = 0;
  {
    LoopbackHttpServer gone;
    closedPort = gone.port();
  }
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(
      manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)))));
  try {
    // Rethrowing lets the handler select the type; any other exception escapes the test body,
    // which gtest reports as a failure.
    std::rethrow_exception(failureOf(reply.get()));
  } catch (const HTTPFailure& e) {
    EXPECT_EQ(e.kind(), HTTPError::network);
    EXPECT_EQ(e.message(), "Could not connect to the server.");
  }
}

TEST(HTTPTest, AServerThatCannotBeFoundIsASentenceWithoutTheLookupsWords) {
  // A name that never resolves fails the way every name does without a network.
  QNetworkAccessManager manager;
  // The .invalid top-level domain is reserved and never resolves, so the lookup fails on a
  // connected machine too.
  std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl("https://models.tessik.invalid/x.bin"))));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, 30000));
  ASSERT_EQ(reply->error(), QNetworkReply::HostNotFoundError) << reply->errorString().toStdString();
  try {
    std::rethrow_exception(HTTP::translated(reply->error(), reply->errorString()));
  } catch (const HTTPFailure& e) {
    EXPECT_EQ(e.message(),
              "Tessik couldn't reach the server. Check that this computer is connected to the internet.");
    EXPECT_FALSE(e.message().contains("host", Qt::CaseInsensitive));
  }
}

TEST(HTTPTest, AbortedRequestStaysCancellation) {
  LoopbackHttpServer server;
  server.route("/slow", {.body = QByteArray(1000, 'x'), .stallAfter = 10});
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(server.url("/slow")))));
  // Waiting for the first bytes makes sure the abort interrupts a running reply.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return reply->bytesAvailable() > 0; }));
  reply->abort();
  EXPECT_THROW(std::rethrow_exception(failureOf(reply.get())), Cancelled);
}
