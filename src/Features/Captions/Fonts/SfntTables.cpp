/*
 * Reads big-endian font structures straight from bytes, in three steps: where each face starts,
 * then one table of a face, then a string inside a name table. The first two share one face check,
 * so a face that fails it yields nothing from either. That check covers only where tables lie, not
 * what they hold, so the string reader checks its own bounds again.
 */
#include "Features/Captions/Fonts/SfntTables.h"

#include <QtEndian>


namespace SfntTables {
namespace {

// The sum is made in 64 bits, so 32-bit offsets and lengths from the data cannot wrap round. u16
// and u32 check nothing themselves: a call here must come first.
bool has(const QByteArray& data, quint64 offset, quint64 length) {
  return offset + length <= quint64(data.size());
}

quint16 u16(const QByteArray& data, quint64 offset) {
  return qFromBigEndian<quint16>(data.constData() + offset);
}

quint32 u32(const QByteArray& data, quint64 offset) {
  return qFromBigEndian<quint32>(data.constData() + offset);
}

constexpr quint32 tagOf(const char* tag) {
  return quint32(quint8(tag[0])) << 24 | quint32(quint8(tag[1])) << 16 | quint32(quint8(tag[2])) << 8 |
         quint32(quint8(tag[3]));
}

bool faceWellFormed(const QByteArray& data, quint32 offset) {
  if (!has(data, offset, 12)) return false;
  const quint32 version = u32(data, offset);
  if (version != 0x00010000 && version != tagOf("OTTO") && version != tagOf("true")) return false;
  const quint16 count = u16(data, offset + 4);
  if (count == 0 || !has(data, offset + 12, quint64(count) * 16)) return false;
  int required = 0;
  for (quint16 i = 0; i < count; ++i) {
    const quint64 record = offset + 12 + quint64(i) * 16;
    const quint32 tag = u32(data, record);
    // Table offsets count from the start of the data, not of the face, so the faces of a
    // collection can share tables.
    if (!has(data, u32(data, record + 8), u32(data, record + 12))) return false;
    if (tag == tagOf("cmap") || tag == tagOf("head") || tag == tagOf("name")) ++required;
  }
  return required == 3;
}

}

QList<quint32> faceOffsets(const QByteArray& data) {
  if (!has(data, 0, 12)) return {};
  QList<quint32> offsets;
  if (u32(data, 0) == tagOf("ttcf")) {
    const quint32 count = u32(data, 8);
    if (count == 0 || !has(data, 12, quint64(count) * 4)) return {};
    for (quint32 i = 0; i < count; ++i) offsets.append(u32(data, 12 + quint64(i) * 4));
  } else {
    offsets.append(0);
  }
  // One bad face empties the whole list.
  for (quint32 offset : offsets)
    if (!faceWellFormed(data, offset)) return {};
  return offsets;
}

QByteArray table(const QByteArray& data, quint32 faceOffset, const char* tag) {
  if (!faceWellFormed(data, faceOffset)) return {};
  const quint16 count = u16(data, faceOffset + 4);
  for (quint16 i = 0; i < count; ++i) {
    const quint64 record = faceOffset + 12 + quint64(i) * 16;
    if (u32(data, record) == tagOf(tag)) return data.mid(u32(data, record + 8), u32(data, record + 12));
  }
  return {};
}

QString name(const QByteArray& nameTable, quint16 nameId) {
  if (!has(nameTable, 0, 6)) return {};
  const quint16 count = u16(nameTable, 2);
  const quint64 strings = u16(nameTable, 4);
  // Lower rank wins: Windows Unicode BMP/full, Unicode platform, Macintosh Roman.
  int bestRank = 99;
  QString best;
  for (quint16 i = 0; i < count; ++i) {
    const quint64 record = 6 + quint64(i) * 12;
    if (!has(nameTable, record, 12)) break;
    if (u16(nameTable, record + 6) != nameId) continue;
    const quint16 platform = u16(nameTable, record);
    const quint16 encoding = u16(nameTable, record + 2);
    const quint16 language = u16(nameTable, record + 4);
    int rank;
    if (platform == 3 && (encoding == 1 || encoding == 10)) rank = language == 0x409 ? 0 : 1;
    else if (platform == 0) rank = 2;
    else if (platform == 1 && encoding == 0) rank = language == 0 ? 3 : 4;
    else continue;
    // A tie keeps the earlier record. Macintosh Roman English (3), then Windows German (1), then
    // Windows 0x409 (0) each replace the last.
    if (rank >= bestRank) continue;
    const quint64 length = u16(nameTable, record + 8);
    const quint64 at = strings + u16(nameTable, record + 10);
    // Skipped before bestRank changes, so a damaged record cannot shut out a poorer but readable
    // one.
    if (!has(nameTable, at, length)) continue;
    QString text;
    if (platform == 1) {
      text = QString::fromLatin1(nameTable.constData() + at, qsizetype(length));
    } else {
      // An odd last byte is dropped: length 7 gives 3 units.
      QList<char16_t> units(qsizetype(length / 2));
      for (qsizetype k = 0; k < units.size(); ++k) units[k] = u16(nameTable, at + quint64(k) * 2);
      text = QString::fromUtf16(units.constData(), units.size());
    }
    bestRank = rank;
    best = text;
  }
  return best;
}

}
