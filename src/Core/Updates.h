#pragma once

#include "Core/Background.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// A newer version announced by the update feed.
struct UpdateRelease {
  QString version;
  QUrl page;  // where the user reads about it and downloads it, in the browser

  bool operator==(const UpdateRelease&) const = default;
};

// The update feed: one JSON object {"version": "1.2.0", "page": "https://…"}.
namespace UpdateFeed {
// A feed address the checker will use: HTTPS with a host.
bool acceptable(const QUrl& feed);
// The release the feed announces; none for anything else, a page that is not
// HTTPS included.
std::optional<UpdateRelease> parse(const QByteArray& body);
// Compares dotted version numbers part by part ("1.10" is after "1.9");
// negative, zero or positive.
int compareVersions(const QString& a, const QString& b);
}

// The software-update checker: a user-initiated check of the feed that tells
// whether a newer version exists. It never downloads or runs anything; a newer
// version's page opens in the browser. Without an acceptable feed it is
// unavailable and the menu has no item for it. GUI thread only.
class Updates : public QObject {
  Q_OBJECT

public:
  struct Result {
    enum class Kind { newer, current, failed };
    Kind kind = Kind::failed;
    std::optional<UpdateRelease> release;
  };

  // The process-wide checker for the build's feed.
  static Updates& shared();

  Updates(const QString& feed, QString currentVersion, QObject* parent = nullptr);
  ~Updates() override;

  bool available() const { return feed_.has_value(); }
  // False while a check runs (and always when unavailable).
  bool canCheck() const { return available() && !task_.isValid(); }
  void check();
  const QString& currentVersion() const { return current_; }

  // Tests talk to a plain HTTP server on 127.0.0.1.
  static void allowLoopbackForTesting(bool on);

signals:
  void canCheckChanged();
  void finished(const Updates::Result& result);

private:
  std::optional<QUrl> feed_;
  QString current_;
  Background::Task task_;
};

Q_DECLARE_METATYPE(Updates::Result)
