/*
 * Converts the video export choices to and from JSON, with the enums stored as text through one
 * name table each. Writing replaces an unusable size target with the default, and reading accepts
 * an object whole or rejects it, so the two directions share one test for that number.
 */
#include "Features/Captions/Export/VideoExportOptions.h"

#include "Core/JsonFields.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Names stand in enumerator order. They are also the stored form, so changing one makes objects
// saved with the old name fail to decode.
constexpr EnumNames<VideoContainer, 2> containers{{u"mp4", u"mov"}};
constexpr EnumNames<VideoCodec, 2> codecs{{u"h264", u"hevc"}};
constexpr EnumNames<ExportQuality, 4> qualities{{u"best", u"balanced", u"small", u"size"}};

// The finiteness test is what excludes infinity, which would pass the comparison with zero.
bool usableMegabytes(double value) { return std::isfinite(value) && value > 0; }

}

QString toString(VideoContainer value) { return containers.name(value); }
QString toString(VideoCodec value) { return codecs.name(value); }
QString toString(ExportQuality value) { return qualities.name(value); }
std::optional<VideoContainer> videoContainerFrom(QStringView text) { return containers.from(text); }
std::optional<VideoCodec> videoCodecFrom(QStringView text) { return codecs.from(text); }
std::optional<ExportQuality> exportQualityFrom(QStringView text) { return qualities.from(text); }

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
  // One unknown name or a size of 0 rejects the whole object, even when the size would go unread
  // for the chosen quality.
  if (!c || !v || !q || !usableMegabytes(megabytes.toDouble())) return std::nullopt;
  return VideoExportOptions{*c, *v, *q, megabytes.toDouble(), cleanVoice.toBool()};
}
