// The settings file (the INI text QSettings keeps on Linux) as the program
// reads it back at start: the save folder and where files go, the speech
// model preferred, the caption store's language, export choice and video
// options. Every value read is one the program can use.
#include "Core/AppSettings.h"
#include "Core/SettingsFile.h"
#include "Core/WhisperModels.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

TESSIK_FUZZ_TARGET(Settings) {
  // A fresh name each time: QSettings keeps what it read of a file by its path.
  static int run = 0;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/fuzz";
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/Tessik-%1.conf").arg(++run);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) Fuzz::fail(__FILE__, __LINE__, "cannot write");
  }
  SettingsFile::screen(path);
  {
    QSettings defaults(path, QSettings::IniFormat);
    AppSettings settings(defaults);
    FUZZ_CHECK(!settings.saveDirectory().isEmpty(), "an empty save folder");
    FUZZ_CHECK(!settings.outputDirectory(QStringLiteral("/media/clip.mp4")).isEmpty(), "an empty output folder");
    WhisperModels models(QDir(folder).filePath(QStringLiteral("Models")), &defaults);
    CaptionPresets presets(QDir(folder).filePath(QStringLiteral("presets.json")));
    CaptionStore store(settings, models, presets, defaults);
    const VideoExportOptions& video = store.videoOptions();
    FUZZ_CHECK(std::isfinite(video.megabytes) && video.megabytes > 0, "a size target that is not positive");
    FUZZ_CHECK(videoExportOptionsFromJson(toJson(video)) == video, "video options that do not read back");
    FUZZ_CHECK(exportChoiceFromJson(toJson(store.exportChoice())) == store.exportChoice(),
               "an export choice that does not read back");
    FUZZ_CHECK(whisperModelFrom(toString(models.preferred())) == models.preferred(), "an unknown preferred model");
  }
  QDir(folder).removeRecursively();
}
