#pragma once

#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Export/CaptionExportPlan.h"
#include "Features/Captions/Export/FrameCaptions.h"
#include "Features/Captions/Export/VideoExportOptions.h"
#include "Features/Captions/Media/CaptionComposition.h"
#include "Features/Captions/Media/CaptionMedia.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

// The export passes. Each runs on the calling (worker) thread, reports
// progress fractions through the callback from that thread, and throws
// CaptionExportError::failed, LibAv::ReadError for an unreadable source, or
// Cancelled once the stop token is triggered; a pass that does not complete
// leaves no file at the output path.
namespace CaptionExporter {

using Progress = std::function<void(double)>;

// What the engine takes from neighbouring subsystems: how a timeline's cues are
// drawn, and the clean-voice pass (source file, work folder, progress 0...1,
// stop; returns the cleaned sound file on the source's time line).
struct Services {
  std::function<FrameCaptions(const CaptionTimeline& timeline, const CaptionStyle& style)> captions;
  std::function<QString(const QString& source, const QString& workFolder, const Progress& onProgress,
                        std::stop_token stop)>
      cleanVoice;
};

// The services of the running program: the caption renderer and the clean-voice pass of Features/Audio.
Services defaultServices();

// Performs one whole export: makes the destination folder, works in a scratch
// folder on its volume, writes the subtitle file, burned-in video or overlay,
// and moves it under a free name into the folder; returns the placed file's
// path. Progress is the pass number plus the fraction within it, never 1.
// Throws CaptionExportError, Cancelled, LibAv::ReadError or TessikError; every
// way out removes the scratch folder, and only a finished file reaches the
// destination.
QString run(const CaptionExportPlan& plan, const Progress& onProgress = {}, std::stop_token stop = {},
            const Services& services = defaultServices());

// How many nice steps below the calling thread a video pass and every thread
// it starts run (at most 19).
constexpr int exportNiceSteps = 10;

// One burned-in video pass: reads the composition, draws the captions into
// the frames that have any, and writes H.264 or HEVC with AAC sound (when the
// composition has sound) to output, which must not exist yet. The pass runs
// on a thread of its own below the caller's priority (exportNiceSteps).
void encode(const QString& output, const CaptionComposition& composition, const FrameCaptions& captions,
            VideoContainer container, VideoCodec codec, std::int64_t bitrate, std::int64_t audioBitrate,
            double duration, const Progress& onProgress, std::stop_token stop = {});

// What a burned-in export encodes with: the first pass's video bitrate, the AAC
// bitrate, the encoder (HEVC whenever a side exceeds 4096 pixels), the size
// target in bytes and how many passes may be tried.
struct BurnSettings {
  std::int64_t bitrate = 0;
  std::int64_t audioBitrate = 0;
  VideoCodec codec = VideoCodec::h264;
  std::optional<std::int64_t> targetBytes;  // only for ExportQuality::size
  int passes = 1;

  bool operator==(const BurnSettings&) const = default;
};

// The bitrate rule: bits per pixel of the quality level at min(fps, 60), less
// for HEVC; a size target spreads its bytes over max(duration, 0.5) s.
BurnSettings burnSettings(const VideoExportOptions& options, QSizeF renderSize, double frameRate, double duration,
                          bool hasSound);

// The bitrate of the next size-target pass after pass number `pass` (from 0)
// gave `actual` bytes at `bitrate`: target x bitrate / actual x 0.93,
// truncated; none when that is below 100000 or no pass is left (too small).
std::optional<std::int64_t> retryBitrate(const BurnSettings& settings, std::int64_t bitrate, std::int64_t actual,
                                         int pass);

// The burned-in video passes of a video export: one, or for a size target up
// to three, each re-encoding at a bitrate scaled to the last file's size.
// Progress is the pass number plus the fraction within it, never reaching the
// next whole number; the first pass starts at start (after clean voice).
// Throws CaptionExportError::tooSmall when the target cannot be met.
void burn(const QString& output, const CaptionComposition& composition, const FrameCaptions& captions,
          const VideoExportOptions& options, const CaptionMedia& media, double duration, double start,
          const Progress& onProgress, std::stop_token stop = {});

// The captions alone on transparent frames, as ProRes 4444 with alpha in a
// QuickTime movie: max(1, ceil(duration / frame duration)) frames at i x frame duration.
// Progress ends at 0.999. Runs below the caller's priority as encode() does.
void writeOverlay(const QString& output, const CaptionComposition& composition, const FrameCaptions& captions,
                  double duration, const Progress& onProgress, std::stop_token stop = {});

}
