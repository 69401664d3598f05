#pragma once

#include "Features/Files/MediaKind.h"

#include <QString>

#include <optional>

// What the media probe found in a file.
struct ProbedFile {
  MediaKind kind = MediaKind::video;
  QString format;                    // the extension upper-cased
  std::optional<int> width;          // displayed, after the stream's rotation
  std::optional<int> height;
  std::optional<QString> videoCodec;  // as ffprobe names it
  std::optional<QString> audioCodec;

  bool operator==(const ProbedFile&) const = default;
};
