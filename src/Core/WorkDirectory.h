#pragma once

#include <QString>

// Scratch folders, one per job, remembered so that every one still there is
// deleted at quit. Any thread.
namespace WorkDirectory {

// A new, empty folder, on the volume of near when possible so the finished
// file moves into place without a copy; else tessik-<uuid> in the temporary
// folder. Throws TessikError when no folder can be made.
QString create(const QString& near);

// Deletes the folder with its contents, ignoring errors, and forgets it.
void remove(const QString& folder);

// Removes every remembered folder; called at quit after the helpers ended.
void removeAll();

}
