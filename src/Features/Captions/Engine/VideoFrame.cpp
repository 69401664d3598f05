/*
 * Works out which rectangle of a source picture is used and the pixel size it is output at. The
 * crop is the largest rectangle of the wanted aspect, shrunk by the zoom and kept inside the
 * source; the output size is then derived from that crop. The remaining functions turn shapes and
 * frames into names, labels, hashes and JSON and back.
 */
#include "Features/Captions/Engine/VideoFrame.h"

#include "Core/JsonFields.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace {
constexpr EnumNames<FrameShape, 5> shapeNames{{u"original", u"vertical", u"square", u"portrait", u"landscape"}};
}

QString toString(FrameShape shape) { return shapeNames.name(shape); }
std::optional<FrameShape> frameShapeFrom(QStringView name) { return shapeNames.from(name); }

QList<FrameShape> allFrameShapes() {
  return {FrameShape::original, FrameShape::vertical, FrameShape::square, FrameShape::portrait,
          FrameShape::landscape};
}

QString label(FrameShape shape) {
  switch (shape) {
    case FrameShape::original: return QStringLiteral("Original");
    case FrameShape::vertical: return QStringLiteral("9:16");
    case FrameShape::square: return QStringLiteral("1:1");
    case FrameShape::portrait: return QStringLiteral("4:5");
    case FrameShape::landscape: return QStringLiteral("16:9");
  }
  return {};
}

std::optional<double> targetAspect(FrameShape shape) {
  switch (shape) {
    case FrameShape::original: return std::nullopt;
    case FrameShape::vertical: return 0.5625;
    case FrameShape::square: return 1.0;
    case FrameShape::portrait: return 0.8;
    case FrameShape::landscape: return 1.7777777777777777;
  }
  return std::nullopt;
}

QRectF VideoFrame::cropIn(const QSizeF& source) const {
  const double w = source.width(), h = source.height();
  // Returning here also keeps the divisions below away from zero.
  if (w <= 0 || h <= 0) return {0, 0, w, h};
  const double a = w / h;
  const double g = targetAspect(shape).value_or(a);
  double cw = w, ch = w / g;
  // A source wider than the target is limited by its height, else by its width. Vertical in
  // 1920x1080 gives 607.5x1080, and zoom 2 halves that to 303.75x540.
  if (a > g) {
    cw = h * g;
    ch = h;
  }
  const double z = zoom <= 1 ? 1 : std::min(zoom, 4.0);
  cw /= z;
  ch /= z;
  // x = 0 rests the crop on the left edge and x = 1 on the right, at w - cw.
  const double ox = std::min(std::max(x * w - cw / 2, 0.0), w - cw);
  const double oy = std::min(std::max(y * h - ch / 2, 0.0), h - ch);
  return {ox, oy, cw, ch};
}

QSizeF VideoFrame::outputFor(const QSizeF& source) const {
  const double w = source.width(), h = source.height();
  if (w <= 0 || h <= 0) return source;
  const QRectF r = cropIn(source);
  // Within half a pixel of the whole source, the source size is returned as it is, without evening
  // the sides.
  if (r.width() >= w - 0.5 && r.height() >= h - 0.5) return source;
  const double shortSide = std::min(r.width(), r.height());
  // A square crop at zoom 2 from 1920x1080 is 540x540 and doubles to 1080x1080; from 1280x720 it
  // is 360x360 and stops at 720x720.
  const double target = std::min(std::max(shortSide, 1080.0), std::min(w, h));
  const double factor = target / shortSide;
  // Rounds down to an even number, at least 2: 607.5 becomes 606.
  const auto even = [](double v) { return std::max(2.0, 2 * std::floor(v / 2)); };
  return {even(r.width() * factor), even(r.height() * factor)};
}

size_t qHash(const VideoFrame& f, size_t seed) noexcept { return qHashMulti(seed, int(f.shape), f.zoom, f.x, f.y); }

QJsonObject toJson(const VideoFrame& f) {
  return {{QStringLiteral("shape"), toString(f.shape)},
          {QStringLiteral("zoom"), JsonFields::finite(f.zoom, u"zoom")},
          {QStringLiteral("x"), JsonFields::finite(f.x, u"x")},
          {QStringLiteral("y"), JsonFields::finite(f.y, u"y")}};
}

VideoFrame videoFrameFromJson(const QJsonObject& o) {
  const auto shape = JsonFields::optionalEnum<FrameShape>(o, u"shape", frameShapeFrom);
  if (!shape) JsonFields::fail(u"shape", u"is missing");
  // The values fill the struct in declaration order, so reordering its three doubles would swap
  // them silently.
  return {*shape, JsonFields::number(o, u"zoom"), JsonFields::number(o, u"x"), JsonFields::number(o, u"y")};
}
