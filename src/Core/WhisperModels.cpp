/*
 * Downloads, checks, installs and removes the speech models and keeps one state for each.
 * download() starts a background worker that fetches into a ".part" file, compares size and
 * digest, and moves it into place. Workers reach the store only through the mailbox, and each
 * message carries the attempt's id, so one from a cancelled attempt is ignored. The placing lock
 * settles the race between a worker's final move and remove().
 */
#include "Core/WhisperModels.h"

#include "Core/Places.h"
#include "Core/StoredFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

const QString preferredKey = QStringLiteral("captionModel");

}

// Ends when an attempt has finished with its ".part" file.
struct WhisperModels::Attempt {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;

  void end() {
    {
      std::lock_guard guard(lock);
      done = true;
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    ended.notify_all();
  }
  void wait() {
    std::unique_lock guard(lock);
    // The condition is tested before sleeping, so waiting on an attempt that has already ended
    // returns immediately.
    ended.wait(guard, [this] { return done; });
  }
};

// Posts from workers to the store for as long as it lives: closing and posting
// share one lock, so nothing is posted to a store being destroyed.
struct WhisperModels::Mailbox {
  std::mutex lock;
  WhisperModels* target = nullptr;

  // fn(WhisperModels&) runs on the store's thread; a queued call is dropped
  // when the store is destroyed first.
  template <class Fn>
  void post(Fn fn) {
    std::lock_guard guard(lock);
    if (!target) return;
    WhisperModels* store = target;
    Background::post(store, [store, fn = std::move(fn)] { fn(*store); });
  }
  void close() {
    // Waits for a post() already under way; later ones find no target and do nothing.
    std::lock_guard guard(lock);
    target = nullptr;
  }
};

WhisperModels::WhisperModels(QString directory, QSettings* defaults, QObject* parent)
    : WhisperModels(std::move(directory), defaults, Services(), parent) {}

WhisperModels::WhisperModels(QString directory, QSettings* defaults, Services services, QObject* parent)
    : QObject(parent),
      directory_(std::move(directory)),
      defaults_(defaults),
      services_(std::move(services)),
      prefix_(defaultModelPrefix()),
      mailbox_(std::make_shared<Mailbox>()) {
  // Workers share ownership of the mailbox, so it outlives the store and can still tell them that
  // the store is gone.
  mailbox_->target = this;
  if (!defaults_) {
    // Without settings from the caller the store opens and owns its own.
    ownDefaults_ = std::make_unique<QSettings>();
    defaults_ = ownDefaults_.get();
  }
  // A missing or unknown stored name leaves the initial preference in place.
  if (auto stored = whisperModelFrom(defaults_->value(preferredKey).toString())) preferred_ = *stored;
  refresh();
}

WhisperModels::~WhisperModels() {
  // The mailbox closes first, since workers may go on for a while after being asked to stop.
  mailbox_->close();
  for (auto& [model, running] : tasks_) running.task.cancel();
}

QString WhisperModels::defaultDirectory() { return Places::applicationSupport() + QStringLiteral("/Models"); }

WhisperModels::State WhisperModels::state(WhisperModel model) const {
  const auto it = states_.find(model);
  return it == states_.end() ? State::missing() : it->second;
}

// Doesn't look for running downloads, whose ".part" files it would delete too, so it belongs
// before the first one.
void WhisperModels::removeUnfinishedDownloads(const QString& directory) {
  for (const WhisperModel model : allWhisperModels)
    QFile::remove(directory + u'/' + fileName(model) + QStringLiteral(".part"));
}

QString WhisperModels::installedPath(WhisperModel model) const { return directory_ + u'/' + fileName(model); }

WhisperModels::Expected WhisperModels::expected(WhisperModel model) const {
  const auto it = expected_.find(model);
  // An entry in expected_ takes precedence over the catalog's size and digest.
  if (it != expected_.end()) return it->second;
  return {byteSize(model), publishedSha256(model)};
}

void WhisperModels::setPreferred(WhisperModel model) {
  // Written even when the choice is unchanged, so a choice that was only the default becomes a
  // stored one.
  defaults_->setValue(preferredKey, toString(model));
  if (preferred_ == model) return;
  preferred_ = model;
  emit preferredChanged(model);
}

void WhisperModels::setState(WhisperModel model, const State& state) {
  // A model without an entry reads as missing, so setting missing on it emits nothing.
  if (this->state(model) == state) return;
  states_[model] = state;
  emit stateChanged(model);
}

void WhisperModels::refresh() {
  for (WhisperModel model : allWhisperModels) {
    const State::Kind kind = state(model).kind;
    // A busy model has no finished file yet; the size test would wrongly turn it to missing.
    if (kind == State::Kind::downloading || kind == State::Kind::verifying) continue;
    const QFileInfo file(installedPath(model));
    // Only the size is compared, as hashing hundreds of megabytes on each refresh would be slow. A
    // failed state is also replaced here, by installed or missing.
    const bool whole = file.isFile() && file.size() == expected(model).bytes;
    setState(model, whole ? State::installed() : State::missing());
  }
}

std::optional<WhisperModel> WhisperModels::modelFor(const TranscriptionOptions& options) const {
  // English-only models need the language set to "en"; "auto" isn't enough, because the speech may
  // be in another language.
  const bool english = options.language == QLatin1String("en") && !options.translate;
  auto usable = [&](WhisperModel model) {
    return state(model).kind == State::Kind::installed && (!isEnglishOnly(model) || english);
  };
  // The preferred model wins if it can do the job; otherwise the larger models are tried before
  // the smaller ones.
  if (usable(preferred_)) return preferred_;
  for (WhisperModel model :
       {WhisperModel::studio, WhisperModel::balanced, WhisperModel::fast, WhisperModel::fastEnglish})
    if (usable(model)) return model;
  return std::nullopt;
}

void WhisperModels::download(WhisperModel model) {
  const State::Kind kind = state(model).kind;
  if (kind != State::Kind::missing && kind != State::Kind::failed) return;
  // With the catalog's size, Fast needs 147,951,465 + 50,000,000 = 197,951,465 free bytes. When
  // the free space can't be told, the download goes ahead.
  const Expected want = expected(model);
  // The models folder may not exist yet: its parent's file system is the one asked.
  if (auto free = services_.freeSpace(QFileInfo(directory_).absolutePath());
      free && *free < want.bytes + modelSpaceMargin) {
    setState(model, State::failed(ModelFailure::sentence(ModelError::space)));
    return;
  }
  setState(model, State::downloading(0));

  // A fresh number for each attempt tells late messages of a cancelled one from those of its
  // successor.
  const quint64 id = ++nextId_;
  auto attempt = std::make_shared<Attempt>();
  // Attempts for the same model share one ".part" name, so each waits for the one before it.
  std::shared_ptr<Attempt> previous = std::exchange(attempts_[model], attempt);
  const QString folder = directory_;
  const QString target = installedPath(model);
  const QString part = target + QStringLiteral(".part");
  const QString url = remoteUrl(model, prefix_);
  // The worker uses copies and shared pointers, not members, so it can outlive the store.
  auto work = [=, fetch = services_.fetch, digest = services_.digest, mailbox = mailbox_,
               placing = placing_](std::stop_token stop) {
    if (previous) previous->wait();
    // Declared outside the try, so it ends the attempt only after the catch block has removed the
    // ".part" file; the next attempt can't lose its own file to that cleanup.
    struct EndOnExit {
      Attempt& attempt;
      ~EndOnExit() { attempt.end(); }
    } endOnExit{*attempt};
    try {
      std::error_code error;
      std::filesystem::create_directories(folder.toStdString(), error);
      if (error)
        throw TessikError(QStringLiteral("Tessik couldn't make the models folder: %1.")
                              .arg(QString::fromLocal8Bit(error.message())));
      fetch(url, part, [mailbox, model, id](double fraction) {
        mailbox->post([model, id, fraction](WhisperModels& store) { store.progressed(model, id, fraction); });
      }, stop);
      if (stop.stop_requested()) throw Cancelled();
      mailbox->post([model, id](WhisperModels& store) {
        // Tested when the message runs, as the attempt may have been cancelled since it was
        // posted.
        if (store.isCurrent(model, id) && store.state(model).kind == State::Kind::downloading)
          store.setState(model, State::verifying());
      });
      // The size first: a short body needs no digest to be refused.
      const bool whole = QFileInfo(part).size() == want.bytes;
      const bool matches = whole && digest(part) == want.sha256;
      // Tested before the result, so that a cancelled check isn't reported as a damaged download.
      if (stop.stop_requested()) throw Cancelled();
      if (!matches) throw ModelFailure(ModelError::damaged);
      // A remove() either comes after the move and deletes the file, or before and is seen here.
      std::lock_guard guard(*placing);
      if (stop.stop_requested()) throw Cancelled();
      StoredFile::replaceWith(target, part);
    } catch (...) {
      QFile::remove(part);
      throw;
    }
  };
  auto done = [this, model, id](Background::Outcome<std::monostate> outcome) {
    try {
      // Rethrows what the worker threw, and the handlers below turn it into a state.
      outcome.get();
      finish(model, id, State::installed());
    } catch (const Cancelled&) {
      // Cancelling is no failure: the model goes back to missing without a message.
      finish(model, id, State::missing());
    } catch (const std::exception& e) {
      const auto* known = dynamic_cast<const TessikError*>(&e);
      finish(model, id, State::failed(known ? known->message() : QString::fromLocal8Bit(e.what())));
    }
  };
  tasks_[model] = {id, Background::run(this, std::move(work), std::move(done))};
}

bool WhisperModels::isCurrent(WhisperModel model, quint64 id) const {
  const auto it = tasks_.find(model);
  return it != tasks_.end() && it->second.id == id;
}

void WhisperModels::progressed(WhisperModel model, quint64 id, double fraction) {
  if (isCurrent(model, id) && state(model).kind == State::Kind::downloading)
    setState(model, State::downloading(fraction));
}

void WhisperModels::finish(WhisperModel model, quint64 id, const State& state) {
  // cancel() has already set the state for an attempt that is no longer current.
  if (!isCurrent(model, id)) return;
  // Erased before the state changes, so a listener that starts a new download at once doesn't have
  // its entry removed.
  tasks_.erase(model);
  setState(model, state);
  if (state.kind != State::Kind::installed) return;
  // Installing Studio while the preferred Fast isn't installed makes Studio the preference; an
  // installed preference is left alone.
  if (this->state(preferred_).kind != State::Kind::installed) setPreferred(model);
  onInstall_();
}

void WhisperModels::cancel(WhisperModel model) {
  if (auto it = tasks_.find(model); it != tasks_.end()) {
    it->second.task.cancel();
    // Without the entry isCurrent() is false, so whatever the worker still posts has no effect.
    tasks_.erase(it);
  }
  // Installed and failed models keep their state.
  const State::Kind kind = state(model).kind;
  if (kind == State::Kind::downloading || kind == State::Kind::verifying) setState(model, State::missing());
}

void WhisperModels::remove(WhisperModel model) {
  // The stop request must come before the lock: the worker then either sees it and doesn't move
  // the file, or has already moved it and the file is deleted below.
  cancel(model);
  std::lock_guard guard(*placing_);
  QFile::remove(installedPath(model));
  setState(model, State::missing());
}

QString WhisperModels::digest(const QString& file, std::stop_token stop) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    throw TessikError(QStringLiteral("Tessik couldn't read %1: %2").arg(QFileInfo(file).fileName(), in.errorString()));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reads 4,194,304 bytes at a time, which bounds memory use and lets a stop request take effect
  // between pieces.
  constexpr qint64 chunk = 4 << 20;
  for (;;) {
    const QByteArray data = in.read(chunk);
    // An empty read means either the end of the file or an error; only error() tells them apart,
    // and a digest of half a file must not be returned.
    if (data.isEmpty()) {
      if (in.error() != QFileDevice::NoError)
        throw TessikError(
            QStringLiteral("Tessik couldn't read %1: %2").arg(QFileInfo(file).fileName(), in.errorString()));
      break;
    }
    if (stop.stop_requested()) throw Cancelled();
    hash.addData(data);
  }
  // toHex() writes lower-case digits, the form in which the published digests are given.
  return QString::fromLatin1(hash.result().toHex());
}

std::optional<qint64> WhisperModels::availableSpace(const QString& folder) {
  // The nearest folder that exists stands for the file system.
  QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  // If only the grandparent of the folder exists, two steps up reach it.
  while (!QFileInfo(existing).isDir()) {
    const QString parent = QFileInfo(existing).absolutePath();
    // The root is its own parent, so the climb would otherwise never end.
    if (parent == existing) return std::nullopt;
    existing = parent;
  }
  const QStorageInfo storage(existing);
  if (!storage.isValid() || !storage.isReady()) return std::nullopt;
  return storage.bytesAvailable();
}
