/*
 * Runs a WhisperModels store without a network by replacing its fetch, digest and free-space
 * services with lambdas that act out a Script for each model. plan stores the script, a download
 * makes the store call the services, and scriptFor finds the script again by file name. Held steps
 * poll the shared released_ flag, which is never reset, so after releaseAll later holds pass
 * straight through.
 */
#include "Support/ModelFixtures.h"

#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

ScriptedModels::ScriptedModels(const Sandbox& sandbox)
    : directory_(sandbox.home() + "/Models"), settings_(sandbox.file("models.ini"), QSettings::IniFormat) {
  WhisperModels::Services services;
  const auto released = released_;
  services.fetch = [this, released](const QString&, const QString& to, const FileDownload::Progress& progress,
                                    std::stop_token stop) {
    const Script script = scriptFor(QFileInfo(to).fileName());
    QByteArray bytes;
    for (WhisperModel model : allWhisperModels)
      if (to.contains(fileName(model) + ".")) bytes = body(model);
    // One flipped bit leaves the size at 4000 bytes, so only the digest can reveal the damage.
    if (script.plan == Plan::damaged) bytes[10] = char(bytes[10] ^ 1);
    if (script.plan == Plan::holdDownload) {
      // Reported before the wait, so bringTo can see the held fraction. A stop request then leaves
      // without writing a file.
      progress(script.fraction);
      while (!stop.stop_requested() && !released->load()) QThread::msleep(5);
      if (stop.stop_requested()) return;
    }
    QFile file(to);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    file.close();
    progress(1);
  };
  services.digest = [this, released](const QString& file) {
    // Unlike a held download, this loop ends only through releaseAll.
    if (scriptFor(QFileInfo(file).fileName()).plan == Plan::holdVerify)
      while (!released->load()) QThread::msleep(5);
    return WhisperModels::digest(file);
  };
  services.freeSpace = [](const QString&) { return std::optional<qint64>(qint64(1) << 40); };
  store_ = std::make_unique<WhisperModels>(directory_, &settings_, std::move(services));
  store_->setDownloadPrefix("http://127.0.0.1:9");
  for (WhisperModel model : allWhisperModels) {
    // Size and digest come from the same bytes that fetch writes, so an undamaged download matches
    // them.
    const QByteArray b = body(model);
    store_->setExpected(model, {b.size(), QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex())});
  }
  store_->refresh();
}

ScriptedModels::~ScriptedModels() {
  // Release first, or a held digest would keep looping. The store then goes while the scripts and
  // the lock its services use still exist.
  releaseAll();
  store_.reset();
}

QByteArray ScriptedModels::body(WhisperModel model) {
  QByteArray data(4000, Qt::Uninitialized);
  // The model's number shifts the pattern, so files differ between models. For number 2, byte 0 is
  // 22 and byte 240 is 262, which wraps to 6.
  for (int i = 0; i < data.size(); ++i) data[i] = char(int(model) * 11 + i % 241);
  return data;
}

ScriptedModels::Script ScriptedModels::scriptFor(const QString& file) {
  std::lock_guard guard(lock_);
  // A prefix match, so a download name with a suffix still finds its model; without a script the
  // default plan is complete.
  for (const auto& [name, script] : scripts_)
    if (file.startsWith(name)) return script;
  return {};
}

void ScriptedModels::plan(WhisperModel model, Plan plan, double fraction) {
  std::lock_guard guard(lock_);
  scripts_[fileName(model)] = {plan, fraction};
}

void ScriptedModels::install(WhisperModel model) {
  QFile file(directory_ + "/" + fileName(model));
  QDir().mkpath(directory_);
  if (file.open(QIODevice::WriteOnly)) file.write(body(model));
  file.close();
  store_->refresh();
}

bool ScriptedModels::bringTo(WhisperModel model, Plan p, double fraction) {
  plan(model, p, fraction);
  store_->download(model);
  using Kind = WhisperModels::State::Kind;
  return TestSupport::waitUntil([&] {
    const WhisperModels::State s = store_->state(model);
    switch (p) {
      case Plan::complete: return s.kind == Kind::installed;
      case Plan::holdDownload: return s.kind == Kind::downloading && s.fraction == fraction;
      case Plan::holdVerify: return s.kind == Kind::verifying;
      case Plan::damaged: return s.kind == Kind::failed;
    }
    return false;
  });
}

void ScriptedModels::releaseAll() { released_->store(true); }
