/*
 * Rebuilds font files table by table. A font is parsed into a map from tag to bytes, one table is
 * replaced or patched, and the map is written out again with a fresh directory. Collections use
 * the same writer, which appends to a shared buffer, so table offsets come out right for a face
 * that does not start at byte 0.
 */
#include "Support/FontFixtures.h"

#include "Core/Bundle.h"

#include <QFile>
#include <QtEndian>

#include <map>

namespace FontFixtures {
namespace {

using Tables = std::map<QByteArray, QByteArray>;

quint16 u16(const QByteArray& d, qsizetype at) { return qFromBigEndian<quint16>(d.constData() + at); }
quint32 u32(const QByteArray& d, qsizetype at) { return qFromBigEndian<quint32>(d.constData() + at); }

void put16(QByteArray& out, quint16 v) {
  char b[2];
  qToBigEndian(v, b);
  out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}

void set32(QByteArray& out, qsizetype at, quint32 v) { qToBigEndian(v, out.data() + at); }

// The map sorts tables by tag, which gives the written directory the ascending order that the
// format asks for.
struct Font {
  quint32 version = 0x00010000;
  Tables tables;
};

// Expects a single font, not a collection: the 16-byte records are read from byte 12, and table
// offsets count from the start of data.
Font parse(const QByteArray& data) {
  Font font;
  font.version = u32(data, 0);
  const quint16 count = u16(data, 4);
  for (quint16 i = 0; i < count; ++i) {
    const qsizetype record = 12 + qsizetype(i) * 16;
    font.tables[data.mid(record, 4)] = data.mid(u32(data, record + 8), u32(data, record + 12));
  }
  return font;
}

// Appends the font with table offsets counted from the start of out.
void write(QByteArray& out, const Font& font) {
  const quint16 count = quint16(font.tables.size());
  // Binary search hints for the directory: 10 tables give power 8 and log 3, so the three fields
  // are 128, 3 and 32.
  quint16 power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  put32(out, font.version);
  put16(out, count);
  put16(out, quint16(power * 16));
  put16(out, log);
  put16(out, quint16(count * 16 - power * 16));
  const qsizetype records = out.size();
  // Reserves the records first, since each offset is known only once the tables before it have
  // been appended.
  out.append(QByteArray(qsizetype(count) * 16, '\0'));
  qsizetype i = 0;
  for (const auto& [tag, bytes] : font.tables) {
    const qsizetype at = records + i++ * 16;
    out.replace(at, 4, tag);
    set32(out, at + 8, quint32(out.size()));
    // The length leaves out the padding added below, which only brings the next table to a 4-byte
    // boundary.
    set32(out, at + 12, quint32(bytes.size()));
    out.append(bytes);
    while (out.size() % 4) out.append('\0');
  }
}

QByteArray nameTable(const std::map<quint16, QString>& names) {
  QByteArray strings;
  QByteArray out;
  put16(out, 0);
  put16(out, quint16(names.size()));
  // Strings start after the 6-byte header and the 12-byte records: six names put them at 78.
  put16(out, quint16(6 + names.size() * 12));
  for (const auto& [id, text] : names) {
    put16(out, 3);
    put16(out, 1);
    put16(out, 0x409);
    put16(out, id);
    // Lengths and offsets count bytes, two for each UTF-16 unit.
    put16(out, quint16(text.size() * 2));
    put16(out, quint16(strings.size()));
    for (QChar c : text) put16(strings, c.unicode());
  }
  return out + strings;
}

}

QByteArray shipped(const QString& fileName) {
  QFile f(Bundle::module().resourcePath() + QStringLiteral("/Fonts/Captions/") + fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray renamed(const QByteArray& bytes, const QString& family, const QString& style, const QString& postscript) {
  Font font = parse(bytes);
  font.tables["name"] = nameTable({{1, family}, {2, style}, {4, family + QLatin1Char(' ') + style},
                                   {6, postscript}, {16, family}, {17, style}});
  QByteArray out;
  write(out, font);
  return out;
}

QByteArray collection(const QList<QByteArray>& fonts) {
  QByteArray out("ttcf");
  put32(out, 0x00010000);
  put32(out, quint32(fonts.size()));
  const qsizetype offsets = out.size();
  out.append(QByteArray(fonts.size() * 4, '\0'));
  for (qsizetype i = 0; i < fonts.size(); ++i) {
    set32(out, offsets + i * 4, quint32(out.size()));
    write(out, parse(fonts[i]));
  }
  return out;
}

QByteArray symbolOnly(const QByteArray& bytes) {
  Font font = parse(bytes);
  QByteArray& os2 = font.tables["OS/2"];
  for (qsizetype at = 42; at < 58; at += 4) set32(os2, at, 0);  // ulUnicodeRange1..4
  // The code page fields end at byte 86, and shorter, older tables do not have them.
  if (os2.size() >= 86) {
    set32(os2, 78, 1u << 31);  // ulCodePageRange1: symbol character set
    set32(os2, 82, 0);
  }
  QByteArray out;
  write(out, font);
  return out;
}

}
