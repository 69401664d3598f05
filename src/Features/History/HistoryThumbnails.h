#pragma once

#include "Features/Files/MediaKind.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// The history list's picture cache: each file's thumbnail is made once, at
// most four at a time, in the order they were asked for. A file that gives no
// picture is remembered as such; the list shows its fallback icon. GUI thread.
class HistoryThumbnails : public QObject {
  Q_OBJECT

public:
  using Generator = std::function<std::optional<QImage>(const QString& file, MediaKind kind, QSize points)>;

  static constexpr int concurrent = 4;
  static constexpr QSize points{128, 72};

  // The generator runs on worker threads; the default makes real thumbnails.
  explicit HistoryThumbnails(Generator generator = {}, QObject* parent = nullptr);

  // Asks for the file's thumbnail unless it was asked for before. A file of no
  // known kind gives no picture at once.
  void request(const QString& file);
  // True once the file's thumbnail was made or failed.
  bool isFinished(const QString& file) const;
  // The picture, once made; none while pending or when there is none.
  std::optional<QImage> image(const QString& file) const;

signals:
  // The file's thumbnail was made or failed.
  void finished(const QString& file);

private:
  void startWaiting();

  struct Entry {
    bool finished = false;
    std::optional<QImage> image;
  };

  Generator generator_;
  QHash<QString, Entry> entries_;
  std::deque<std::pair<QString, MediaKind>> waiting_;
  int running_ = 0;
};
