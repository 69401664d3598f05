#pragma once

#include "Features/Captions/Engine/CueLayout.h"
#include "Features/Captions/Engine/WordMotion.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <optional>

struct CaptionStyle;

// Paints one laid-out caption as a still picture: row boxes, the highlight
// box, outlines, fills and dimmed upcoming words, and casts its drop shadow.
namespace CaptionPainter {

// Paints into `layer` under `toLayer`, which maps the frame's bottom-up pixel
// space into the layer's pixels; nothing outside `clip` (frame space) is drawn.
// `active` is the word the word effect applies to, `current` the spoken word.
// `outlines` holds each word's outline (see outlineOf), empty where it has none.
void paint(QImage& layer, const QTransform& toLayer, const QRectF& clip, const CaptionStyle& style,
           const CueLayout& layout, const QList<QPainterPath>& outlines, std::optional<int> active,
           std::optional<int> current, const WordMotion& motion, QSizeF size);

// The area a stroke of 2 x `outline` with round joins and caps covers around
// the glyph outlines, as one simplified path: filling it is several times
// cheaper than stroking the glyphs again on every frame.
QPainterPath outlineOf(const QPainterPath& glyphs, double outline);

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
