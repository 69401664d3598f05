#include "Features/Captions/Engine/AreaFill.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace AreaFill {

namespace {

// Largest distance in pixels between a curve and the lines that stand for it.
constexpr double flatness = 0.05;
constexpr int mostPiecesPerCurve = 256;
// A buffer past this many cells is let go after each fill.
constexpr std::size_t keptCells = 1 << 20;

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Signed areas of a region's rows. Column 0 stands for everything left of the
// region, columns 1..width for its pixels; two more take what a segment at the
// right end adds past it. The cells are left zeroed after each fill.
class Rows {
public:
  Rows(int width, int height) : width_(width), height_(height), stride_(width + 3) {
    thread_local std::vector<float> buffer;
    const std::size_t cells = std::size_t(stride_) * std::size_t(height);
    if (buffer.size() < cells) buffer.assign(cells, 0.f);
    cells_ = &buffer;
    first_.assign(std::size_t(height), stride_);
    last_.assign(std::size_t(height), -1);
  }

  ~Rows() {
    if (cells_->size() > keptCells) std::vector<float>().swap(*cells_);
  }

  int width() const { return width_; }
  int height() const { return height_; }

  // The edge from (x0, y0) to (x1, y1) in the buffer's columns and the region's
  // rows, x within 0..width + 1.
  void edge(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    float dir = 1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dir = -1;
    }
    if (y1 <= 0 || y0 >= height_) return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    int y = 0;
    if (y0 < 0) {
      x -= y0 * dxdy;
    } else {
      y = int(y0);
    }
    const int end = y1 >= height_ ? height_ : int(std::ceil(y1));
    const double right = width_ + 1;
    for (; y < end; ++y) {
      const double dy = std::min(double(y + 1), y1) - std::max(double(y), y0);
      const double next = x + dxdy * dy;
      const float d = float(dy) * dir;
      const double a = std::clamp(std::min(x, next), 0.0, right);
      const double b = std::clamp(std::max(x, next), 0.0, right);
      const double aFloor = std::floor(a);
      const int ai = int(aFloor);
      const int bi = int(std::ceil(b));
      float* row = cells_->data() + std::size_t(y) * std::size_t(stride_);
      int touched = ai + 1;
      if (bi <= ai + 1) {
        // Within one pixel: the part right of the edge's middle.
        const float m = float(0.5 * (a + b) - aFloor);
        row[ai] += d - d * m;
        row[ai + 1] += d * m;
      } else {
        const double s = 1 / (b - a);
        const double af = a - aFloor;
        const double first = 0.5 * s * (1 - af) * (1 - af);
        const double bf = b - (bi - 1);
        const double last = 0.5 * s * bf * bf;
        row[ai] += float(d * first);
        if (bi == ai + 2) {
          row[ai + 1] += float(d * (1 - first - last));
        } else {
          const double second = s * (1.5 - af);
          row[ai + 1] += float(d * (second - first));
          const float step = float(d * s);
          for (int i = ai + 2; i < bi - 1; ++i) row[i] += step;
          const double before = second + (bi - ai - 3) * s;
          row[bi - 1] += float(d * (1 - before - last));
        }
        row[bi] += float(d * last);
        touched = bi;
      }
      first_[std::size_t(y)] = std::min(first_[std::size_t(y)], ai);
      last_[std::size_t(y)] = std::max(last_[std::size_t(y)], touched);
      x = next;
    }
  }

  // Each pixel of row y whose coverage is not zero, as (column 0.., coverage
  // 1..255); zeroes the row's cells.
  template <typename Pixel>
  void sweep(int y, bool evenOdd, Pixel pixel) {
    const int from = first_[std::size_t(y)];
    const int to = last_[std::size_t(y)];
    if (to < 0) return;
    float* row = cells_->data() + std::size_t(y) * std::size_t(stride_);
    auto coverage = [evenOdd](float sum) {
      float c = std::abs(sum);
      if (evenOdd) {
        c = std::fmod(c, 2.f);
        if (c > 1) c = 2 - c;
      }
      return int(std::min(c, 1.f) * 255 + 0.5f);
    };
    float sum = 0;
    for (int i = from; i <= to; ++i) {
      sum += row[i];
      row[i] = 0;
      if (i < 1 || i > width_) continue;
      if (const int c = coverage(sum)) pixel(i - 1, c);
    }
    // Past the last cell the coverage stays as it is: a part of the path
    // beyond the region's right end closes it there.
    if (const int c = coverage(sum))
      for (int i = std::max(to + 1, 1); i <= width_; ++i) pixel(i - 1, c);
  }

private:
  int width_;
  int height_;
  int stride_;
  std::vector<float>* cells_;
  std::vector<int> first_;
  std::vector<int> last_;
};

// Edges in device pixels, placed into the rows of `region`. What lies left of
// the region counts only by the rows it crosses, which any path between the
// same ends crosses alike; what lies right of it or outside its rows adds
// nothing to its pixels.
class Edges {
public:
  Edges(Rows& rows, const QRect& region) : rows_(rows), dx_(1 - region.left()), dy_(-region.top()) {}

