/*
 * Finds out what a media file holds by running ffprobe and reading its JSON. probe() guards the
 * run: it checks the file and the tool, applies the time limit and turns failures into exceptions.
 * probedFile() then does the reading without starting anything, taking the first video and the
 * first audio stream as the file's picture and sound.
 */
#include "Features/Files/FFmpeg.h"

#include "Core/JsonFields.h"
#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace FFmpeg {
namespace {

struct Stream {
  std::optional<QString> codecType;
  std::optional<QString> codecName;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<double> rotation;  // of the first side data that has one
  double sampleAspect = 1;          // "64:45"; square when missing, zero or absurd

  // fmod keeps the sign, so the absolute value lets 90, -90 and 270 all count as sideways, while 0
  // and 180 don't.
  bool isSideways() const { return std::abs(std::fmod(rotation.value_or(0), 180.0)) == 90.0; }
};

// The decoding is strict: a listed key with a value of the wrong type fails
// the whole document, as an absent one never does.
std::vector<Stream> decodeStreams(const QByteArray& json) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return {};
  std::vector<Stream> streams;
  using namespace JsonFields;
  try {
    for (const QJsonValue& item : optionalArray(document.object(), u"streams").value_or(QJsonArray())) {
      const QJsonObject o = asObject(item, u"streams");
      Stream s;
      s.codecType = optionalString(o, u"codec_type");
      s.codecName = optionalString(o, u"codec_name");
      s.width = optionalInteger(o, u"width");
      s.height = optionalInteger(o, u"height");
      if (const auto sar = optionalString(o, u"sample_aspect_ratio")) {
        const QStringList parts = sar->split(u':');
        // "64:45" gives about 1.42. "0:1" or text without exactly one colon gives 0, which the
        // range check drops, leaving pixels square.
        const double aspect = parts.size() == 2 && parts[1].toDouble() > 0 ? parts[0].toDouble() / parts[1].toDouble() : 0;
        if (std::isfinite(aspect) && aspect >= 0.1 && aspect <= 10) s.sampleAspect = aspect;
      }
      for (const QJsonValue& side : optionalArray(o, u"side_data_list").value_or(QJsonArray())) {
        const auto rotation = optionalNumber(asObject(side, u"side_data_list"), u"rotation");
        if (rotation && !s.rotation) s.rotation = rotation;
      }
      streams.push_back(std::move(s));
    }
  } catch (const JsonReadError&) {
    return {};
  }
  return streams;
}

// The result points into the given vector, so it must not outlive it.
const Stream* firstOfType(const std::vector<Stream>& streams, QStringView type) {
  for (const Stream& s : streams)
    if (s.codecType && *s.codecType == type) return &s;
  return nullptr;
}

}

ProbedFile probedFile(const QString& file, int status, const QByteArray& json) {
  // A failed run's output isn't parsed at all; having no streams, it ends as unsupported below.
  const std::vector<Stream> streams = status == 0 ? decodeStreams(json) : std::vector<Stream>{};
  const Stream* video = firstOfType(streams, u"video");
  const Stream* audio = firstOfType(streams, u"audio");
  if (!video && !audio) throw MediaError::unsupported();

  const QString extension = QFileInfo(file).suffix();
  ProbedFile result;
  // A known extension outranks the streams: an MP3 whose cover art is listed as a video stream
  // stays audio, and an MP4 with sound only stays video. The streams decide only for unknown
  // extensions.
  result.kind = mediaKindFromExtension(extension).value_or(video ? MediaKind::video : MediaKind::audio);
  result.format = extension.toUpper();
  if (video) {
    // Square pixels first, then the turn.
    std::optional<int> width = video->width;
    // A 720x576 stream at 64:45 becomes 1024 wide; turned sideways it is reported as 576x1024. The
    // lower bound keeps a tiny width from rounding to 0.
    if (width && video->sampleAspect != 1) width = std::max(1, int(std::lround(*width * video->sampleAspect)));
    result.width = video->isSideways() ? video->height : width;
    result.height = video->isSideways() ? width : video->height;
    result.videoCodec = video->codecName;
  }
  if (audio) result.audioCodec = audio->codecName;
  return result;
}

ProbedFile probe(const QString& file, std::stop_token stop) {
  // Only a regular file: a pipe or a device would hold ffprobe (and the opening) for ever.
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes.
  if (::stat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    throw MediaError::unsupported();
  const auto ffprobe = ToolPaths::ffprobe();
  if (!ffprobe) throw MediaError::toolMissing();
  const ProcessRunner::Captured run = ProcessRunner::capture(
      *ffprobe, {"-v", "error", "-print_format", "json", "-show_streams", ProcessRunner::fileArgument(file)}, {},
      std::move(stop), probeTimeLimit);
  // Launch errors are passed on as they are, before the output is looked at.
  if (run.launchError) throw *run.launchError;
  if (run.timedOut) throw MediaError::unsupported();
  return probedFile(file, run.status, run.output.toUtf8());
}

}
