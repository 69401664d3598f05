#pragma once

#include "Features/Captions/Engine/CaptionPainter.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Engine/CueLayout.h"
#include "Features/Captions/Engine/WordMotion.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QSizeF>
#include <QUuid>

#include <optional>

class QPainter;

// Draws timed cues with one caption style. One renderer belongs to the thread
// that draws with it (the preview canvas, a preset tile, an export job); its
// caches have no locks, so never share one between threads.
class CaptionRenderer {
public:
  // `cachesFrames` keeps finished caption images for frames in which nothing
  // moves: on for export, off for the preview and the preset tiles.
  // `keepsWords` keeps the pictures of words at rest, so a frame in which one
  // word moves paints only that word; off, every word is painted every time
  // (the same pixels, for comparing).
  explicit CaptionRenderer(CaptionStyle style, bool cachesFrames = false, bool keepsWords = true);

  const CaptionStyle& style() const { return style_; }
  bool cachesFrames() const { return cachesFrames_; }
  const CaptionPainter::WordRasters& wordRasters() const { return rasters_; }
  // Bytes of the finished caption images kept for the cue drawn last. The
  // images used most recently are kept up to `frameCacheBudget` bytes, and
  // always the newest one: frames come mostly in time order, so an older state
  // of the caption is seldom shown again.
  qint64 cachedFrameBytes() const { return frames_ ? frames_->bytes : 0; }
  qsizetype cachedFrameCount() const { return frames_ ? frames_->images.size() : 0; }
  static constexpr qint64 frameCacheBudget = 8'000'000;

  // The cue laid out for a frame of `size` pixels; cached per cue.
  CueLayout layout(const TimedCue& cue, QSizeF size);

  // Draws the cue as it shows at output time t. The painter's coordinates are
  // the frame's pixels with Qt's top-left origin (any scale the painter already
  // has, such as an export's, applies on top). Leaves the painter as it was.
  void draw(const TimedCue& cue, double t, QPainter& painter, QSizeF size);

  // Whether the caption moves at t, so the preview redraws continuously only then.
  bool isAnimating(const TimedCue& cue, double t) const;

private:
  struct CachedLayout {
    TimedCue cue;
    QSizeF size;
    CueLayout layout;
  };
  struct CachedImage {
    QImage image;  // the inked part of the caption
    QRect rect;    // in the frame's bottom-up pixels
  };
  struct CachedFrames {
    TimedCue cue;
    QSizeF size;
    QHash<QString, CachedImage> images;
    QList<QString> used;  // the keys of `images`, least recently used first
    qint64 bytes = 0;
  };

  CueLayout makeLayout(const TimedCue& cue, QSizeF size);
  QString pathKey(const QString& text, double em, double kern) const;
  std::optional<QPainterPath> path(const QString& text, double em, double kern, const CaptionLine& line);
  // Each word's outline area at the frame's outline width; cached like the glyph paths.
  QList<QPainterPath> outlines(const CueLayout& layout, double outline);
  // The caption painted with its shadow into an image covering `deviceRect` of a device
  // that `toDevice` maps the frame's bottom-up space onto; `kept` when the
  // image is kept beyond this frame.
  // `settled`: the caption as a whole does not move, so its words at rest may be kept.
  QImage render(const CueLayout& layout, const QList<QPainterPath>& outlines, std::optional<int> active,
                std::optional<int> current, const WordMotion& motion, QSizeF size, const QRectF& bounds,
                const QTransform& toDevice, const QRect& deviceRect, double shadowScale, bool settled,
                bool kept);
  // `outline`: the outline width; the outlines are looked up only for a frame not kept yet.
  std::optional<CachedImage> cachedFrame(const TimedCue& cue, const CueLayout& layout, double outline,
                                         std::optional<int> active,
                                         std::optional<int> current, const WordMotion& motion,
                                         const QRectF& bounds, QSizeF size);

  CaptionStyle style_;
  bool cachesFrames_ = false;
  bool keepsWords_ = true;
  QHash<QUuid, CachedLayout> layouts_;
  QHash<QString, QPainterPath> paths_;
  QHash<QString, QPainterPath> outlines_;
  std::optional<CachedFrames> frames_;
  // The last image painted for one frame only, painted over again when the
  // next such image has its size and nobody else holds it.
  QImage scratch_;
  // The pictures of words belong to the cue last drawn, at its frame size.
  CaptionPainter::WordRasters rasters_;
  QUuid rastersCue_;
  QSizeF rastersSize_;
};
