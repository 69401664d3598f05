#include "Features/Captions/Engine/CaptionPainter.h"

#include "Features/Captions/Engine/CaptionStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CaptionPainter {

namespace {

QColor color(const RGBA& c, double alphaFactor = 1) {
  auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return QColor::fromRgbF(float(unit(c.red)), float(unit(c.green)), float(unit(c.blue)),
                          float(unit(c.alpha * alphaFactor)));
}

// Places a word's line-space drawing on its baseline, lifted and scaled about
// the middle of the word.
QTransform wordTransform(const CueLayout& layout, qsizetype i, const WordMotion& motion) {
  const CueLayout::Word& word = layout.words[i];
  const double s = i < motion.scales.size() ? motion.scales[i] : 1;
  const double l = i < motion.lifts.size() ? motion.lifts[i] : 0;
  QTransform t = QTransform::fromTranslate(word.origin.x(), word.origin.y() + l);
  if (s != 1) {
    const QPointF c(word.origin.x() + word.width / 2, word.origin.y() + l + (layout.ascent - layout.descent) / 2);
    t = t * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(s, s) *
        QTransform::fromTranslate(c.x(), c.y());
  }
  return t;
}

QColor fillColor(const CaptionStyle& style, qsizetype i, std::optional<int> active, std::optional<int> current) {
  if (active && *active == i && !style.highlightBox) return color(style.highlightColor);
  if (style.colorsSpokenWords && current) {
    if (i < *current || (i == *current && !active)) return color(style.spokenColor);
    return color(style.textColor);
  }
  return color(style.textColor);
}

// Outlines (one stroke under all fills, so no outline covers a neighbour's
// letters), then the fills word by word.
void paintWords(QPainter& p, const QTransform& toLayer, const CaptionStyle& style, const CueLayout& layout,
                qsizetype from, qsizetype to, std::optional<int> active, std::optional<int> current,
                const WordMotion& motion, double outline) {
  if (outline > 0) {
    QPainterPath strokes;
    strokes.setFillRule(Qt::WindingFill);
    for (qsizetype i = from; i < to; ++i)
      if (layout.words[i].path) strokes.addPath(wordTransform(layout, i, motion).map(*layout.words[i].path));
    if (!strokes.isEmpty()) {
      QPen pen(color(style.outlineColor), 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setTransform(toLayer);
      p.strokePath(strokes, pen);
    }
  }
  for (qsizetype i = from; i < to; ++i) {
    const CueLayout::Word& word = layout.words[i];
    const QTransform place = wordTransform(layout, i, motion);
    if (word.path) {
      p.setTransform(place * toLayer);
      p.fillPath(*word.path, fillColor(style, i, active, current));
    } else {
      // A glyph without outline (colour emoji) is drawn as the typeset text,
      // in the font's own colours.
      p.save();
      p.setTransform(CaptionSpace::flip(0) * place * toLayer);
      p.setPen(Qt::black);
      for (const QGlyphRun& run : word.line.runs) p.drawGlyphRun(QPointF(0, 0), run);
      p.restore();
    }
  }
}

}  // namespace

void paint(QImage& layer, const QTransform& toLayer, const QRectF& clip, const CaptionStyle& style,
           const CueLayout& layout, std::optional<int> active, std::optional<int> current,
           const WordMotion& motion, double outline, QSizeF size) {
  QPainter p(&layer);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  p.setTransform(toLayer);
  p.setClipRect(clip);
  p.setPen(Qt::NoPen);
  const double em = layout.em;
  const qsizetype count = layout.words.size();

  if (style.pill && style.pillOpacity > 0 && !layout.pills.isEmpty()) {
    const double radius = std::min(layout.pills.first().height() / 2,
                                   std::min(size.width(), size.height()) * style.pillRadius / 1080);
    // One path, filled once: boxes of two overlapping rows merge without darkening.
    QPainterPath boxes;
    boxes.setFillRule(Qt::WindingFill);
    for (const QRectF& pill : layout.pills) boxes.addRoundedRect(pill, radius, radius);
    p.fillPath(boxes, color(style.pillColor, style.pillOpacity));
  }

  if (active && *active >= 0 && *active < count && style.highlightBox) {
    const CueLayout::Word& word = layout.words[*active];
    const double left = (word.tightBefore ? 0.04 : 0.14) * em;
    const double right = (word.tightAfter ? 0.04 : 0.14) * em;
    QRectF box(word.origin.x() - left, word.origin.y() - layout.descent - 0.06 * em, word.width + left + right,
               layout.ascent + layout.descent + 0.1 * em);
    const double s = *active < motion.scales.size() ? motion.scales[*active] : 1;
    const double l = *active < motion.lifts.size() ? motion.lifts[*active] : 0;
    const QPointF c = box.center();
    box = QRectF(c.x() - box.width() * s / 2, c.y() - box.height() * s / 2 + l, box.width() * s, box.height() * s);
    QPainterPath highlight;
    highlight.addRoundedRect(box, 0.18 * em, 0.18 * em);
    p.fillPath(highlight, color(style.highlightColor));
  }

  const qsizetype shown = std::min<qsizetype>(count, std::max(0, motion.visible));
  const qsizetype lit = (!current || style.upcomingOpacity >= 1) ? shown : std::min<qsizetype>(shown, *current + 1);
  paintWords(p, toLayer, style, layout, 0, lit, active, current, motion, outline);

  if (lit < shown) {
    // Outline and fill of a dimmed word composite as one, so the outline does
    // not show through the dimmed fill.
    QImage upcoming(layer.size(), QImage::Format_ARGB32_Premultiplied);
    upcoming.fill(Qt::transparent);
    {
      QPainter u(&upcoming);
      u.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      u.setTransform(toLayer);
      u.setClipRect(clip);
      u.setPen(Qt::NoPen);
      paintWords(u, toLayer, style, layout, lit, shown, active, current, motion, outline);
    }
    p.resetTransform();
    p.setClipping(false);
    p.setOpacity(std::clamp(style.upcomingOpacity, 0.0, 1.0));
    p.drawImage(0, 0, upcoming);
  }
}

std::optional<Shadow> shadow(const CaptionStyle& style, double em, double deviceScale) {
  if (!style.shadow || style.shadowStrength <= 0) return std::nullopt;
  const double k = style.shadowStrength;
  Shadow s;
  // Downwards: y grows down in device pixels.
  s.offset = QPointF(0, 0.07 * em * k * style.shadowDistance * deviceScale);
  s.blur = (0.3 * k + 0.08) * em * style.shadowBlur * deviceScale;
  s.color = color(style.shadowColor, 0.5 * k + 0.35);
  return s;
}

void blurAlpha(QImage& alpha8, double sigma) {
  if (sigma <= 0 || alpha8.isNull()) return;
  const int w = alpha8.width();
  const int h = alpha8.height();
  // Three box widths whose sequence approximates a Gaussian of this sigma.
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
  int radii[3];
  for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;

  std::vector<uchar> line(size_t(std::max(w, h)));
  // One box pass over n samples spaced `step` apart; edges count as transparent.
  auto pass = [&line](uchar* data, int n, qsizetype step, int r) {
    if (r <= 0) return;
    for (int i = 0; i < n; ++i) line[size_t(i)] = data[i * step];
    const int span = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) sum += line[size_t(i)];
    for (int i = 0; i < n; ++i) {
      data[i * step] = uchar((sum + span / 2) / span);
      const int in = i + r + 1;
      const int out = i - r;
      if (in < n) sum += line[size_t(in)];
      if (out >= 0) sum -= line[size_t(out)];
    }
  };
  const qsizetype stride = alpha8.bytesPerLine();
  uchar* bits = alpha8.bits();
  for (int r : radii) {
    for (int y = 0; y < h; ++y) pass(bits + y * stride, w, 1, r);
    for (int x = 0; x < w; ++x) pass(bits + x, h, stride, r);
  }
}

void castShadow(QImage& layer, const Shadow& shadow) {
  if (layer.isNull() || shadow.color.alpha() == 0) return;
  QImage alpha = layer.convertToFormat(QImage::Format_Alpha8);
  blurAlpha(alpha, shadow.blur / 2);

  const QRgb tint = qPremultiply(shadow.color.rgba());
  QImage cast(layer.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < cast.height(); ++y) {
    const uchar* a = alpha.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(cast.scanLine(y));
    for (int x = 0; x < cast.width(); ++x) {
      const uint k = a[x];
      out[x] = qRgba(qRed(tint) * k / 255, qGreen(tint) * k / 255, qBlue(tint) * k / 255, qAlpha(tint) * k / 255);
    }
  }

  QImage result(layer.size(), QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  {
    QPainter p(&result);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(shadow.offset, cast);
    p.drawImage(0, 0, layer);
  }
  layer = std::move(result);
}

}  // namespace CaptionPainter
