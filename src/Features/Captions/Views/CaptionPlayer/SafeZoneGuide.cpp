/*
 * Turns a safe zone choice into the rectangle to draw over the video: insets gives fractions per
 * platform, applies checks the output's shape, and safeRect combines both, so no guide or a wrong
 * shape yields nullopt.
 */
#include "Features/Captions/Views/CaptionPlayer/SafeZoneGuide.h"

#include <cmath>

namespace SafeZoneGuide {

std::optional<SafeZoneInsets> insets(SafeZone zone) {
  switch (zone) {
  // The four values follow the struct's order: top, bottom, left, right.
  case SafeZone::tiktok: return SafeZoneInsets{0.075, 0.2, 0.05, 0.14};
  case SafeZone::reels: return SafeZoneInsets{0.11, 0.21, 0.05, 0.12};
  case SafeZone::shorts: return SafeZoneInsets{0.085, 0.19, 0.05, 0.13};
  case SafeZone::none: break;
  }
  return std::nullopt;
}

QString label(SafeZone zone) {
  switch (zone) {
  case SafeZone::none: return QStringLiteral("No guides");
  case SafeZone::tiktok: return QStringLiteral("TikTok");
  case SafeZone::reels: return QStringLiteral("Reels");
  case SafeZone::shorts: return QStringLiteral("Shorts");
  }
  return {};
}

bool applies(QSizeF output) {
  // The height test comes first to avoid dividing by zero; 1080x1920 gives exactly 0.5625.
  return output.height() > 0 && std::abs(output.width() / output.height() - 0.5625) < 0.02;
}

std::optional<QRectF> safeRect(SafeZone zone, QSizeF output, const QRectF& video) {
  const auto in = insets(zone);
  if (!in || !applies(output)) return std::nullopt;
  const double w = video.width(), h = video.height();
  return QRectF(video.x() + in->left * w, video.y() + in->top * h, (1 - in->left - in->right) * w,
                (1 - in->top - in->bottom) * h);
}

}
