#include "Features/Captions/Export/VideoExportOptions.h"

#include <QJsonValue>

#include <cmath>

namespace {

template <class E, std::size_t N>
std::optional<E> named(QStringView text, const std::pair<E, const char*> (&table)[N]) {
  for (const auto& [value, name] : table)
    if (text == QLatin1String(name)) return value;
  return std::nullopt;
}

template <class E, std::size_t N>
QString nameOf(E value, const std::pair<E, const char*> (&table)[N]) {
  for (const auto& [v, name] : table)
    if (v == value) return QLatin1String(name);
  return {};
}

constexpr std::pair<VideoContainer, const char*> containers[] = {{VideoContainer::mp4, "mp4"}, {VideoContainer::mov, "mov"}};
constexpr std::pair<VideoCodec, const char*> codecs[] = {{VideoCodec::h264, "h264"}, {VideoCodec::hevc, "hevc"}};
constexpr std::pair<ExportQuality, const char*> qualities[] = {
    {ExportQuality::best, "best"}, {ExportQuality::balanced, "balanced"}, {ExportQuality::small, "small"},
    {ExportQuality::size, "size"}};

bool usableMegabytes(double value) { return std::isfinite(value) && value > 0; }

}

QString toString(VideoContainer value) { return nameOf(value, containers); }
QString toString(VideoCodec value) { return nameOf(value, codecs); }
QString toString(ExportQuality value) { return nameOf(value, qualities); }
std::optional<VideoContainer> videoContainerFrom(QStringView text) { return named(text, containers); }
std::optional<VideoCodec> videoCodecFrom(QStringView text) { return named(text, codecs); }
std::optional<ExportQuality> exportQualityFrom(QStringView text) { return named(text, qualities); }

QJsonObject toJson(const VideoExportOptions& o) {
  return QJsonObject{{"container", toString(o.container)},
                     {"codec", toString(o.codec)},
                     {"quality", toString(o.quality)},
                     {"megabytes", usableMegabytes(o.megabytes) ? o.megabytes : VideoExportOptions{}.megabytes},
                     {"cleanVoice", o.cleanVoice}};
}

std::optional<VideoExportOptions> videoExportOptionsFromJson(const QJsonObject& object) {
  const QJsonValue container = object.value("container"), codec = object.value("codec"),
                   quality = object.value("quality"), megabytes = object.value("megabytes"),
                   cleanVoice = object.value("cleanVoice");
  if (!container.isString() || !codec.isString() || !quality.isString() || !megabytes.isDouble() || !cleanVoice.isBool())
    return std::nullopt;
  const auto c = videoContainerFrom(container.toString());
  const auto v = videoCodecFrom(codec.toString());
  const auto q = exportQualityFrom(quality.toString());
  if (!c || !v || !q || !usableMegabytes(megabytes.toDouble())) return std::nullopt;
  return VideoExportOptions{*c, *v, *q, megabytes.toDouble(), cleanVoice.toBool()};
}
