#pragma once

#include <QString>

// Every place on disk the application uses, resolved from the environment on
// each call so that a test can point the whole program at a temporary home.
namespace Places {

// ~/.local/share/Tessik (created on demand by the callers that write there).
QString applicationSupport();
// ~/.cache/Tessik
QString caches();
// The user's Downloads folder, else the home folder.
QString downloads();

// The folder that holds the running program (bin/ of a build or install tree).
QString programFolder();
// share/tessik beside bin/: Fonts/, Fonts/Captions/, Icons/, Brands/, Art/Pets/.
QString resourceFolderCandidate();
// libexec/tessik beside bin/: ffmpeg, ffprobe, whisper-cli.
QString helperFolder();

}
