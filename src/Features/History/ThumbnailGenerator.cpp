/*
 * Makes one small picture from a media file, choosing the way by its kind. Audio yields its cover
 * art, unscaled; an image is read by Qt and, when that gives nothing, decoded like a video. Both
 * decoding paths take their size from fitted(), and a std::exception thrown in either becomes an
 * empty result.
 */
#include "Features/History/ThumbnailGenerator.h"

#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Features/Captions/Media/VideoFrameScaler.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <exception>

namespace ThumbnailGenerator {
namespace {

// For 128x72 points the box is 256x144: 1920x1080 fills it, 1080x1920 gives 81x144, and smaller
// pictures are enlarged. 4000x4 would round to a height of 0, hence the minimum of 1.
QSize fitted(QSize picture, QSize points) {
  const QSize box = points * 2;
  if (picture.isEmpty() || box.isEmpty()) return {};
  QSize size = picture.scaled(box, Qt::KeepAspectRatio);
  return size.expandedTo(QSize(1, 1));
}

// A frame a little into the video (past a fade from black; decoded forward,
// since single-picture files cannot seek), or the picture of a still image.
std::optional<QImage> decodedFrame(const QString& file, QSize points) {
  MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
  if (!decoder.hasStream()) return std::nullopt;
  const QSize size = fitted(decoder.displaySize(), points);
  if (size.isEmpty()) return std::nullopt;
  const std::int64_t start = decoder.startTicks();
  std::int64_t target = start;
  // A third of the length, at most one second: 1.5 s aims at 0.5 s, 10 s at 1 s. With no end
  // known, the target stays at the start.
  if (const auto end = decoder.endTicks(); end && *end > start)
    target = start + std::min<std::int64_t>(LibAv::ticksPerSecond, (*end - start) / 3);
  LibAv::Frame frame = LibAv::makeFrame();
  LibAv::Frame kept = LibAv::makeFrame();
  bool any = false;
  while (decoder.next(frame.get())) {
    // av_frame_move_ref does not free what its destination holds, so the earlier frame is released
    // first. A stream ending before the target still leaves its last frame in kept.
    av_frame_unref(kept.get());
    av_frame_move_ref(kept.get(), frame.get());
    any = true;
    if (decoder.frameTicks(kept.get()) >= target) break;
  }
  if (!any) return std::nullopt;
  VideoFrameScaler scaler(decoder.geometry(), QRectF(QPointF(0, 0), QSizeF(decoder.displaySize())), size);
  QImage image = scaler.convert(kept.get());
  if (image.isNull()) return std::nullopt;
  return image;
}

std::optional<QImage> stillImage(const QString& file, QSize points) {
  QImageReader reader(file);
  // Turns the picture as its metadata says before its size is measured.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  const QSize size = fitted(image.size(), points);
  if (size.isEmpty()) return std::nullopt;
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<QImage> generate(const QString& file, MediaKind kind, QSize points) {
  if (!QFileInfo(file).isFile()) return std::nullopt;
  if (kind == MediaKind::audio) return artwork(file);
  try {
    if (kind == MediaKind::image)
      if (auto image = stillImage(file, points)) return image;
    // Videos, and images Qt has no reader for (exr, jxl, tga…), through libav.
    return decodedFrame(file, points);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QImage> artwork(const QString& file) {
  if (!QFileInfo(file).isFile()) return std::nullopt;
  QImage image = CaptionMediaLoader::coverArt(file);
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace ThumbnailGenerator
