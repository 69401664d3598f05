#pragma once

#include "Features/Captions/Engine/CaptionDraft.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The safe areas of the short-video platforms, as fractions of the video
// measured inwards from each edge.
struct SafeZoneInsets {
  double top = 0;
  double bottom = 0;
  double left = 0;
  double right = 0;

  bool operator==(const SafeZoneInsets&) const = default;
};

namespace SafeZoneGuide {

// None for SafeZone::none.
std::optional<SafeZoneInsets> insets(SafeZone zone);
// "No guides", "TikTok", "Reels", "Shorts".
QString label(SafeZone zone);
// Guides show only over a 9:16 output.
bool applies(QSizeF output);
// The safe rectangle inside the video's rectangle (y down), when the guide shows.
std::optional<QRectF> safeRect(SafeZone zone, QSizeF output, const QRectF& video);

}
