#pragma once

#include "Features/Captions/Export/CaptionPainter.h"
#include "Features/Captions/Export/VideoExportOptions.h"
#include "Features/Captions/Media/CaptionComposition.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <stop_token>

// The export passes. Each runs on the calling (worker) thread, reports
// progress fractions through the callback from that thread, and throws
// CaptionExportError::failed, LibAv::ReadError for an unreadable source, or
// Cancelled once the stop token is triggered; a pass that does not complete
// leaves no file at the output path.
namespace CaptionExporter {

using Progress = std::function<void(double)>;

// One burned-in video pass: reads the composition, draws the captions into
// the frames that have any, and writes H.264 or HEVC with AAC sound (when the
// composition has sound) to output, which must not exist yet.
void encode(const QString& output, const CaptionComposition& composition, const CaptionPainter& captions,
            VideoContainer container, VideoCodec codec, std::int64_t bitrate, std::int64_t audioBitrate,
            double duration, const Progress& onProgress, std::stop_token stop = {});

// The captions alone on transparent frames, as ProRes 4444 with alpha in a
// QuickTime movie: max(1, ceil(duration / frame duration)) frames at i x frame duration.
// Progress ends at 0.999.
void writeOverlay(const QString& output, const CaptionComposition& composition, const CaptionPainter& captions,
                  double duration, const Progress& onProgress, std::stop_token stop = {});

}
