#pragma once

#include "Features/Captions/Engine/CueLayout.h"
#include "Features/Captions/Engine/WordMotion.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <optional>

struct CaptionStyle;

// Paints one laid-out caption as a still picture: row boxes, the highlight
// box, outlines, fills and dimmed upcoming words, and casts its drop shadow.
namespace CaptionPainter {

// Pictures of words kept between frames: the outline of a group of words or
// one word's fill, drawn once at its place in a layer and composited again
// while its transform, colour and text stay the same. Compositing a picture
// made on a clear image gives the same pixels as filling the path again.
// Holds at most `budget` bytes: when a picture would pass it, the pictures not
// used in the current frame go; one still too large is used once and dropped.
class WordRasters {
public:
  explicit WordRasters(qint64 budget = 16'000'000) : budget_(budget) {}

  // Starts a frame: what this frame uses is kept over what it does not.
  void beginFrame() { ++frame_; }
  const QImage* find(const QByteArray& key);
  void insert(const QByteArray& key, const QImage& image);
  void clear();

  qint64 bytes() const { return bytes_; }
  qsizetype count() const { return entries_.size(); }
  qint64 budget() const { return budget_; }

private:
  struct Entry {
    QImage image;
    quint64 frame = 0;
  };
  QHash<QByteArray, Entry> entries_;
  qint64 budget_;
  qint64 bytes_ = 0;
  quint64 frame_ = 0;
};

// Paints into `layer` under `toLayer`, which maps the frame's bottom-up pixel
// space into the layer's pixels; nothing outside `clip` (frame space) is drawn.
// `active` is the word the word effect applies to, `current` the spoken word.
// `outlines` holds each word's outline (see outlineOf), empty where it has none.
// With `rasters`, words at rest take their pictures from it (and leave new
// ones) when `settled` says the caption as a whole does not move, and the
// outlines of words whose pixels cannot meet are filled apart; the pixels are
// those of painting without it, within a rounding step at a few edge pixels.
void paint(QImage& layer, const QTransform& toLayer, const QRectF& clip, const CaptionStyle& style,
           const CueLayout& layout, const QList<QPainterPath>& outlines, std::optional<int> active,
           std::optional<int> current, const WordMotion& motion, QSizeF size, WordRasters* rasters = nullptr,
           bool settled = false);

// The area a stroke of 2 x `outline` with round joins and caps covers around
// the glyph outlines, as one simplified path: filling it is several times
// cheaper than stroking the glyphs again on every frame.
QPainterPath outlineOf(const QPainterPath& glyphs, double outline);

// Draws a premultiplied `picture` over a premultiplied `layer` with its top
// left at `at`, as QPainter's source-over does, pixel for pixel.
void composite(QImage& layer, const QImage& picture, QPoint at);

// The drop shadow in device pixels (y down); none without a shadow.
struct Shadow {
  QPointF offset;
  double blur = 0;  // blur radius; the Gaussian's sigma is half of it
  QColor color;
};
std::optional<Shadow> shadow(const CaptionStyle& style, double em, double deviceScale);

// Puts the shadow of the layer's own alpha under its content, in place.
void castShadow(QImage& layer, const Shadow& shadow);

// Gaussian-like blur (three box passes each way) of an 8-bit alpha plane.
void blurAlpha(QImage& alpha8, double sigma);

}  // namespace CaptionPainter
