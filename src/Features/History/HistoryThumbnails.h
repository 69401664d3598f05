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
// most four at a time, in the order they were asked for, and kept among the
// last 400 pictures made. A file that gives no picture is not remembered: the
// next request tries again. A request still waiting for a slot can be
// withdrawn (its row scrolled away). GUI thread.
class HistoryThumbnails : public QObject {
  Q_OBJECT

public:
  using Generator = std::function<std::optional<QImage>(const QString& file, MediaKind kind, QSize points)>;

  static constexpr int concurrent = 4;
  static constexpr QSize points{128, 72};
  static constexpr int kept = 400;

  // The generator runs on worker threads; the default makes real thumbnails.
  explicit HistoryThumbnails(Generator generator = {}, QObject* parent = nullptr);

  // Asks for the file's thumbnail unless it was asked for before. A file of no
  // known kind gives no picture at once.
  void request(const QString& file);
  // Withdraws a request that has not started yet; a running one finishes.
  void cancel(const QString& file);
  // True once the file's thumbnail was made (or its kind gives none).
  bool isFinished(const QString& file) const;
  // Requests waiting for a slot, and pictures kept.
  int waitingCount() const { return static_cast<int>(waiting_.size()); }
  int keptCount() const { return static_cast<int>(made_.size()); }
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
  std::deque<QString> made_;  // files with a picture, oldest first
  int running_ = 0;
};
