#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

enum class VideoContainer { mp4, mov };
enum class VideoCodec { h264, hevc };
enum class ExportQuality { best, balanced, small, size };

QString toString(VideoContainer value);
QString toString(VideoCodec value);
QString toString(ExportQuality value);
std::optional<VideoContainer> videoContainerFrom(QStringView text);
std::optional<VideoCodec> videoCodecFrom(QStringView text);
std::optional<ExportQuality> exportQualityFrom(QStringView text);

// The user's choices for burned-in video, remembered between runs.
struct VideoExportOptions {
  VideoContainer container = VideoContainer::mp4;
  VideoCodec codec = VideoCodec::h264;
  ExportQuality quality = ExportQuality::balanced;
  double megabytes = 50;  // size target in decimal megabytes, read only for ExportQuality::size
  bool cleanVoice = false;

  bool operator==(const VideoExportOptions&) const = default;
};

// All five keys, always. A megabytes value that is not finite and positive is
// written as the default 50, so that what is stored always decodes.
QJsonObject toJson(const VideoExportOptions& options);
// Strict: every key present with its own type, known raw strings, and a finite,
// positive megabytes value; anything else gives no value at all.
std::optional<VideoExportOptions> videoExportOptionsFromJson(const QJsonObject& object);
