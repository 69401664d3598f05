#pragma once

#include <QString>

// The settings file QSettings keeps, checked before it is first read.
namespace SettingsFile {

// QSettings decodes a value written "@Variant(…)" or "@DateTime(…)" with
// QDataStream, which reserves whatever count the bytes claim: a damaged value
// asks for gigabytes and ends the program. Tessik writes neither form, so every
// line holding one is foreign. Removes those lines from the file at path,
// keeping the file as it was beside it ("name.unreadable", …); everything else
// stays byte for byte (when the lines cannot be told apart, nothing stays).
// Returns whether foreign values were found. Never throws.
bool screen(const QString& path);

}  // namespace SettingsFile
