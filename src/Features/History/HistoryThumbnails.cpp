/*
 * Takes each requested file through a waiting queue, a background job and a cache of results. An
 * entry exists from the request on, so asking again does nothing; withdrawal, a failed job or
 * eviction removes it, and a later request then starts afresh. Each job that ends starts the next
 * waiting one, so the queue empties without further requests.
 */
#include "Features/History/HistoryThumbnails.h"

#include "Core/Background.h"
#include "Features/History/ThumbnailGenerator.h"

#include <QFileInfo>

#include <algorithm>

HistoryThumbnails::HistoryThumbnails(Generator generator, QObject* parent)
    : QObject(parent), generator_(generator ? std::move(generator) : Generator(ThumbnailGenerator::generate)) {}

void HistoryThumbnails::request(const QString& file) {
  if (entries_.contains(file)) return;
  const auto kind = mediaKindFromExtension(QFileInfo(file).suffix());
  if (!kind) {
    // Finished without a picture: the entry stays out of made_, so eviction does not touch it.
    entries_.insert(file, Entry{true, std::nullopt});
    emit finished(file);
    return;
  }
  entries_.insert(file, Entry{});
  waiting_.emplace_back(file, *kind);
  startWaiting();
}

void HistoryThumbnails::cancel(const QString& file) {
  const auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.first == file; });
  // A file whose job has started has left waiting_: its entry stays and its picture is still kept.
  if (it == waiting_.end()) return;
  waiting_.erase(it);
  entries_.remove(file);
}

bool HistoryThumbnails::isFinished(const QString& file) const {
  const auto it = entries_.constFind(file);
  return it != entries_.constEnd() && it->finished;
}

std::optional<QImage> HistoryThumbnails::image(const QString& file) const {
  const auto it = entries_.constFind(file);
  return it == entries_.constEnd() ? std::nullopt : it->image;
}

void HistoryThumbnails::startWaiting() {
  while (running_ < concurrent && !waiting_.empty()) {
    // Named copies, not structured bindings: lambdas capture them on every compiler.
    const QString file = waiting_.front().first;
    const MediaKind kind = waiting_.front().second;
    waiting_.pop_front();
    ++running_;
    Background::run(
        this, [generator = generator_, file, kind](std::stop_token) { return generator(file, kind, points); },
        [this, file](Background::Outcome<std::optional<QImage>> outcome) {
          --running_;
          std::optional<QImage> image = outcome.ok() ? std::move(outcome.get()) : std::nullopt;
          if (image) {
            entries_[file] = Entry{true, std::move(image)};
            made_.push_back(file);
            // The 401st picture drops the one made first, however recently that one was shown.
            while (made_.size() > static_cast<size_t>(kept)) {
              entries_.remove(made_.front());
              made_.pop_front();
            }
          } else {
            entries_.remove(file);
          }
          // running_ has already dropped, so a slot calling request() here can start a job at
          // once.
          emit finished(file);
          startWaiting();
        });
  }
}
