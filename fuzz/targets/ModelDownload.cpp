// A speech-model download as the store takes it in. The catalog itself is built
// in; what arrives from outside is the file's bytes, which the store keeps only
// when they have the catalog's size and digest: the first byte says whether
// this input is the model the catalog expects (its own size and digest) or a
// stranger's bytes under the published ones.
#include "Core/WhisperModels.h"
#include "FuzzTarget.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

TESSIK_FUZZ_TARGET(ModelDownload) {
  Fuzz::Input input(data);
  const bool expected = input.byte() & 1;
  const WhisperModel model = allWhisperModels[input.byte() % allWhisperModels.size()];
  const QByteArray body = input.rest();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fuzz-models";
  QDir(folder).removeRecursively();
  QSettings defaults(folder + ".conf", QSettings::IniFormat);
  WhisperModels::Services services;
  services.fetch = [body](const QString&, const QString& to, const FileDownload::Progress& progress, std::stop_token) {
    QFile file(to);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) throw TessikError("cannot write");
    if (progress) progress(1);
  };
  services.freeSpace = [](const QString&) { return std::optional<qint64>(); };
  {
    WhisperModels models(folder, &defaults, services);
    if (expected)
      models.setExpected(model, {body.size(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())});
    models.download(model);
    QElapsedTimer clock;
    clock.start();
    using Kind = WhisperModels::State::Kind;
    while ((models.state(model).kind == Kind::downloading || models.state(model).kind == Kind::verifying) &&
           clock.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const WhisperModels::State state = models.state(model);
    const QString installed = models.installedPath(model);
    FUZZ_CHECK(!QFileInfo::exists(installed + ".part"), "a partial download left behind");
    if (expected) {
      FUZZ_CHECK(state.kind == Kind::installed, "the expected bytes were not installed: " + state.message);
      QFile file(installed);
      FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == body, "an installed model other than its bytes");
      FUZZ_CHECK(models.preferred() == model, "an installed model not preferred while none other is");
    } else {
      FUZZ_CHECK(state.kind == Kind::failed && !QFileInfo::exists(installed),
                 "bytes without the published digest were installed");
    }
  }
  QDir(folder).removeRecursively();
  QFile::remove(folder + ".conf");
}
