/*
 * Holds the canvas's geometry and input rules as functions without state, so each result depends
 * on the arguments alone. The first group maps between output pixels, source pixels and widget
 * points; the next finds what a press holds and turns drags and pinches into new places, font
 * sizes and framings. The last two functions place the hint chip and translate keys into player
 * actions.
 */
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasRules.h"

#include <algorithm>
#include <cmath>

namespace CaptionCanvasRules {

namespace {

double clampPlace(double v) { return std::clamp(v, 0.05, 0.95); }

QRectF centeredSquare(QPointF c, double side) { return {c.x() - side / 2, c.y() - side / 2, side, side}; }

}

QRectF videoRect(QSizeF output, QSizeF bounds) {
  if (output.width() <= 0 || output.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
    return QRectF(QPointF(0, 0), bounds);
  const double scale = std::min(bounds.height() / output.height(), bounds.width() / output.width());
  const double w = output.width() * scale, h = output.height() * scale;
  const double x = (bounds.width() - w) / 2, y = (bounds.height() - h) / 2;
  // Outward to whole points.
  const double left = std::floor(x), top = std::floor(y);
  // An output of 1080 x 1920 in bounds of 300 x 500 fits by height: it is 281.25 wide from x =
  // 9.375 to 290.625, which widens to 9...291.
  return {left, top, std::ceil(x + w) - left, std::ceil(y + h) - top};
}

QRectF pictureRect(const QRectF& crop, QSizeF source, const QRectF& video) {
  if (crop.width() <= 0 || crop.height() <= 0) return video;
  // The whole source is scaled by what the crop needs: a crop 960 wide at x = 480 of a 1920
  // source, shown 300 wide, gives 0.3125, so the picture is 600 wide and starts 150 left of the
  // video.
  const double sx = video.width() / crop.width(), sy = video.height() / crop.height();
  return {video.x() - crop.x() * sx, video.y() - crop.y() * sy, source.width() * sx, source.height() * sy};
}

QRectF selectionBox(const QRectF& block, const QRectF& video, QSizeF output) {
  const double k = output.width() > 0 ? video.width() / output.width() : 0;
  return QRectF(video.x() + block.x() * k, video.y() + block.y() * k, block.width() * k, block.height() * k)
      .adjusted(-6, -6, 6, 6);
}

std::array<QRectF, 4> handles(const QRectF& box) {
  return {centeredSquare(box.topLeft(), 8), centeredSquare(box.topRight(), 8), centeredSquare(box.bottomLeft(), 8),
          centeredSquare(box.bottomRight(), 8)};
}

std::optional<Grab> grab(const QRectF& box, QPointF p) {
  const auto squares = handles(box);
  // On a small box the targets overlap, and the first corner in order wins.
  for (int i = 0; i < 4; ++i)
    if (squares[std::size_t(i)].adjusted(-8, -8, 8, 8).contains(p)) return Grab{Corner(i)};
  if (box.adjusted(-2, -2, 2, 2).contains(p)) return Grab{};
  return std::nullopt;
}

Move move(const CaptionPlace& start, QPointF from, QPointF to, QSizeF video) {
  Move m;
  // Only the pointer's travel counts, so a caption held off-centre does not jump. From 0.45 on a
  // video 300 wide, 16 points give 0.503, which snaps to 0.5; 20 points give 0.517, which stays.
  double x = clampPlace(start.x + (to.x() - from.x()) / video.width());
  double y = clampPlace(start.y + (to.y() - from.y()) / video.height());
  m.snappedX = std::abs(x - 0.5) < 0.015;
  m.snappedY = std::abs(y - 0.5) < 0.015;
  m.place = {m.snappedX ? 0.5 : x, m.snappedY ? 0.5 : y};
  return m;
}

double resizedFontSize(double fontSize, QPointF center, double distance, QPointF p) {
  const double d = std::hypot(p.x() - center.x(), p.y() - center.y());
  // A press 100 from the centre with size 60, dragged to 150, gives 90. The floor of 12 keeps a
  // press near the centre from blowing up the ratio.
  return std::clamp(std::round(d / std::max(distance, 12.0) * fontSize), 24.0, 160.0);
}

bool cuts(const VideoFrame& frame, QSizeF source) {
  const QRectF crop = frame.cropIn(source);
  // Half a pixel of tolerance keeps rounding from counting as a cut.
  return crop.width() < source.width() - 0.5 || crop.height() < source.height() - 0.5;
}

VideoFrame panned(const VideoFrame& frame, QPointF delta, QSizeF source, double videoWidth) {
  const QRectF crop = frame.cropIn(source);
  if (crop.width() <= 0 || videoWidth <= 0 || source.width() <= 0 || source.height() <= 0) return frame;
  const double k = videoWidth / crop.width();
  // The picture follows the pointer, so the crop's centre moves the opposite way.
  VideoFrame moved{frame.shape, std::clamp(frame.zoom, 1.0, 4.0), frame.x - delta.x() / k / source.width(),
                   frame.y - delta.y() / k / source.height()};
  const QRectF inside = moved.cropIn(source);
  moved.x = inside.center().x() / source.width();
  moved.y = inside.center().y() / source.height();
  return moved;
}

VideoFrame zoomed(const VideoFrame& frame, double magnification, QSizeF source) {
  VideoFrame z{frame.shape, (1 + magnification) * frame.zoom, frame.x, frame.y};
  if (source.width() > 0 && source.height() > 0) {
    z.zoom = std::clamp(z.zoom, 1.0, 4.0);
    const QRectF inside = z.cropIn(source);
    z.x = inside.center().x() / source.width();
    z.y = inside.center().y() / source.height();
  }
  return z;
}

QRectF chipFrame(double textWidth, const QRectF& box, const QRectF& video) {
  const double width = std::ceil(textWidth) + 16, height = 22;
  double y = box.top() - 6 - height;
  if (y < video.top() + 4) y = box.bottom() + 6;
  double x = box.center().x() - width / 2;
  x = std::max(x, video.left() + 4);
  // The right edge is applied last and wins when the chip is wider than the video.
  x = std::min(x, video.right() - 4 - width);
  return {std::round(x), std::round(y), width, height};
}

KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers) {
  // Other modifiers are masked out, such as the keypad flag that arrow keys can carry.
  const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return KeyAction::none;
  const bool shift = held == Qt::ShiftModifier;
  switch (key) {
  case Qt::Key_Right: return shift ? KeyAction::secondForward : KeyAction::frameForward;
  case Qt::Key_Left: return shift ? KeyAction::secondBack : KeyAction::frameBack;
  case Qt::Key_Space: return held ? KeyAction::none : KeyAction::toggle;
  default: return KeyAction::none;
  }
}

}
