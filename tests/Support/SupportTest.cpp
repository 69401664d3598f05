// The test support itself: the loopback server speaks real HTTP, and the media
// fixtures are what the tests that use them assume.
#include "Support/LoopbackHttpServer.h"
#include "Support/MediaFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace {

struct Fetched {
  int status = 0;
  QByteArray body;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The status stays 0 when no HTTP answer came, as the missing attribute converts to 0.
Fetched fetch(const QString& url, int timeoutMs = 5000) {
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(timeoutMs);
  QNetworkReply* reply = manager.get(request);
  // Waits two seconds longer than the transfer timeout, so that a stalled request ends through its
  // own timeout and reports an error instead of being read unfinished.
  TestSupport::waitUntil([&] { return reply->isFinished(); }, timeoutMs + 2000);
  Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
  delete reply;
  return f;
}

}

TEST(LoopbackHttpServerTest, AnswersScriptedRepliesAndRecordsRequests) {
  LoopbackHttpServer server;
  server.route("/whole", {.body = "hello"});
  // The body goes out in five chunks of 1000 bytes, so the size check below also covers joining
  // them.
  server.route("/nolength", {.body = QByteArray(5000, 'x'), .sendLength = false, .chunkBytes = 1000, .chunkDelayMs = 5});
  server.route("/gone", {.status = 503, .body = "busy"});
  // The query in "/whole?x=1" must not stop the route from matching, and "/unknown" has no route,
  // so its 404 and nine-byte body come from the server itself.
  struct Row {
    const char* path;
    int status;
    int bytes;
  } rows[] = {{"/whole?x=1", 200, 5}, {"/nolength", 200, 5000}, {"/gone", 503, 4}, {"/unknown", 404, 9}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Fetched f = fetch(server.url(row.path));
    EXPECT_EQ(f.status, row.status);
    EXPECT_EQ(f.body.size(), row.bytes);
  }
  // Four requests means the unrouted one is recorded too; the assertion also guards the index
  // below, where the target must still carry its query.
  ASSERT_EQ(server.requests().size(), 4);
  EXPECT_EQ(server.requests()[0].target, "/whole?x=1");
}

TEST(LoopbackHttpServerTest, StalledBodyTimesOutOnTheClient) {
  LoopbackHttpServer server;
  // Only 100 of the 1000 bytes arrive before the stall, so the client's 300 ms limit has to end
  // the transfer, which Qt reports as a cancelled operation.
  server.route("/stall", {.body = QByteArray(1000, 'x'), .stallAfter = 100});
  const Fetched f = fetch(server.url("/stall"), 300);
  EXPECT_EQ(f.error, QNetworkReply::OperationCanceledError);
}

TEST(MediaFixturesTest, MakesTheStreamsAsked) {
  QTemporaryDir dir;
  MediaFixtures::Video rotated;
  rotated.rotation = 90;
  rotated.seconds = 1;
  // Types are listed in stream order. The rotated clip must stay second, because the rotation
  // check below takes it by index.
  struct Row {
    QString file;
    QStringList codecTypes;
  } rows[] = {
      {MediaFixtures::video(dir.path(), "clip"), {"video", "audio"}},
      {MediaFixtures::video(dir.path(), "rotated", rotated), {"video", "audio"}},
      {MediaFixtures::sound(dir.path(), "tone", 1.0), {"audio"}},
      {MediaFixtures::sound(dir.path(), "quiet", 1.0, true, "m4a"), {"audio"}},
      {MediaFixtures::bursts(dir.path(), "speech", 3.0, {{0.2, 1.0}, {2.0, 2.8}}), {"audio"}},
      {MediaFixtures::noStreams(dir.path(), "empty"), {"subtitle"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    const QJsonObject probe = QJsonDocument::fromJson(MediaFixtures::probe(row.file)).object();
    QStringList types;
    for (const auto& s : probe["streams"].toArray()) types << s.toObject()["codec_type"].toString();
    // Comparing whole lists makes an extra, missing or reordered stream fail, not just a wrong
    // type.
    EXPECT_EQ(types, row.codecTypes);
  }
  const QJsonObject rotatedProbe = QJsonDocument::fromJson(MediaFixtures::probe(rows[1].file)).object();
  const QJsonArray sideData = rotatedProbe["streams"].toArray()[0].toObject()["side_data_list"].toArray();
  ASSERT_FALSE(sideData.isEmpty());
  // The sign depends on the direction in which the rotation is counted, so only the size of the
  // angle is compared.
  EXPECT_EQ(std::abs(sideData[0].toObject()["rotation"].toInt()), 90);
}
