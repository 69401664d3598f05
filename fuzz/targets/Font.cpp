// A font file as the program meets one (an added file, a Google download): the
// table reader and FreeType decide whether it is a font; a font's names read
// from its tables, and one Qt accepts draws a line of text.
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/SfntTables.h"
#include "FuzzTarget.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>

TESSIK_FUZZ_TARGET(Font) {
  const QList<quint32> offsets = SfntTables::faceOffsets(data);
  for (const quint32 offset : offsets) {
    FUZZ_CHECK(offset < quint32(data.size()), "a face that starts past the end");
    for (const char* tag : {"name", "head", "hhea", "OS/2", "cmap"}) {
      const QByteArray table = SfntTables::table(data, offset, tag);
      FUZZ_CHECK(table.size() <= data.size(), "a table larger than the file");
    }
    const QByteArray names = SfntTables::table(data, offset, "name");
    for (const quint16 id : {1, 6, 16}) SfntTables::name(names, id);
  }
  if (!CaptionFonts::isFont(data)) return;
  FUZZ_CHECK(!offsets.isEmpty(), "a font without faces");
  // What the font browser does with a preview, and what drawing with a registered face does.
  QRawFont raw(data, 17);
  if (raw.isValid()) {
    SfntTables::name(raw.fontTable("name"), 6);
    raw.glyphIndexesForString(QStringLiteral("Ab"));
  }
  const int id = QFontDatabase::addApplicationFontFromData(data);
  if (id < 0) return;
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (!families.isEmpty()) {
    QImage image(64, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font(families.first());
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(2, 18, QStringLiteral("Ab"));
  }
  QFontDatabase::removeApplicationFont(id);
}
