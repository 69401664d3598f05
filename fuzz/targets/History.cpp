// The history file (JSON Lines) as the store reads it at start: every listed
// record decodes, has its own id and writes back to a line that reads the same.
#include "Core/JsonFields.h"
#include "Core/StoredFile.h"
#include "Features/History/HistoryStore.h"
#include "FuzzTarget.h"

#include <QFile>
#include <QSet>

TESSIK_FUZZ_TARGET(History) {
  const QString file = HistoryStore::defaultFile();
  StoredFile::write(file, data);
  {
    HistoryStore store(file);
    QSet<QUuid> ids;
    for (const HistoryEntry& entry : store.entries()) {
      FUZZ_CHECK(!ids.contains(entry.id), "two records with one id");
      ids.insert(entry.id);
      QByteArray line;
      try {
        line = toJsonLine(entry);
      } catch (const JsonWriteError&) {
        FUZZ_CHECK(false, "a record read that cannot be written back");
      }
      // A path that is no valid text (an encoded lone surrogate) reads back in its
      // repaired form, which then stays as it is; every other field reads back the same.
      std::optional<HistoryEntry> again = historyEntryFromLine(line);
      FUZZ_CHECK(again.has_value(), "a record that does not read back: " + QString::fromUtf8(line));
      FUZZ_CHECK(again->fileURL.has_value() == entry.fileURL.has_value(), "a record that loses its file");
      const std::optional<HistoryEntry> third = historyEntryFromLine(toJsonLine(*again));
      FUZZ_CHECK(third == again, "a record that changes each time it is written: " + QString::fromUtf8(line));
      again->fileURL = entry.fileURL;
      FUZZ_CHECK(*again == entry, "a record that reads back otherwise: " + QString::fromUtf8(line));
      entry.details();
    }
  }
  QFile::remove(file);
}
