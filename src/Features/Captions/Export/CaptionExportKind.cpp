/*
 * Converts subtitle formats to and from text and JSON, and derives an export's extension, name
 * suffix and label from whichever alternative its variant holds. One name table serves both
 * directions and the extension, so renaming an entry changes stored values and file names
 * together.
 */
#include "Features/Captions/Export/CaptionExportKind.h"

#include "Core/JsonFields.h"

namespace {

constexpr EnumNames<SubtitleFormat, 4> formats{{u"srt", u"vtt", u"ass", u"txt"}};

}

QString toString(SubtitleFormat value) { return formats.name(value); }
std::optional<SubtitleFormat> subtitleFormatFrom(QStringView text) { return formats.from(text); }

QJsonValue toJson(SubtitleFormat value) { return toString(value); }

std::optional<SubtitleFormat> subtitleFormatFromJson(const QJsonValue& value) {
  // toString() gives an empty string for a number or null, so other types are turned away before
  // the lookup.
  if (!value.isString()) return std::nullopt;
  return subtitleFormatFrom(value.toString());
}

std::optional<SubtitleFormat> CaptionExportKind::subtitleFormat() const {
  if (const auto* format = std::get_if<SubtitleFormat>(&value)) return *format;
  return std::nullopt;
}

QString CaptionExportKind::fileExtension() const {
  if (const auto* options = videoOptions()) return toString(options->container);
  if (const auto format = subtitleFormat()) return toString(*format);
  // Only the overlay gets here.
  return QStringLiteral("mov");
}

QString CaptionExportKind::nameSuffix(bool named) const {
  // For an mp4, the stem "clip" gives "clip (captions).mp4", or "clip.mp4" when named.
  if (videoOptions()) return named ? QString() : QStringLiteral(" (captions)");
  if (isOverlay()) return QStringLiteral(" (captions overlay)");
  return {};
}

QString CaptionExportKind::label() const {
  if (const auto* options = videoOptions()) return toString(options->container).toUpper() + QStringLiteral(" with captions");
  if (isOverlay()) return QStringLiteral("Transparent captions");
  // The optional holds a format here, since video and overlay have returned above.
  switch (*subtitleFormat()) {
  case SubtitleFormat::srt: return QStringLiteral("SRT");
  case SubtitleFormat::vtt: return QStringLiteral("WebVTT");
  case SubtitleFormat::ass: return QStringLiteral("ASS");
  case SubtitleFormat::txt: return QStringLiteral("Text");
  }
  return {};
}
