#pragma once

#include "Features/Captions/Engine/CaptionWord.h"
#include "Features/Captions/Engine/VideoFrame.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

// The caption canvas's numeric rules, in the widget's coordinates (points, y down).
namespace CaptionCanvasRules {

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

// What a press on the shown caption takes hold of: a corner, or the body (no corner).
struct Grab {
  std::optional<Corner> corner;
  bool operator==(const Grab&) const = default;
};

// The largest rectangle of the output's aspect that fits the bounds, centred, whole points outwards.
QRectF videoRect(QSizeF output, QSizeF bounds);
// Where the whole source picture goes so that the crop exactly fills the video rectangle.
QRectF pictureRect(const QRectF& crop, QSizeF source, const QRectF& video);
// A caption block (output pixels) as the selection box around it: in points, grown by 6.
QRectF selectionBox(const QRectF& block, const QRectF& video, QSizeF output);
// The four 8 x 8 handles centred on the box's corners, in Corner order.
std::array<QRectF, 4> handles(const QRectF& box);
// Corner handles (a 24 x 24 target each, in Corner order) first, then the box grown by 2.
std::optional<Grab> grab(const QRectF& box, QPointF p);

// A caption drag: the new centre (fractions of the output, y down) with each axis
// clamped to 0.05...0.95 and snapped to 0.5 within 0.015.
struct Move {
  CaptionPlace place;
  bool snappedX = false;
  bool snappedY = false;
};
Move move(const CaptionPlace& start, QPointF from, QPointF to, QSizeF video);
// A corner drag: the font size scaled by the distance from the box's centre, whole, 24...160.
double resizedFontSize(double fontSize, QPointF center, double distance, QPointF p);

// A video pan: the framing with its centre following the pointer, kept inside the source.
VideoFrame panned(const VideoFrame& frame, QPointF delta, QSizeF source, double videoWidth);
// A pinch: the framing zoomed by (1 + magnification), the centre pulled inside the source.
VideoFrame zoomed(const VideoFrame& frame, double magnification, QSizeF source);
// Whether the crop cuts into the source (zoomed, or cropped to another shape).
bool cuts(const VideoFrame& frame, QSizeF source);

// The hint chip: above the box, or below it near the video's top; kept 4 points inside its sides.
QRectF chipFrame(double textWidth, const QRectF& box, const QRectF& video);

// What a key press does to the player once the canvas's guards let it through.
enum class KeyAction { none, toggle, frameBack, frameForward, secondBack, secondForward };
KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers);

}
