#pragma once

#include "Core/Background.h"
#include "Core/FileDownload.h"
#include "Core/TranscriptionOptions.h"
#include "Core/WhisperModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <stop_token>

class QSettings;

// The speech models on this computer: which are installed, which one the user
// prefers ("captionModel"), at most one verified download per model. Used on
// the GUI thread only; transfers and digests run on worker threads.
class WhisperModels : public QObject {
  Q_OBJECT

public:
  struct State {
    enum class Kind { downloading, failed, missing, verifying, installed };
    Kind kind = Kind::missing;
    double fraction = 0;  // downloading only
    QString message;      // failed only

    static State downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
    static State failed(QString message) { return {Kind::failed, 0, std::move(message)}; }
    static State missing() { return {}; }
    static State verifying() { return {Kind::verifying, 0, {}}; }
    static State installed() { return {Kind::installed, 0, {}}; }
    bool operator==(const State&) const = default;
  };

  // What a downloaded file must be: its exact size and SHA-256.
  struct Expected {
    qint64 bytes = 0;
    QString sha256;
  };

  // Transfers one file (source address, destination file, progress, stop).
  using Fetch = std::function<void(const QString&, const QString&, const FileDownload::Progress&, std::stop_token)>;

  // The parts a test replaces; each is called on a worker thread.
  struct Services {
    Fetch fetch = [](const QString& url, const QString& to, const FileDownload::Progress& progress,
                     std::stop_token stop) { FileDownload::fetch(url, to, progress, stop); };
    // Bytes available to the user on the file system of a folder; none when unknown.
    std::function<std::optional<qint64>(const QString& folder)> freeSpace = &WhisperModels::availableSpace;
    std::function<QString(const QString& file)> digest = [](const QString& file) { return WhisperModels::digest(file); };
  };

  // defaults: the settings that hold "captionModel" (the application's own when null; not owned).
  explicit WhisperModels(QString directory, QSettings* defaults = nullptr, QObject* parent = nullptr);
  WhisperModels(QString directory, QSettings* defaults, Services services, QObject* parent = nullptr);
  ~WhisperModels() override;

  // Application Support/Tessik/Models.
  static QString defaultDirectory();
  // Deletes the ".part" files that downloads cut short (a kill) left beside the
  // models; only before any store of this folder exists, when none downloads.
  static void removeUnfinishedDownloads(const QString& directory = defaultDirectory());

  const QString& directory() const { return directory_; }
  State state(WhisperModel model) const;
  QString installedPath(WhisperModel model) const;

  WhisperModel preferred() const { return preferred_; }
  void setPreferred(WhisperModel model);

  // Run after every successful installation.
  void setOnInstall(std::function<void()> onInstall) { onInstall_ = std::move(onInstall); }

  // Where downloads come from: prefix + "/" + the file name.
  void setDownloadPrefix(const QString& prefix) { prefix_ = prefix; }
  QString downloadPrefix() const { return prefix_; }
  // Replaces the published size and digest of a model (a test's small files).
  void setExpected(WhisperModel model, Expected expected) { expected_[model] = std::move(expected); }
  Expected expected(WhisperModel model) const;

  void refresh();
  // The installed model a transcription with these options should use.
  std::optional<WhisperModel> modelFor(const TranscriptionOptions& options) const;
  void download(WhisperModel model);
  void cancel(WhisperModel model);
  void remove(WhisperModel model);

  // Lower-case hex SHA-256 of a file, read in 4 MiB chunks. Throws TessikError
  // when the file cannot be read, Cancelled when stop is requested.
  static QString digest(const QString& file, std::stop_token stop = {});
  static std::optional<qint64> availableSpace(const QString& folder);

signals:
  void stateChanged(WhisperModel model);
  void preferredChanged(WhisperModel model);

private:
  struct Attempt;
  struct Mailbox;
  struct Running {
    quint64 id = 0;
    Background::Task task;
  };

  void setState(WhisperModel model, const State& state);
  bool isCurrent(WhisperModel model, quint64 id) const;
  void progressed(WhisperModel model, quint64 id, double fraction);
  void finish(WhisperModel model, quint64 id, const State& state);

  QString directory_;
  QSettings* defaults_;
  std::unique_ptr<QSettings> ownDefaults_;
  Services services_;
  QString prefix_;
  std::map<WhisperModel, Expected> expected_;
  std::map<WhisperModel, State> states_;
  WhisperModel preferred_ = WhisperModel::balanced;
  std::function<void()> onInstall_ = [] {};
  std::map<WhisperModel, Running> tasks_;
  // The latest attempt of each model, finished or not: a new attempt waits for
  // the one before it so that its clean-up never removes the new ".part" file.
  std::map<WhisperModel, std::shared_ptr<Attempt>> attempts_;
  quint64 nextId_ = 0;
  std::shared_ptr<Mailbox> mailbox_;
  // Held while a finished download is moved into place and while remove()
  // deletes the file, so a removed model's download is never put in place after.
  std::shared_ptr<std::mutex> placing_ = std::make_shared<std::mutex>();
};
