#include "Core/Updates.h"

#include "Support/LoopbackHttpServer.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(UpdatesTest, OnlyAnHttpsFeedMakesTheCheckerAvailable) {
  const struct {
    QString feed;
    bool available;
  } rows[] = {
      {"", false},
      {"http://updates.example.com/feed.json", false},
      {"ftp://updates.example.com/feed.json", false},
      {"https://user:secret@updates.example.com/feed.json", false},
      {"https:///feed.json", false},
      {"https://updates.example.com/feed.json", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.feed.toStdString());
    const Updates updates(row.feed, "1.0");
    EXPECT_EQ(updates.available(), row.available);
    EXPECT_EQ(updates.canCheck(), row.available);
  }
}

TEST(UpdatesTest, FeedAnnouncesAVersionAndAnHttpsPage) {
  EXPECT_EQ(UpdateFeed::parse(R"({"version":"1.2.0","page":"https://example.com/download"})"),
            (UpdateRelease{"1.2.0", QUrl("https://example.com/download")}));
  for (const char* bad : {R"({"version":"1.2.0","page":"http://example.com/download"})",
                          R"({"version":"1.2.0","page":"file:///etc/passwd"})",
                          R"({"version":"1.2 beta","page":"https://example.com"})", R"({"page":"https://example.com"})",
                          R"(["1.2.0"])", "not json"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(UpdateFeed::parse(bad));
  }
  const struct {
    const char* a;
    const char* b;
    int sign;
  } versions[] = {{"1.10", "1.9", 1}, {"1.0", "1.0.0", 0}, {"0.1.0", "0.2", -1}, {"2", "1.99.99", 1}};
  for (const auto& v : versions) {
    SCOPED_TRACE(v.a);
    const int c = UpdateFeed::compareVersions(v.a, v.b);
    EXPECT_EQ((c > 0) - (c < 0), v.sign);
  }
}

TEST(UpdatesTest, ACheckReadsTheFeedAndSaysWhetherANewerVersionExists) {
  LoopbackHttpServer server;
  server.route("/feed.json", {200, R"({"version":"0.3.0","page":"https://example.com/tessik"})"});
  server.route("/broken.json", {200, "{"});
  Updates::allowLoopbackForTesting(true);
  const struct {
    const char* path;
    const char* current;
    Updates::Result::Kind kind;
  } rows[] = {{"/feed.json", "0.1.0", Updates::Result::Kind::newer},
              {"/feed.json", "0.3.0", Updates::Result::Kind::current},
              {"/broken.json", "0.1.0", Updates::Result::Kind::failed},
              {"/missing.json", "0.1.0", Updates::Result::Kind::failed}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    Updates updates(server.url(row.path), row.current);
    ASSERT_TRUE(updates.available());
    QSignalSpy finished(&updates, &Updates::finished);
    updates.check();
    EXPECT_FALSE(updates.canCheck());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() == 1; }));
    const auto result = finished.at(0).at(0).value<Updates::Result>();
    EXPECT_EQ(result.kind, row.kind);
    EXPECT_TRUE(updates.canCheck());
  }
  Updates::allowLoopbackForTesting(false);
}
