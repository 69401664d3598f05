// ffprobe's JSON stream list: what the probe makes of it, or "unsupported".
// Picture sizes that are there are positive.
#include "Features/Files/FFmpeg.h"
#include "FuzzTarget.h"

TESSIK_FUZZ_TARGET(FfprobeJson) {
  for (const char* file : {"/media/clip.mp4", "/media/sound.wav", "/media/noextension"}) {
    try {
      const ProbedFile probed = FFmpeg::probedFile(QString::fromLatin1(file), 0, data);
      FUZZ_CHECK(!probed.width || *probed.width > 0, "a probed width that is not positive");
      FUZZ_CHECK(!probed.height || *probed.height > 0, "a probed height that is not positive");
    } catch (const MediaError&) {
    }
  }
}
