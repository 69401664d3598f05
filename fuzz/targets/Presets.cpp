// The presets file as the store reads it at start: an unreadable file gives
// the standard style and no presets. Every style read applies: a caption is
// laid out and drawn with it, and the file writes and reads back unchanged.
#include "Core/StoredFile.h"
#include "Drawing.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "FuzzTarget.h"

#include <QDir>
#include <QFileInfo>

TESSIK_FUZZ_TARGET(Presets) {
  const QString file = CaptionPresets::defaultFile();
  const QString folder = QFileInfo(file).absolutePath();
  QDir(folder).removeRecursively();
  StoredFile::write(file, data);
  QList<CaptionPreset> custom;
  CaptionStyle last;
  {
    CaptionPresets presets(file);
    custom = presets.custom();
    last = presets.lastStyle();
    Fuzz::applyStyle(last, QSizeF(1280, 720));
    int applied = 0;
    for (const CaptionPreset& preset : custom) {
      if (++applied > 3) break;
      Fuzz::applyStyle(preset.style, QSizeF(720, 1280));
    }
    presets.setLastStyle(last);
    presets.flush();
    FUZZ_CHECK(presets.saveError().isEmpty(), "presets read that cannot be written: " + presets.saveError());
  }
  CaptionPresets again(file);
  FUZZ_CHECK(again.custom() == custom, "custom presets that read back otherwise");
  FUZZ_CHECK(again.lastStyle() == last, "a last style that reads back otherwise");
  QDir(folder).removeRecursively();
}
