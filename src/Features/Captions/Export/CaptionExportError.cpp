/*
 * Builds the errors an export ends with, each pairing a failure case with the sentence the user
 * reads; the size case also carries its byte target.
 */
#include "Features/Captions/Export/CaptionExportError.h"

#include "Core/DisplayFormat.h"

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
  QString size = Format::bytes(bytes);
  // The space after the zero limits the match to a whole number before its unit: "50.5 MB" stays
  // as it is.
  size.replace(QStringLiteral(".0 "), QStringLiteral(" "));
  return QStringLiteral("This video can't get under ") + size + QStringLiteral(". Try a larger size.");
}
