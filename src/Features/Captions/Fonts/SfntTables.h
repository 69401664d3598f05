#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the table structure of TrueType / OpenType fonts and collections
// (.ttf, .otf, .ttc) from their bytes, without any font engine.
namespace SfntTables {

// Start of each face's table directory: one entry for a single font, one per
// face for a collection. Empty when the bytes are not a font, or when any
// face lacks the cmap, head or name table or has a table reaching past the
// end of the data (a truncated or damaged file).
QList<quint32> faceOffsets(const QByteArray& data);

// The bytes of the table tagged `tag` (four characters) of the face whose
// directory starts at faceOffset; empty when the face has no such table.
QByteArray table(const QByteArray& data, quint32 faceOffset, const char* tag);

// A name-table string (6 is the PostScript name, 1 the family, 16 the
// typographic family). Windows Unicode records are preferred, then Unicode
// platform records, then Macintosh Roman; empty when none is present.
QString name(const QByteArray& nameTable, quint16 nameId);

}
