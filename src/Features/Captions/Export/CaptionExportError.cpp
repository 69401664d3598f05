#include "Features/Captions/Export/CaptionExportError.h"

#include <array>

namespace {

// Decimal units, one decimal below 100 above bytes: 50 million is "50.0 MB".
QString formattedBytes(std::int64_t count) {
  static const std::array<const char*, 5> units{"B", "kB", "MB", "GB", "TB"};
  double value = double(count);
  std::size_t unit = 0;
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  const int decimals = unit > 0 && value < 100 ? 1 : 0;
  return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}

CaptionExportError CaptionExportError::failed(const QString& message) {
  return CaptionExportError(CaptionExportFailure::failed, message);
}

CaptionExportError CaptionExportError::tooSmall(std::int64_t bytes) {
  return CaptionExportError(CaptionExportFailure::tooSmall, tooSmallMessage(bytes), bytes);
}

CaptionExportError CaptionExportError::noVideo() {
  return CaptionExportError(CaptionExportFailure::noVideo, QStringLiteral("This file has no picture to put captions on."));
}

QString CaptionExportError::tooSmallMessage(std::int64_t bytes) {
  // A whole number keeps no ".0": "50.0 MB" reads "50 MB".
  QString size = formattedBytes(bytes);
  size.replace(QStringLiteral(".0 "), QStringLiteral(" "));
  return QStringLiteral("This video can't get under ") + size + QStringLiteral(". Try a larger size.");
}
