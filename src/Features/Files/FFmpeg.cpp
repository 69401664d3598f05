#include "Features/Files/FFmpeg.h"

#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <vector>

namespace FFmpeg {
namespace {

// The decoding is strict: a listed key with a value of the wrong type fails
// the whole document, as an absent one never does.
struct DecodeError {};

struct Stream {
  std::optional<QString> codecType;
  std::optional<QString> codecName;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<double> rotation;  // of the first side data that has one

  bool isSideways() const { return std::abs(std::fmod(rotation.value_or(0), 180.0)) == 90.0; }
};

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

std::optional<QString> stringAt(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isString()) throw DecodeError{};
  return v.toString();
}

std::optional<double> numberAt(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isDouble()) throw DecodeError{};
  return v.toDouble();
}

std::optional<int> integerAt(const QJsonObject& o, const QString& key) {
  const auto n = numberAt(o, key);
  if (!n) return std::nullopt;
  if (*n != std::trunc(*n) || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
    throw DecodeError{};
  return int(*n);
}

QJsonArray arrayAt(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return {};
  if (!v.isArray()) throw DecodeError{};
  return v.toArray();
}

QJsonObject objectOf(const QJsonValue& v) {
  if (!v.isObject()) throw DecodeError{};
  return v.toObject();
}

std::vector<Stream> decodeStreams(const QByteArray& json) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return {};
  std::vector<Stream> streams;
  try {
    for (const QJsonValue& item : arrayAt(document.object(), QStringLiteral("streams"))) {
      const QJsonObject o = objectOf(item);
      Stream s;
      s.codecType = stringAt(o, QStringLiteral("codec_type"));
      s.codecName = stringAt(o, QStringLiteral("codec_name"));
      s.width = integerAt(o, QStringLiteral("width"));
      s.height = integerAt(o, QStringLiteral("height"));
      for (const QJsonValue& side : arrayAt(o, QStringLiteral("side_data_list"))) {
        const auto rotation = numberAt(objectOf(side), QStringLiteral("rotation"));
        if (rotation && !s.rotation) s.rotation = rotation;
      }
      streams.push_back(std::move(s));
    }
  } catch (const DecodeError&) {
    return {};
  }
  return streams;
}

const Stream* firstOfType(const std::vector<Stream>& streams, QStringView type) {
  for (const Stream& s : streams)
    if (s.codecType && *s.codecType == type) return &s;
  return nullptr;
}

}

ProbedFile probedFile(const QString& file, int status, const QByteArray& json) {
  const std::vector<Stream> streams = status == 0 ? decodeStreams(json) : std::vector<Stream>{};
  const Stream* video = firstOfType(streams, u"video");
  const Stream* audio = firstOfType(streams, u"audio");
  if (!video && !audio) throw MediaError::unsupported();

  const QString extension = QFileInfo(file).suffix();
  ProbedFile result;
  result.kind = mediaKindFromExtension(extension).value_or(video ? MediaKind::video : MediaKind::audio);
  result.format = extension.toUpper();
  if (video) {
    result.width = video->isSideways() ? video->height : video->width;
    result.height = video->isSideways() ? video->width : video->height;
    result.videoCodec = video->codecName;
  }
  if (audio) result.audioCodec = audio->codecName;
  return result;
}

ProbedFile probe(const QString& file, std::stop_token stop) {
  const auto ffprobe = ToolPaths::ffprobe();
  if (!ffprobe) throw MediaError::toolMissing();
  const ProcessRunner::Captured run = ProcessRunner::capture(
      *ffprobe, {"-v", "error", "-print_format", "json", "-show_streams", file}, {}, std::move(stop));
  if (run.launchError) throw *run.launchError;
  return probedFile(file, run.status, run.output.toUtf8());
}

}
