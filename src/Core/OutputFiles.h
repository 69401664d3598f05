#pragma once

#include <QString>

// Output names: kept within the length a file name may have, and placed
// under a free name, one placement at a time across the process.
namespace OutputFiles {

// Longest prefix of stem, in whole characters (grapheme clusters), that with
// suffix fits 230 UTF-16 units and leaves room in the 255 bytes a Linux file
// name may take for suffix and a " N" counter. Never empty unless the first
// character alone does not fit.
QString limited(const QString& stem, const QString& suffix);

// Moves file into folder as "stem.extension", else "stem 2.extension",
// "stem 3.extension" and so on: the first name nothing holds. A "/" or NUL in
// stem becomes "-", so the file always lands in folder itself. Never replaces
// an existing file, also when one appears meanwhile; across volumes the file
// is copied into the folder first. Returns the new path; throws TessikError
// when the move fails for another reason.
QString place(const QString& file, const QString& folder, const QString& stem, const QString& extension);

}
