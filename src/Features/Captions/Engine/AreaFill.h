#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

// Antialiased path filling by exact area coverage, for the dense outlines of
// caption text. Qt's rasterizer keeps a small pool of cells and takes a wide
// path a few rows at a time, walking every segment again for each band and a
// row's list of cells for every cell it records; here each segment adds its
// signed area to a row buffer once, and a running sum gives each pixel's
// coverage. Coverage follows the path's fill rule; edges agree with Qt's
// within a level or two.
namespace AreaFill {

// A premultiplied pixel times a / 255, channel by channel, rounded as QPainter rounds.
inline uint scaled(uint pixel, uint a) {
  quint64 t = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return uint(t) | uint(t >> 24);
}

// Fills `path`, mapped by `transform` into the pixels of `image` (which must be
// premultiplied ARGB32), in `color`, source-over, touching only pixels in
// `clip`. A pixel of coverage c gains the colour scaled by c as QPainter's
// source-over does, so filling a clear image and compositing it gives the same
// pixels as filling in place. Segments with points that are not finite are
// left out.
void fill(QImage& image, const QPainterPath& path, const QTransform& transform, const QColor& color,
          const QRect& clip);

}  // namespace AreaFill
