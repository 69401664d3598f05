#pragma once

#include "Features/Captions/Export/VideoExportOptions.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// The subtitle files an export can write; the raw value is also the extension.
enum class SubtitleFormat { srt, vtt, ass, txt };

inline constexpr SubtitleFormat allSubtitleFormats[] = {SubtitleFormat::srt, SubtitleFormat::vtt, SubtitleFormat::ass,
                                                        SubtitleFormat::txt};

QString toString(SubtitleFormat value);
std::optional<SubtitleFormat> subtitleFormatFrom(QStringView text);
QJsonValue toJson(SubtitleFormat value);
std::optional<SubtitleFormat> subtitleFormatFromJson(const QJsonValue& value);

// The transparent captions-only movie; it carries nothing.
struct OverlayExport {
  bool operator==(const OverlayExport&) const = default;
};

// What one export produces: burned-in video with its options, a subtitle file,
// or the overlay. Equal when the same case with equal payloads.
struct CaptionExportKind {
  std::variant<VideoExportOptions, SubtitleFormat, OverlayExport> value;

  bool operator==(const CaptionExportKind&) const = default;

  static CaptionExportKind video(const VideoExportOptions& options) { return {options}; }
  static CaptionExportKind subtitle(SubtitleFormat format) { return {format}; }
  static CaptionExportKind overlay() { return {OverlayExport{}}; }

  const VideoExportOptions* videoOptions() const { return std::get_if<VideoExportOptions>(&value); }
  std::optional<SubtitleFormat> subtitleFormat() const;
  bool isOverlay() const { return std::holds_alternative<OverlayExport>(value); }

  // "mp4" or "mov" for video, the format's raw value for subtitles, "mov" for the overlay.
  QString fileExtension() const;
  // " (captions)" for video unless the document is named, " (captions overlay)"
  // for the overlay, nothing for subtitles.
  QString nameSuffix(bool named) const;
  // The short name of the output in the activity list and the history.
  QString label() const;
};
