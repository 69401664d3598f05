#pragma once

#include <QByteArray>
#include <QString>

// Whole files the program keeps: the records the user's work lives in (drafts,
// presets) and downloaded caches.
namespace StoredFile {

// Writes the bytes whole into path through a temporary file, creating the
// folder first: the file holds either the old or the new content. False on failure.
bool writeAtomically(const QString& path, const QByteArray& bytes);

// Moves an unreadable file out of the way so the next save cannot erase it:
// "name.unreadable", else "name.unreadable-2", … beside it. Returns the new path,
// or an empty string when nothing was moved.
QString keepAside(const QString& path);

}  // namespace StoredFile