  void line(QPointF p, QPointF q) {
    if (!finite(p) || !finite(q)) return;
    const double x0 = p.x() + dx_, y0 = p.y() + dy_, x1 = q.x() + dx_, y1 = q.y() + dy_;
    if (y0 == y1 || (y0 <= 0 && y1 <= 0) || (y0 >= rows_.height() && y1 >= rows_.height())) return;
    const double right = rows_.width() + 1;
    if (x0 >= right && x1 >= right) return;
    if (x0 <= 1 && x1 <= 1) return rows_.edge(0, y0, 0, y1);
    if (x0 >= 1 && x1 >= 1 && x0 <= right && x1 <= right) return rows_.edge(x0, y0, x1, y1);
    // Cut where it crosses either end of the region, in its own direction.
    double cuts[4] = {0, 0, 0, 1};
    int n = 1;
    for (double at : {1.0, right}) {
      const double t = (at - x0) / (x1 - x0);
      if (t > 0 && t < 1) cuts[n++] = t;
    }
    cuts[n] = 1;
    if (n == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    for (int k = 0; k < n; ++k) {
      const double ta = cuts[k], tb = cuts[k + 1];
      const double ya = y0 + (y1 - y0) * ta, yb = y0 + (y1 - y0) * tb;
      const double xa = x0 + (x1 - x0) * ta, xb = x0 + (x1 - x0) * tb;
      const double middle = (xa + xb) / 2;
      if (middle < 1) rows_.edge(0, ya, 0, yb);
      else if (middle <= right) rows_.edge(std::clamp(xa, 1.0, right), ya, std::clamp(xb, 1.0, right), yb);
    }
  }

  void cubic(QPointF p0, QPointF c1, QPointF c2, QPointF p3) {
    if (!finite(p0) || !finite(c1) || !finite(c2) || !finite(p3)) return;
    const double top = std::min({p0.y(), c1.y(), c2.y(), p3.y()}) + dy_;
    const double bottom = std::max({p0.y(), c1.y(), c2.y(), p3.y()}) + dy_;
    const double left = std::min({p0.x(), c1.x(), c2.x(), p3.x()}) + dx_;
    const double right = std::max({p0.x(), c1.x(), c2.x(), p3.x()}) + dx_;
    if (bottom <= 0 || top >= rows_.height() || left >= rows_.width() + 1) return;
    if (right <= 1) return line(p0, p3);
    // Pieces enough that no point of the curve lies farther than `flatness`
    // from them, from the curve's largest second difference.
    const QPointF a = p0 - 2 * c1 + c2, b = c1 - 2 * c2 + p3;
    const double bend = std::sqrt(std::max(QPointF::dotProduct(a, a), QPointF::dotProduct(b, b)));
    const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * bend / flatness))), 1, mostPiecesPerCurve);
    QPointF from = p0;
    for (int k = 1; k <= n; ++k) {
      const double t = double(k) / n, u = 1 - t;
      const QPointF to = k == n ? p3 : u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
      line(from, to);
      from = to;
    }
  }

private:
  Rows& rows_;
  double dx_;
  double dy_;
};

}  // namespace

void fill(QImage& image, const QPainterPath& path, const QTransform& transform, const QColor& color,
          const QRect& clip) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || path.isEmpty() || color.alpha() == 0) return;
  QRect region = clip & image.rect();
  const QRectF reach = transform.mapRect(path.controlPointRect());
  if (std::isfinite(reach.left()) && std::isfinite(reach.right()) && std::isfinite(reach.top()) &&
      std::isfinite(reach.bottom())) {
    // Within the region, so the conversion to whole pixels cannot overflow.
    auto bound = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
    const QRect r = region;
    region &= QRect(QPoint(bound(std::floor(reach.left()) - 1, r.left(), r.right() + 1),
                           bound(std::floor(reach.top()) - 1, r.top(), r.bottom() + 1)),
                    QPoint(bound(std::ceil(reach.right()) + 1, r.left() - 1, r.right()),
                           bound(std::ceil(reach.bottom()) + 1, r.top() - 1, r.bottom())));
  }
  if (region.isEmpty()) return;

  Rows rows(region.width(), region.height());
  Edges edges(rows, region);
  QPointF start, last;
  bool open = false;
  const int count = path.elementCount();
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    const QPointF at = transform.map(QPointF(e.x, e.y));
    switch (e.type) {
      case QPainterPath::MoveToElement:
        if (open) edges.line(last, start);
        start = last = at;
        open = true;
        break;
      case QPainterPath::LineToElement:
        edges.line(last, at);
        last = at;
        break;
      case QPainterPath::CurveToElement:
        if (i + 2 < count) {
          const QPointF c2 = transform.map(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y));
          const QPointF end = transform.map(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y));
          edges.cubic(last, at, c2, end);
          last = end;
          i += 2;
        }
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  if (open) edges.line(last, start);

  const QRgb premultiplied = qPremultiply(color.rgba());
  const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
  for (int y = 0; y < region.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(region.top() + y)) + region.left();
    rows.sweep(y, evenOdd, [&](int x, int c) {
      const QRgb src = c == 255 ? premultiplied : scaled(premultiplied, uint(c));
      line[x] = (src >> 24) == 255 ? src : src + scaled(line[x], 255 - (src >> 24));
    });
  }
}

}  // namespace AreaFill
