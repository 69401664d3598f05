#pragma once

#include <QString>

// Scratch folders, one per job, remembered so that every one still there is
// deleted at quit. Each is also recorded in this process's journal in the
// cache folder, so that a copy of the program that was killed leaves nothing
// behind once the next copy starts. Any thread.
namespace WorkDirectory {

// A new, empty folder, on the volume of near when possible so the finished
// file moves into place without a copy; else tessik-<uuid> in the temporary
// folder. Throws TessikError when no folder can be made.
QString create(const QString& near);

// Deletes the folder with its contents, ignoring errors, and forgets it.
void remove(const QString& folder);

// Removes every remembered folder; called at quit after the helpers ended.
void removeAll();

// Removes the folders recorded by copies of the program that are no longer
// running, and their journals; called once at start. Only recorded folders go,
// never anything found by its name.
void removeLeftovers();

// Caches/Tessik/Work folders: one journal per running copy.
QString journalFolder();

}
