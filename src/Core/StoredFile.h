#pragma once

#include "Core/Errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Whole files the program keeps: the records the user's work lives in (drafts,
// presets, history), written outputs and downloaded caches.
namespace StoredFile {

// A file that could not be written: the sentence, the file and the error number.
class SaveError : public TessikError {
public:
  SaveError(QString message, QString path, int errorNumber)
      : TessikError(std::move(message)), path_(std::move(path)), errorNumber_(errorNumber) {}
  const QString& path() const noexcept { return path_; }
  int errorNumber() const noexcept { return errorNumber_; }

private:
  QString path_;
  int errorNumber_;
};

// What the user is told, where they work, when a record could not be saved:
// what was lost ("your changes"), why, what to do about it, and when Tessik
// tries again ("Tessik tries again with your next change.").
QString failureNotice(const QString& what, const QString& path, int errorNumber, const QString& retry);
// The same for a failure thrown by write(); another error gives its own sentence.
QString failureNotice(const QString& what, const TessikError& error, const QString& retry);

// Writes the bytes whole into path, creating the folder first: a temporary file
// beside it is written, flushed and synced, renamed over path, and the folder
// synced. On any failure the previous file is untouched, the temporary file is
// gone and TessikError says why.
void write(const QString& path, const QByteArray& bytes);

// Moves a finished file over path in the same folder: its bytes synced, the
// rename, then the folder synced, so a crash never leaves a short file under
// path. On failure the previous file is untouched, finished is gone and
// TessikError says why.
void replaceWith(const QString& path, const QString& finished);

// Removes the temporary files that write() calls cut short (a kill, a power
// cut) left in root and the folders below it, except those of a save that
// still runs. Nothing else is touched.
void removeLeftovers(const QString& root);

// write() for caches whose loss costs only a download: false on failure.
bool writeAtomically(const QString& path, const QByteArray& bytes);

// Makes a finished file's bytes durable before it is moved into place: 0, or
// the error number of the failure.
int syncFile(const QString& path);
// Makes the names in a folder durable after a file was renamed into it: 0, or
// the error number of the failure.
int syncFolder(const QString& folder);

// The whole content of path. No value when nothing is there; TessikError when
// something other than a regular file is there (a pipe, a device, a folder) or
// it cannot be read. Never blocks on a pipe.
std::optional<QByteArray> read(const QString& path);

// Moves an unreadable file out of the way so the next save cannot erase it:
// "name.unreadable", else "name.unreadable-2", … beside it. Returns the new path,
// or an empty string when nothing was moved.
QString keepAside(const QString& path);

}  // namespace StoredFile
