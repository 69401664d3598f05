// ffprobe's JSON stream list: what the probe makes of it, or "unsupported".
// (The picture size it reports only sets an encoder's bit rate, within limits,
// so any size is one the loader can use.)
#include "Features/Files/FFmpeg.h"
#include "FuzzTarget.h"

#include <QFileInfo>

TESSIK_FUZZ_TARGET(FfprobeJson) {
  for (const char* file : {"/media/clip.mp4", "/media/sound.wav", "/media/noextension"}) {
    const QString path = QString::fromLatin1(file);
    try {
      const ProbedFile probed = FFmpeg::probedFile(path, 0, data);
      FUZZ_CHECK(probed.format == QFileInfo(path).suffix().toUpper(), "a format other than the file's extension");
      FUZZ_CHECK(probed.kind != MediaKind::image, "a probe that reads as a picture file");
    } catch (const MediaError&) {
    }
  }
}
