/*
 * Lays kept source ranges end to end on an output time line counted in ticks, then answers
 * questions about it: frame to tick, tick to segment, time to gain. The builders open the files
 * only to learn track times and picture geometry; the rest is arithmetic on those facts. The
 * lookups search by halving, so segments and seams must stay in rising output order, and ramps
 * must keep two entries per seam in seam order.
 */
#include "Features/Captions/Media/CaptionComposition.h"

#include "Features/Captions/Media/LibAv.h"
#include "Features/Captions/Media/MediaDecoder.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/mathematics.h>
}

using CompositionConstants::fadeTicks;

namespace {

// Rounds down to an even number, but not below 2: 1081 gives 1080 and 1 gives 2.
int evenSide(double side) { return std::max(2, 2 * int(std::floor(std::abs(side) / 2))); }

}

std::int64_t CaptionComposition::frameCount() const {
  if (duration <= 0) return 0;
  // Rounding up counts a last frame that starts before the end but is cut short by it: at 30
  // frames a second, 90000 ticks give 30 frames and 90001 give 31.
  return av_rescale_rnd(duration, frameDuration.den, LibAv::ticksPerSecond * frameDuration.num, AV_ROUND_UP);
}

std::int64_t CaptionComposition::frameTicks(std::int64_t index) const {
  return av_rescale_rnd(index, LibAv::ticksPerSecond * frameDuration.num, frameDuration.den, AV_ROUND_NEAR_INF);
}

std::int64_t CaptionComposition::frameAtOrAfter(std::int64_t ticks) const {
  if (ticks <= 0) return 0;
  // Only an estimate, because frameTicks rounds to the nearest tick. At 23.976 frames a second
  // frame 1 lies at 3753.75 and is reported as 3754; asking for 3754 estimates 2, and the first
  // loop steps back to 1.
  std::int64_t i = av_rescale_rnd(ticks, frameDuration.den, LibAv::ticksPerSecond * frameDuration.num, AV_ROUND_UP);
  while (i > 0 && frameTicks(i - 1) >= ticks) --i;
  while (frameTicks(i) < ticks) ++i;
  return i;
}

int CaptionComposition::segmentAt(std::int64_t outputTicks) const {
  if (outputTicks < 0 || outputTicks >= duration) return -1;
  // Finds the first segment that starts after the time, so the one wanted lies before it. At a
  // seam this picks the later segment.
  auto after = std::upper_bound(segments.begin(), segments.end(), outputTicks,
                                [](std::int64_t t, const CompositionSegment& s) { return t < s.outputStart; });
  // Empty segments share their output start with the next one; take the last that holds the time.
  while (after != segments.begin()) {
    --after;
    if (outputTicks < after->outputStart + after->length()) return int(after - segments.begin());
    // A segment with length that ends too early rules out those before it, which end earlier
    // still.
    if (after->length() > 0) break;
  }
  return -1;
}

double CaptionComposition::gainAt(double outputSeconds) const {
  if (ramps.empty()) return 1.0;
  const double t = outputSeconds * double(LibAv::ticksPerSecond);
  // Only the fades of seams within one fade length of t can reach it.
  auto first = std::lower_bound(seams.begin(), seams.end(), std::int64_t(std::floor(t)) - fadeTicks);
  double gain = 1.0;
  for (auto seam = first; seam != seams.end() && double(*seam) <= t + double(fadeTicks); ++seam) {
    // Seam i owns ramps 2i (fade out) and 2i + 1 (fade in), as place() writes them.
    const auto index = std::size_t(seam - seams.begin()) * 2;
    for (std::size_t k = index; k < index + 2 && k < ramps.size(); ++k) {
      const VolumeRamp& r = ramps[k];
      if (r.duration <= 0 || t < double(r.start) || t >= double(r.start + r.duration)) continue;
      // For a seam at 90000 the fade out starts at 88920; at 89460 it is half done and gives 0.5.
      gain = std::min(gain, r.from + (r.to - r.from) * (t - double(r.start)) / double(r.duration));
    }
  }
  return std::clamp(gain, 0.0, 1.0);
}

