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
      FUZZ_CHECK(historyEntryFromLine(line) == entry, "a record that reads back otherwise: " + QString::fromUtf8(line));
      entry.details();
    }
  }
  QFile::remove(file);
}
