/*
 * Checks a feed for a newer release without blocking the caller. check() starts a background task
 * that fetches a small JSON body and parses it, and the completion handler compares versions and
 * emits finished(). Whether a check can start depends on feed_ and task_, so canCheckChanged()
 * follows each change of task_.
 */
#include "Core/Updates.h"

#include "Core/BuildConfig.h"
#include "Core/HTTPTransfer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Returns a reference, so the test switch writes the same flag that loopback() reads.
bool& loopbackAllowed() {
  static bool allowed = false;
  return allowed;
}

bool loopback(const QUrl& url) {
  return loopbackAllowed() && url.scheme() == u"http" && url.host() == u"127.0.0.1";
}

// 65,536 bytes; a longer body counts as a failed check.
constexpr qint64 largestFeed = 64 * 1024;

}

namespace UpdateFeed {

bool acceptable(const QUrl& feed) {
  // Addresses that carry a user name or password are refused too.
  if (!feed.isValid() || feed.host().isEmpty() || !feed.userInfo().isEmpty()) return false;
  return feed.scheme() == u"https" || loopback(feed);
}

std::optional<UpdateRelease> parse(const QByteArray& body) {
  const QJsonDocument document = QJsonDocument::fromJson(body);
  // A body that isn't valid JSON gives a null document, so it is refused here as well.
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const QString version = object.value(u"version").toString();
  static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
  // A missing or non-string version reads as empty text, which the pattern refuses because it
  // needs at least one digit.
  if (!dotted.match(version).hasMatch()) return std::nullopt;
  const QUrl page(object.value(u"page").toString(), QUrl::StrictMode);
  if (!page.isValid() || page.scheme() != u"https" || page.host().isEmpty()) return std::nullopt;
  return UpdateRelease{version, page};
}

int compareVersions(const QString& a, const QString& b) {
  const QStringList x = a.split(u'.'), y = b.split(u'.');
  for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
    // Missing parts count as 0, so "1.2" equals "1.2.0".
    const qlonglong p = i < x.size() ? x[i].toLongLong() : 0;
    const qlonglong q = i < y.size() ? y[i].toLongLong() : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

}

// The application object is the parent and deletes the checker, so the first call must come after
// it is constructed and no call may follow its destruction.
Updates& Updates::shared() {
  static Updates* updates = new Updates(QString::fromUtf8(BuildConfig::updateFeed), QString::fromUtf8(BuildConfig::version),
                                        QCoreApplication::instance());
  return *updates;
}

Updates::Updates(const QString& feed, QString currentVersion, QObject* parent)
    : QObject(parent), current_(std::move(currentVersion)) {
  const QUrl url(feed.trimmed(), QUrl::StrictMode);
  // A refused address leaves feed_ empty, which makes canCheck() false for good.
  if (!feed.trimmed().isEmpty() && UpdateFeed::acceptable(url)) feed_ = url;
}

Updates::~Updates() { task_.cancel(); }

void Updates::allowLoopbackForTesting(bool on) { loopbackAllowed() = on; }

void Updates::check() {
  if (!canCheck()) return;
  // The worker gets its own copy of the address and touches no member.
  const QUrl feed = *feed_;
  task_ = Background::run(
      this,
      [feed](std::stop_token stop) -> std::optional<UpdateRelease> {
        HTTPTransfer::Request request;
        request.url = feed;
        request.userAgent = QStringLiteral("Tessik");
        // Redirects must meet the same rule as the feed itself, so one can't lead to plain HTTP.
        request.mayRedirectTo = [](const QUrl& to) { return UpdateFeed::acceptable(to); };
        request.limits.stallMs = 15'000;
        request.limits.totalMs = 30'000;
        QByteArray body;
        const auto outcome = HTTPTransfer::run(
            request, [](int status) { return status == 200; },
            [&body](const QByteArray& piece, qint64) {
              body += piece;
              return body.size() <= largestFeed;
            },
            stop);
        if (outcome.status != 200 || outcome.error != QNetworkReply::NoError || outcome.sinkGaveUp) return std::nullopt;
        return UpdateFeed::parse(body);
      },
      [this](Background::Outcome<std::optional<UpdateRelease>> outcome) {
        // Cleared before the signals, because canCheck() reads task_ and a listener may start the
        // next check at once.
        task_ = {};
        emit canCheckChanged();
        // Starts out as failed, so an exception and a refused body are both reported that way.
        Result result;
        if (outcome.ok() && outcome.get()) {
          const UpdateRelease& release = *outcome.get();
          // An older release in the feed also counts as current.
          result.kind = UpdateFeed::compareVersions(release.version, current_) > 0 ? Result::Kind::newer
                                                                                  : Result::Kind::current;
          result.release = release;
        }
        emit finished(result);
      });
  // Emitted after task_ is set, so listeners already read canCheck() as false.
  emit canCheckChanged();
}