CaptionComposition CaptionComposition::place(const std::vector<std::pair<double, double>>& ranges,
                                             const std::optional<CompositionTrack>& picture,
                                             const std::optional<CompositionTrack>& sound, double frameRate) {
  CaptionComposition c;
  c.picture = picture;
  c.sound = sound;
  std::int64_t cursor = 0;
  for (const auto& [start, end] : ranges) {
    CompositionSegment segment{LibAv::ticksFromSeconds(start), LibAv::ticksFromSeconds(end), cursor};
    c.segments.push_back(segment);
    // An empty or reversed range adds no time but keeps its entry, so segment indexes match those
    // of the ranges.
    cursor += segment.length();
    c.seams.push_back(cursor);
  }
  // The last entry is the end of the output, not a joint. Ranges of 2 s and 3 s leave one seam at
  // 180000 and a duration of 450000.
  if (!c.seams.empty()) c.seams.pop_back();
  c.duration = cursor;
  if (sound) {
    for (std::int64_t seam : c.seams) {
      // Near the start the fade out is shortened: a seam at 540 gets 540 ticks instead of 1080.
      const std::int64_t before = std::max<std::int64_t>(seam - fadeTicks, 0);
      c.ramps.push_back({before, seam - before, 1.0, 0.0});
      c.ramps.push_back({seam, fadeTicks, 0.0, 1.0});
    }
  }
  const double rate = std::isfinite(frameRate) && frameRate > 0 ? frameRate : 30.0;
  // The rate is kept in thousandths, so 29.97 becomes 1000/29970. The lower bound of 1 keeps a
  // tiny rate from making the denominator zero.
  c.frameDuration = AVRational{1000, int(std::max<long long>(1, std::llround(rate * 1000)))};
  return c;
}

void CaptionComposition::frame(CaptionComposition& c, QSize decoded, int rotation, QSizeF media,
                               const std::optional<CompositionFraming>& framing) {
  frame(c, decoded, PictureGeometry{rotation}, media, framing);
}

void CaptionComposition::frame(CaptionComposition& c, QSize decoded, const PictureGeometry& geometry, QSizeF media,
                               const std::optional<CompositionFraming>& framing) {
  const QSize upright = geometry.displaySize(decoded);
  c.renderSize = QSizeF(evenSide(upright.width()), evenSide(upright.height()));
  // The full-picture crop has the same even size as the output, so an odd last row or column is
  // cut off rather than squeezed in.
  c.transform = PictureTransform{geometry.rotation, QRectF(QPointF(0, 0), c.renderSize), geometry.mirrored,
                                 geometry.sampleAspect};
  if (!framing) return;
  const QRectF& crop = framing->crop;
  // A crop within half a pixel of the whole picture counts as no crop, and its output size is
  // ignored too. For media 1920 wide, 1919.6 changes nothing by itself.
  if (crop.width() < media.width() - 0.5 || crop.height() < media.height() - 0.5) {
    c.transform->crop = crop;
    c.renderSize = QSizeF(framing->output);
  }
}

CaptionComposition CaptionComposition::make(const CaptionMedia& media,
                                            const std::vector<std::pair<double, double>>& segments,
                                            const std::optional<QString>& audio,
                                            const std::optional<CompositionFraming>& framing) {
  std::optional<CompositionTrack> picture, sound;
  QSize decoded;
  PictureGeometry geometry;
  if (media.hasVideo) {
    MediaDecoder video(media.playable, AVMEDIA_TYPE_VIDEO);
    // Without a stream, picture stays unset, and the result below gets the media's size and no
    // transform.
    if (video.hasStream()) {
      picture = CompositionTrack{media.playable, video.startTicks(), video.endTicks()};
      decoded = video.codedSize();
      geometry = video.geometry();
    }
  }
  if (media.hasAudio) {
    const QString path = audio.value_or(media.playable);
    MediaDecoder sounds(path, AVMEDIA_TYPE_AUDIO);
    if (sounds.hasStream()) sound = CompositionTrack{path, sounds.startTicks(), sounds.endTicks()};
  }
  CaptionComposition c = place(segments, picture, sound, media.frameRate);
  if (picture)
    frame(c, decoded, geometry, media.size, framing);
  else
    c.renderSize = media.size;
  return c;
}

CaptionComposition CaptionComposition::make(const CaptionMedia& media, const TimeMap& map,
                                            const std::optional<QString>& audio,
                                            const std::optional<CompositionFraming>& framing) {
  std::vector<std::pair<double, double>> ranges;
  ranges.reserve(std::size_t(map.segments.size()));
  for (const TimeRange& r : map.segments) ranges.emplace_back(r.start, r.end);
  return make(media, ranges, audio, framing);
}

CompositionFraming CaptionComposition::framing(const VideoFrame& frame, QSizeF size) {
  return {frame.cropIn(size), frame.outputFor(size).toSize()};
}

CaptionComposition CaptionComposition::make(const CaptionMedia& media, const TimeMap& map,
                                            const std::optional<QString>& audio, const std::optional<VideoFrame>& frame) {
  std::optional<CompositionFraming> wanted;
  if (frame) wanted = framing(*frame, media.size);
  // The type of wanted selects the overload that takes a framing, so this does not call itself.
  return make(media, map, audio, wanted);
}
