/*
 * Turns a dropped file into a description of a file that the decoder can play. It probes the
 * source, tries it as it is, and otherwise has ffmpeg write a proxy into the cache folder. Source
 * and proxy pass the same inspection, which decodes frames and reads packets near the end. The
 * proxy attempts share one output path and run in order until one passes. The poster and cover art
 * readers answer a null image instead of throwing.
 */
#include "Features/Captions/Media/CaptionMediaLoader.h"

#include "Core/JsonFields.h"
#include "Core/ProcessRunner.h"
#include "Core/Places.h"
#include "Core/ToolPaths.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Features/Captions/Media/VideoFrameScaler.h"
#include "Features/Files/FFmpeg.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace CaptionMediaLoader {
namespace {

constexpr int posterSide = 320;

// Both tests are needed: an mjpeg stream can also be a real video, so the container must be an
// audio one as well.
bool isCoverArt(const ProbedFile& probed) {
  static const QStringList pictureCodecs{"mjpeg", "png", "bmp"};
  return probed.videoCodec && pictureCodecs.contains(*probed.videoCodec) &&
         mediaKindFromExtension(probed.format) == MediaKind::audio;
}

[[noreturn]] void unreadable() { throw CaptionMediaError(CaptionMediaErrorCase::unreadable); }

// A stream decodes from its start and again after a seek into its middle.
void checkDecodes(MediaDecoder& decoder, std::int64_t middle) {
  LibAv::Frame frame = LibAv::makeFrame();
  if (!decoder.next(frame.get())) unreadable();
  decoder.seek(middle);
  if (!decoder.next(frame.get())) unreadable();
}

// The container's index can promise more than a cut-off file holds: the
// stream's packets must really go on to within a second of the stated end.
bool reachesItsEnd(const QString& path, const AVStream* stream, std::int64_t end) {
  // A separate input leaves the caller's decoder where it stands; only the index is taken from its
  // stream.
  const LibAv::InputContext input = LibAv::openInput(path);
  const int index = stream->index;
  if (index >= int(input->nb_streams)) return false;
  const AVStream* s = input->streams[index];
  // With an end at 10 s (900000 ticks) a packet at 810000 or later is enough. Streams under a
  // second only need a packet from 0 on.
  const std::int64_t target = std::max<std::int64_t>(0, end - LibAv::ticksPerSecond);
  for (unsigned i = 0; i < input->nb_streams; ++i)
    input->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  // When the seek fails, reading starts at the beginning, which takes longer but gives the same
  // answer.
  if (av_seek_frame(input.get(), index, LibAv::streamPts(input.get(), s, target), AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
  LibAv::Packet packet = LibAv::makePacket();
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const bool there = packet->stream_index == index && pts != AV_NOPTS_VALUE &&
                       LibAv::sourceTicks(input.get(), s, pts) >= target;
    // The packet must be released before the next read reuses it, so the test above is stored
    // first.
    av_packet_unref(packet.get());
    if (there) return true;
  }
  return false;
}

QStringList proxyArguments(const QString& source, const QString& output, const ProbedFile& probed, bool wantsVideo,
                           bool wantsAudio, bool copyVideo, bool copyAudio) {
  // The attempts write to the same path, so -y is needed to replace what an earlier one left; with
  // -nostdin ffmpeg cannot ask.
  QStringList a{"-hide_banner", "-nostdin", "-nostats", "-y", "-progress", "pipe:1",
                "-i",           ProcessRunner::fileArgument(source)};
  if (wantsVideo) {
    a << "-map" << "0:v:0";
    if (copyVideo) {
      a << "-c:v" << "copy";
      if (probed.videoCodec == QStringLiteral("hevc")) a << "-tag:v" << "hvc1";
    } else {
      // The longer side decides: 3840 x 2160 goes to libx264, 5120 x 2880 to libx265. Unknown
      // sides count as 0 and so take libx264.
      const bool hevc = std::max(probed.width.value_or(0), probed.height.value_or(0)) > 4096;
      // yuv420p stores colour at half size both ways, so odd sides lose one pixel: 1921 becomes
      // 1920.
      a << "-vf" << "crop=w='2*trunc(iw/2)':h='2*trunc(ih/2)',format=yuv420p";
      a << "-c:v" << (hevc ? "libx265" : "libx264");
      a << videoQuality(probed.width, probed.height);
      // In place of the hardware encoder's speed.
      a << "-preset" << "veryfast";
      // A key frame every two seconds, whatever the frame rate, so that a seek
      // decodes at most two seconds of pictures (the encoders' own default is
      // 250 frames).
      a << "-force_key_frames" << "expr:gte(t,n_forced*2)" << "-forced-idr" << "1";
      if (hevc) a << "-tag:v" << "hvc1";
    }
  }
  if (wantsAudio) {
    a << "-map" << "0:a:0";
    if (copyAudio)
      a << "-c:a" << "copy";
    else
      a << "-c:a" << "aac" << "-b:a" << "192k";
  }
  a << "-sn" << "-dn" << "-map_metadata" << "-1" << "-movflags" << "+faststart" << ProcessRunner::fileArgument(output);
  return a;
}

}

QString cacheDirectory(const QUuid& document) {
  return QDir(Places::caches()).filePath(QStringLiteral("Captions/") + JsonFields::uuidText(document));
}

// Removes the parent of the folders that cacheDirectory names, so the proxies of all documents go,
// not those of one.
void clearCaches() { QDir(QDir(Places::caches()).filePath(QStringLiteral("Captions"))).removeRecursively(); }

std::pair<bool, bool> wantedStreams(const ProbedFile& probed) {
  // Refused here because a silent image would otherwise be reported below as a file without video
  // or sound.
  if (probed.kind == MediaKind::image) unreadable();
  const bool wantsVideo = probed.kind == MediaKind::video && probed.videoCodec && !isCoverArt(probed);
  const bool wantsAudio = probed.audioCodec.has_value();
  if (!wantsVideo && !wantsAudio) throw CaptionMediaError(CaptionMediaErrorCase::empty);
  return {wantsVideo, wantsAudio};
}

ProxyPlan proxyPlan(const QString& source, const QString& cache, const ProbedFile& probed) {
  const auto [wantsVideo, wantsAudio] = wantedStreams(probed);
  ProxyPlan plan;
  plan.output = QDir(cache).filePath(wantsVideo ? QStringLiteral("preview.mp4") : QStringLiteral("preview.m4a"));
  const bool copyVideo = probed.videoCodec == QStringLiteral("h264") || probed.videoCodec == QStringLiteral("hevc");
  const bool copyAudio = probed.audioCodec == QStringLiteral("aac");
  // The first attempt copies what the proxy can hold as it is. H.264 with MP3 copies the picture
  // and encodes only the sound.
  plan.attempts.push_back(proxyArguments(source, plan.output, probed, wantsVideo, wantsAudio, copyVideo, copyAudio));
  // Copied streams may still fail to play, so a second attempt encodes everything. When nothing
  // was copied it would only repeat the first.
  if (copyVideo || copyAudio)
    plan.attempts.push_back(proxyArguments(source, plan.output, probed, wantsVideo, wantsAudio, false, false));
  return plan;
}

QStringList videoQuality(std::optional<int> width, std::optional<int> height) {
  // Six bits a second for each pixel, multiplied in 64 bits: 1920 x 1080 gives 12441600. 640 x 360
  // is raised to 4000000 and 7680 x 4320 held to 80000000.
  const std::int64_t bits = std::int64_t(width.value_or(1920)) * std::int64_t(height.value_or(1080)) * 6;
  return {QStringLiteral("-b:v"), QString::number(std::clamp<std::int64_t>(bits, 4'000'000, 80'000'000))};
}

// The nominal rate comes first, then the inverse of the shortest frame, then 30. A nominal 0 with
// frames of 0.04 s gives 25; a nominal 120 is usable but is held to 60.
double frameRateFor(double nominal, std::optional<double> minimumFrameDuration) {
  const auto usable = [](double rate) { return std::isfinite(rate) && rate >= 1 && rate <= 240; };
  double rate = 30;
  if (usable(nominal)) {
    rate = nominal;
  } else {
    const double candidate =
        minimumFrameDuration && std::isfinite(*minimumFrameDuration) && *minimumFrameDuration > 0
            ? 1.0 / *minimumFrameDuration
            : 0;
    if (usable(candidate)) rate = candidate;
  }
  return std::clamp(rate, 10.0, 60.0);
}

CaptionMedia inspect(const QString& path, const QString& source, bool wantsVideo, bool wantsAudio) {
  try {
    MediaDecoder video(path, AVMEDIA_TYPE_VIDEO);
    MediaDecoder audio(path, AVMEDIA_TYPE_AUDIO);
    if (!video.hasStream() && !audio.hasStream()) unreadable();
    // A wanted stream that is missing fails the file, so load() moves on to a proxy instead of
    // opening it without picture or sound.
    if ((wantsVideo && !video.hasStream()) || (wantsAudio && !audio.hasStream())) unreadable();

    std::int64_t end = 0;
    // The longest stream sets the duration; an unknown end counts as 0, and the file fails if no
    // stream has one.
    for (const MediaDecoder* d : {&video, &audio})
      if (d->hasStream()) end = std::max(end, d->endTicks().value_or(0));
    const double duration = LibAv::secondsFromTicks(end);
    if (!std::isfinite(duration) || duration <= 0) unreadable();

    // A stream that is there but does not play fails the file even when it is not wanted.
    for (MediaDecoder* d : {&video, &audio})
      if (d->hasStream()) {
        checkDecodes(*d, end / 2);
        // A stream without an end of its own is held to the end of the file.
        if (!reachesItsEnd(path, d->stream(), d->endTicks().value_or(end))) unreadable();
      }

    CaptionMedia media;
    media.source = source;
    media.playable = path;
    media.duration = duration;
    media.hasVideo = wantsVideo && video.hasStream();
    media.hasAudio = audio.hasStream();
    if (video.hasStream()) {
      media.size = QSizeF(video.displaySize());
      media.sampleAspect = video.geometry().sampleAspect;
      media.mirrored = video.geometry().mirrored;
      const AVCodecParameters* colour = video.stream()->codecpar;
      media.toneMapped = colour->color_trc == AVCOL_TRC_ARIB_STD_B67 || colour->color_trc == AVCOL_TRC_SMPTE2084 ||
                         colour->color_primaries == AVCOL_PRI_BT2020;
      const AVStream* s = video.stream();
      // An unknown average rate has a zero denominator; 0 makes frameRateFor turn to the shortest
      // frame.
      const double nominal = s->avg_frame_rate.den > 0 ? av_q2d(s->avg_frame_rate) : 0;
      const std::optional<double> shortest =
          s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0 ? std::optional(av_q2d(av_inv_q(s->r_frame_rate)))
                                                             : std::nullopt;
      media.frameRate = frameRateFor(nominal, shortest);
    }
    return media;
  } catch (const LibAv::ReadError&) {
    // Read errors become the same media error as a failed check, so callers handle one kind.
    unreadable();
  }
}

CaptionMedia load(const QString& source, const QString& cache, std::stop_token stop) {
  ProbedFile probed;
  try {
    probed = FFmpeg::probe(source, stop);
  } catch (...) {
    // A cancelled probe may end in some other error, so the stop request decides which one the
    // caller sees.
    if (stop.stop_requested()) throw Cancelled();
    throw;
  }
  // Called outside the try blocks, so an image or an empty file ends the load before any proxy is
  // made.
  const auto [wantsVideo, wantsAudio] = wantedStreams(probed);
  try {
    // libav reads protocols in file names as ffmpeg does.
    return inspect(ProcessRunner::fileArgument(source), source, wantsVideo, wantsAudio);
  } catch (...) {
    // The source does not play as it is: a proxy follows.
  }
  // A closed document's folder is never made again by its cancelled load.
  if (stop.stop_requested()) throw Cancelled();
  if (!QDir().mkpath(cache))
    throw TessikError(QStringLiteral("Tessik couldn't make a folder for this file in its cache."));

  const ProxyPlan plan = proxyPlan(source, cache, probed);
  // Holds the failure to report once the attempts run out; each failed attempt replaces it, so the
  // last one is thrown.
  std::exception_ptr pending = std::make_exception_ptr(CaptionMediaError(CaptionMediaErrorCase::unreadable));
  for (const QStringList& arguments : plan.attempts) {
    if (stop.stop_requested()) throw Cancelled();
    try {
      const auto ffmpeg = ToolPaths::ffmpeg();
      if (!ffmpeg) throw MediaError::toolMissing();
      const ProcessRunner::Captured run =
          ProcessRunner::capture(*ffmpeg, arguments, {}, stop, {}, ProcessRunner::progressQuietLimit());
      // Checked before the result, as a run that was stopped can also look like one that failed.
      if (stop.stop_requested()) throw Cancelled();
      if (run.launchError) throw *run.launchError;
      // The file itself hangs: another attempt would read it the same way.
      if (run.timedOut) throw CaptionMediaError(CaptionMediaErrorCase::stalled);
      if (run.status != 0) unreadable();
      // A clean exit is not enough: the proxy must pass the same checks as the source, or the next
      // attempt runs.
      return inspect(plan.output, source, wantsVideo, wantsAudio);
    } catch (const Cancelled&) {
      throw;
    } catch (const CaptionMediaError& e) {
      // Leaves the loop at once, while other media errors let the next attempt start.
      if (e.kind() == CaptionMediaErrorCase::stalled) throw;
      pending = std::current_exception();
    } catch (...) {
      pending = std::current_exception();
    }
  }
  std::rethrow_exception(pending);
}

QImage thumbnail(const CaptionMedia& media) {
  if (!media.hasVideo) return {};
  try {
    MediaDecoder decoder(media.playable, AVMEDIA_TYPE_VIDEO);
    if (!decoder.hasStream()) return {};
    // A third of the way in, but at most one second: 30 s of media gives 1 s, 1.5 s gives 0.5 s.
    const std::int64_t target = LibAv::ticksFromSeconds(std::min(media.duration / 3.0, 1.0));
    decoder.seek(target);
    // The frame showing at the target: the last one that starts at or before it.
    LibAv::Frame shown = LibAv::makeFrame(), next = LibAv::makeFrame();
    bool have = false;
    while (decoder.next(next.get())) {
      if (have && decoder.frameTicks(next.get()) > target) break;
      // Swapping keeps the newest picture in shown and lets the next read overwrite the older one,
      // without copying pixels.
      std::swap(shown, next);
      have = true;
      // A first frame that already starts after the target is used as it is, since nothing earlier
      // came.
      if (decoder.frameTicks(shown.get()) > target) break;
    }
    if (!have) return {};
    const QSize upright = decoder.displaySize();
    if (upright.isEmpty()) return {};
    // Only ever shrinks: 1920 x 1080 becomes 320 x 180, and 200 x 100 stays. The empty check above
    // keeps the divisor from being zero.
    const double scale = std::min(1.0, double(posterSide) / double(std::max(upright.width(), upright.height())));
    // A very flat picture keeps at least one row: 4000 x 3 would otherwise round to a height of 0.
    const QSize output(std::max(1, int(std::lround(upright.width() * scale))),
                       std::max(1, int(std::lround(upright.height() * scale))));
    VideoFrameScaler scaler(decoder.geometry(), QRectF(QPointF(0, 0), QSizeF(upright)), output);
    return scaler.convert(shown.get());
  } catch (...) {
    return {};
  }
}

QImage coverArt(const QString& path) {
  try {
    const LibAv::InputContext input = LibAv::openInput(path);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVStream* s = input->streams[i];
      if (!(s->disposition & AV_DISPOSITION_ATTACHED_PIC) || s->attached_pic.size <= 0) continue;
      const QImage image =
          QImage::fromData(reinterpret_cast<const uchar*>(s->attached_pic.data), s->attached_pic.size);
      // A picture that cannot be read does not end the search; a later stream may hold another.
      if (!image.isNull()) return image;
    }
  } catch (...) {
  }
  // Reached both when no stream holds a usable picture and when opening the file threw.
  return {};
}

}
