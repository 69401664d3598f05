#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

// The renderer's geometry is the frame's pixel space with the origin at the
// bottom-left and y up; Qt's devices and glyph outlines are top-left, y down.
// Every change between the two goes through this one mirror.
namespace CaptionSpace {
// Maps y up to y down (and back) about a line `height` above the origin:
// a frame of that height, or 0 for glyph space.
inline QTransform flip(double height) { return QTransform(1, 0, 0, -1, 0, height); }
// Coordinates beyond this many pixels lie far outside any picture.
inline constexpr double farthest = 1 << 24;
// The whole pixels a rectangle touches, cut to +-farthest so that any
// coordinate converts to int; none for NaN.
QRect pixelsOf(const QRectF& rect);
// A distance in whole pixels, rounded up and at most farthest; 0 for NaN.
int pixelsOf(double distance);
}  // namespace CaptionSpace

// One word typeset at the final size: glyph runs with positions relative to
// the left end of the baseline, in Qt's glyph space (y down).
struct CaptionLine {
  QList<QGlyphRun> runs;
  double width = 0;  // typographic width; the trailing kern already removed
};

namespace CaptionTypesetter {
// The largest em the font engine is asked for; glyphs beyond it outgrow its
// fixed-point metrics.
inline constexpr double largestEm = 10000;
// Shapes text with `font` (with its fallbacks; its size does not matter) at
// the whole pixel size nearest to `em` with unhinted design metrics, and
// scales the result to the fractional `em` (QFont would round 69.33 px to 69),
// no line for an em beyond 0..largestEm; `kern` is added after every glyph, and for any
// text but "" and " " the kern after the last glyph is not counted in the width.
// Emoji are shaped with the colour emoji face.
CaptionLine line(const QString& text, const QFont& font, double em, double kern);
// The glyph outlines of a typeset line in caption space (y up, baseline at 0),
// without its colour glyphs, which are drawn as text. None when the line has
// only colour glyphs, or when another glyph but a blank has no outline.
std::optional<QPainterPath> outline(const CaptionLine& line, const QString& text);
// Runs of a colour (bitmap) face: emoji, drawn in their own colours.
bool isColourRun(const QGlyphRun& run);
bool hasColourGlyphs(const CaptionLine& line);
}  // namespace CaptionTypesetter

// One caption laid out for a frame size. Points and row boxes are bottom-up;
// `block` is top-down (the space the canvas hit-tests in).
struct CueLayout {
  struct Word {
    QString text;
    QPointF origin;  // left end of the baseline
    double width = 0;
    std::optional<QPainterPath> path;  // relative to origin, y up
    CaptionLine line;                  // drawn as text when path is none
    bool tightBefore = false;
    bool tightAfter = false;
  };

  double em = 0;
  double ascent = 0;
  double descent = 0;  // positive
  QList<Word> words;
  QList<QRectF> pills;
  QRectF block;
};
