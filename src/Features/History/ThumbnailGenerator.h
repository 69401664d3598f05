#pragma once

#include "Features/Files/MediaKind.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The small pictures beside exported files in the history: a frame of a
// video, the picture of an image, the cover art of an audio file. Every
// failure gives no image; the caller shows its own fallback. Blocking and
// stateless: call from worker threads, any number at once.
namespace ThumbnailGenerator {

// Fits the picture within twice the point size (device pixels at scale 2).
// Audio gives its artwork().
std::optional<QImage> generate(const QString& file, MediaKind kind, QSize points);
// The embedded cover picture of an audio file, as stored.
std::optional<QImage> artwork(const QString& file);

}
