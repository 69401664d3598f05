#pragma once

#include <QString>

#include <optional>

// The helper programs, looked for only in the helper folder beside the program
// (libexec/tessik), each once per process: a helper added later is not found,
// one removed later is still reported.
namespace ToolPaths {

std::optional<QString> ffmpeg();
std::optional<QString> ffprobe();
std::optional<QString> whisper();

// Tests replace the helper folder; the locations are looked up again from it.
void useFolderForTesting(const QString& folder);

}
