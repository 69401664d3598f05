/*
 * Cleans a WAV file with one ffmpeg pass and keeps its length to the sample. run() first makes
 * sure that ffmpeg has the denoiser, then reads the frame count from the input's header. That
 * count goes into the filter graph, which pads or trims to it, and also gives the total time
 * against which progress is measured. The denoiser answers are shared by all callers in the
 * process and guarded by a mutex.
 */
#include "Features/Audio/VoiceIsolation.h"

#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"
#include "Features/Audio/VoiceIsolationError.h"
#include "Features/Files/MediaError.h"

#include <QFile>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace VoiceIsolation {
namespace {

// Speech lives between about 80 Hz and 12 kHz; the denoiser follows the noise
// floor as it changes through the recording.
const QString denoise = QStringLiteral("highpass=f=80,lowpass=f=12000,afftdn=nr=30:nf=-40:tn=1");

// ffmpeg prints one filter's help at once; far longer means it hangs.
constexpr std::chrono::milliseconds probeTimeLimit{30'000};

// Each byte goes through uint8_t because a signed char would extend its sign over the higher bits.
// The bytes 80 BB 00 00 give 128 + 187 * 256 = 48000. The caller makes sure that four bytes are
// there.
std::uint32_t le32(const QByteArray& b, qsizetype at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t le16(const QByteArray& b, qsizetype at) {
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Whether ffmpeg has the denoiser: asked once per ffmpeg, but only an answer
// ffmpeg gave in full is kept. A probe that was killed, ran out of time or
// could not start gives no answer, and the next call asks again.
std::optional<bool> hasDenoiser(const QString& ffmpeg, std::stop_token stop) {
  static std::mutex lock;
  static QMap<QString, bool> known;
  {
    // Held only for the lookup, so a slow probe doesn't block other callers. Two threads may then
    // probe the same ffmpeg at once; the later insert simply replaces the earlier one.
    std::lock_guard guard(lock);
    if (auto it = known.find(ffmpeg); it != known.end()) return *it;
  }
  const auto run = ProcessRunner::capture(ffmpeg, {"-hide_banner", "-h", "filter=afftdn"}, {}, std::move(stop),
                                          probeTimeLimit);
  if (run.launchError || run.timedOut || run.status != 0) return std::nullopt;
  const bool found = run.output.contains(QStringLiteral("Filter afftdn"));
  std::lock_guard guard(lock);
  known.insert(ffmpeg, found);
  return found;
}

}

// Walks the chunks after the 12-byte RIFF header, skipping unknown ones, until it reaches the
// sample data. The frame count comes from that chunk's size, so the format chunk has to come
// before it.
std::optional<WavFormat> readWavFormat(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(12);
  if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return std::nullopt;
  WavFormat format;
  bool haveFormat = false;
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(8);
    if (chunk.size() < 8) return std::nullopt;
    const QByteArray id = chunk.left(4);
    const std::uint32_t size = le32(chunk, 4);
    if (id == "fmt ") {
      const QByteArray body = file.read(qint64(size));
      if (body.size() < 16) return std::nullopt;
      format.channels = le16(body, 2);
      format.sampleRate = int(le32(body, 4));
      format.bitsPerSample = le16(body, 14);
      // At least 8 bits and one channel keep the divisor of the frame count above zero. A rate too
      // large for int turns negative in the cast and is refused here too.
      haveFormat = format.channels > 0 && format.sampleRate > 0 && format.bitsPerSample >= 8;
      // Chunks start at even offsets, so an odd-sized one is followed by a padding byte that its
      // size doesn't count.
      if (size % 2) file.read(1);
    } else if (id == "data") {
      if (!haveFormat) return std::nullopt;
      // A writer that could not go back leaves the size open: the data runs to the end of the file.
      const qint64 available = file.size() - file.pos();
      // A size larger than the rest of a cut-off file is limited to what is there.
      const qint64 bytes = size == 0xFFFFFFFFu ? available : std::min<qint64>(size, available);
      // Whole frames only: 384000 bytes of 32-bit stereo are 384000 / (2 * 4) = 48000 frames, and
      // a partial frame at the end is dropped.
      format.frames = bytes / (qint64(format.channels) * (format.bitsPerSample / 8));
      return format;
    } else if (!file.seek(file.pos() + qint64(size) + qint64(size % 2))) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

QString filterGraph(double mix, std::int64_t frames) {
  // NaN counts as 0, and other values are held within 0 to 1.
  const double m = std::isnan(mix) || mix < 0 ? 0 : std::min(mix, 1.0);
  // apad lengthens a short result and atrim cuts a long one, so both are needed for an exact
  // length.
  const QString exact = QStringLiteral("apad=whole_len=%1,atrim=end_sample=%1").arg(frames);
  if (m >= 1) return denoise + QLatin1Char(',') + exact;
  if (m <= 0) return exact;
  // The weights follow the order of amix's inputs, cleaned first: a mix of 0.75 gives 0.75 cleaned
  // and 0.25 dry. normalize=0 keeps amix from rescaling them.
  return QStringLiteral("asplit=2[dry][wet];[wet]%1[clean];[clean][dry]amix=inputs=2:weights=%2 %3:normalize=0,%4")
      .arg(denoise)
      .arg(m)
      .arg(1 - m)
      .arg(exact);
}

void run(const QString& input, const QString& output, double mix, const std::function<void(double)>& onProgress,
         std::stop_token stop) {
  const auto ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) throw MediaError::toolMissing();
  const std::optional<bool> denoiser = hasDenoiser(*ffmpeg, stop);
  // A stopped probe also gives no answer, so this test must come before the one that reports a
  // failure.
  if (stop.stop_requested()) throw Cancelled();
  if (!denoiser) throw VoiceIsolationError(VoiceIsolationErrorCase::failed);
  if (!*denoiser) throw VoiceIsolationError(VoiceIsolationErrorCase::unavailable);
  const auto format = readWavFormat(input);
  if (!format || format->frames < 1) throw VoiceIsolationError(VoiceIsolationErrorCase::failed);
  if (stop.stop_requested()) throw Cancelled();

  const QStringList arguments{"-hide_banner", "-nostdin", "-nostats", "-y", "-progress", "pipe:1",
                              "-i", ProcessRunner::fileArgument(input), "-af", filterGraph(mix, format->frames),
                              "-c:a", "pcm_f32le", ProcessRunner::fileArgument(output)};
  const ProcessRunner::Started pass =
      ProcessRunner::start(*ffmpeg, arguments, {}, std::nullopt, ProcessRunner::progressQuietLimit());
  // If stop was requested before this line, the callback runs at once, so a request made while the
  // pass was starting isn't lost.
  std::stop_callback onStop(stop, [handle = pass.handle] { handle->terminate(); });
  // 96000 frames at 48000 Hz make 2000000 microseconds, so "out_time_us=500000" reads as 0.25.
  const double totalMicroseconds = double(format->frames) * 1e6 / double(format->sampleRate);
  double reported = 0;
  const QString key = QStringLiteral("out_time_us=");
  while (auto line = pass.lines->next()) {
    if (line->isError || !line->text.startsWith(key)) continue;
    bool ok = false;
    const double us = QStringView(line->text).sliced(key.size()).toDouble(&ok);
    if (!ok) continue;
    const double fraction = us / totalMicroseconds;
    // Passes on steps of at least one hundredth: after 0.25, 0.255 is skipped and 0.27 reported. A
    // value that falls back is dropped, so fractions only rise.
    if (fraction - reported >= 0.01) {
      reported = fraction;
      if (onProgress) onProgress(std::min(fraction, 1.0));
    }
  }
  if (stop.stop_requested()) throw Cancelled();
  if (auto failure = pass.handle->failure()) throw *failure;
  if (pass.handle->timedOut()) throw VoiceIsolationError(VoiceIsolationErrorCase::stalled);
  if (pass.handle->terminationStatus() != 0 || pass.handle->endedBySignal())
    throw VoiceIsolationError(VoiceIsolationErrorCase::failed);
  // The loop may end just short of the full length, so completion is reported separately, and only
  // after the pass is known to have succeeded.
  if (onProgress) onProgress(1.0);
}

}
