#include "Features/Captions/Engine/CaptionPainter.h"

#include "Features/Captions/Engine/AreaFill.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/WordMotion.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether word i keeps its shape from frame to frame: not lifted, and unscaled
// or at the size a popped word rests at.
bool atRest(const CaptionStyle& style, const WordMotion& motion, qsizetype i) {
  const double s = i < motion.scales.size() ? motion.scales[i] : 1;
  const double l = i < motion.lifts.size() ? motion.lifts[i] : 0;
  return l == 0 && (s == 1 || (style.words == WordEffect::pop && s == WordMotions::popResting(style.wordAmount)));
}

void addKey(QByteArray& key, double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }
void addKey(QByteArray& key, const QTransform& t) {
  for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) addKey(key, v);
}
void addKey(QByteArray& key, const QColor& c) {
  const quint64 v = c.rgba64();
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void addKey(QByteArray& key, const QString& text) {
  key += text.toUtf8();
  key += '\0';
}

// `path` filled in `color` under `transform` on a clear image covering `rect` of the layer.
QImage rasterOf(const QPainterPath& path, const QTransform& transform, const QRect& rect, const QColor& color) {
  QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  AreaFill::fill(image, path, transform * QTransform::fromTranslate(-rect.x(), -rect.y()), color, image.rect());
  return image;
}

// The layer pixels a path can touch under `transform`, with a margin for antialiasing.
QRect reach(const QPainterPath& path, const QTransform& transform) {
  return CaptionSpace::pixelsOf(transform.mapRect(path.controlPointRect())).adjusted(-2, -2, 2, 2);
}

#if defined(__SSE2__)
// Four pixels plus what `f` makes of each pair of them (0: the first two, 1:
// the last two) given as 16-bit lanes.
template <typename F>
inline __m128i plusPairs(__m128i pixels, F f) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_add_epi32(pixels,
                       _mm_packus_epi16(f(_mm_unpacklo_epi8(pixels, zero), 0), f(_mm_unpackhi_epi8(pixels, zero), 1)));
}

// Whether all four pixels are fully opaque.
inline bool allOpaque(__m128i pixels) {
  const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, opaque), opaque)) == 0xffff;
}

// The alpha of each of two pixels given as 16-bit lanes, in all four of its lanes.
inline __m128i alphaLanes(__m128i pixels16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xff), 0xff);
}
#endif

}  // namespace

void composite(QImage& layer, const QImage& picture, QPoint at) {
  if (layer.format() != QImage::Format_ARGB32_Premultiplied || picture.format() != QImage::Format_ARGB32_Premultiplied)
    return;
  // In 64 bits: a picture placed near the ends of int must not wrap round.
  const qint64 left = std::max<qint64>(at.x(), 0), top = std::max<qint64>(at.y(), 0);
  const qint64 right = std::min<qint64>(qint64(at.x()) + picture.width(), layer.width());
  const qint64 bottom = std::min<qint64>(qint64(at.y()) + picture.height(), layer.height());
  if (left >= right || top >= bottom) return;
  const QRect area(QPoint(int(left), int(top)), QPoint(int(right - 1), int(bottom - 1)));
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(0x80);
#endif
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(picture.constScanLine(y - at.y())) + (area.left() - at.x());
    auto* dst = reinterpret_cast<QRgb*>(layer.scanLine(y)) + area.left();
    const int n = area.width();
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;  // nothing to add
      auto* at4 = reinterpret_cast<__m128i*>(dst + x);
      if (allOpaque(s)) {
        _mm_storeu_si128(at4, s);  // covers what lies below
        continue;
      }
      const __m128i d = _mm_loadu_si128(at4);
      // d x (255 - alpha of s) / 255 as (t + (t >> 8) + 0x80) >> 8, channel by channel.
      auto scaled = [&](__m128i d16, __m128i s16) {
        const __m128i t = _mm_mullo_epi16(d16, _mm_sub_epi16(full, alphaLanes(s16)));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
      };
      _mm_storeu_si128(at4, plusPairs(s, [&](__m128i s16, int pair) {
                         return scaled(pair ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero), s16);
                       }));
    }
#endif
    for (; x < n; ++x) {
      const QRgb s = src[x];
      if (s != 0) dst[x] = s + AreaFill::scaled(dst[x], 255 - (s >> 24));
    }
  }
}

namespace {

// Composites `picture` at `rect` of the layer, or without one fills `path`
// (made only when needed) in `color` under `transform` within `clip`. Both
// are drawn here rather than by the painter, which would hand the rows of
// every picture to other threads and wait for them.
template <typename MakePath>
void fillPiece(QPainter& p, const QImage& picture, const QRect& rect, const QTransform& transform,
               const QColor& color, const QRect& clip, MakePath makePath) {
  auto& layer = *static_cast<QImage*>(p.device());
  if (!picture.isNull()) composite(layer, picture, rect.topLeft());
  else AreaFill::fill(layer, makePath(), transform, color, clip);
}

// The picture kept under `key` (made and kept when missing), or none when
// there are no rasters or it cannot be made.
template <typename MakePath>
QImage picture(WordRasters* rasters, const QByteArray& key, const QRect& rect, const QTransform& transform,
               const QColor& color, MakePath makePath) {
  if (!rasters) return {};
  if (const QImage* hit = rasters->find(key)) return *hit;
  QImage made = rasterOf(makePath(), transform, rect, color);
  if (!made.isNull()) rasters->insert(key, made);
  return made;
}

// Outlines (all under the fills, so no outline covers a neighbour's letters),
// then the fills word by word. A word's outline moves with it; a scaled word
// is stroked again after scaling, so its outline keeps the caption's width.
// The outlines are filled as one area per group of words whose pixels could
// meet: where two outlines overlap nothing doubles, and groups that cannot
// meet are filled apart, which is much cheaper than one area for all.
void paintWords(QPainter& p, const QTransform& toLayer, const CaptionStyle& style, const CueLayout& layout,
                const QList<QPainterPath>& outlines, double outline, qsizetype from, qsizetype to,
                std::optional<int> active, std::optional<int> current, const WordMotion& motion,
                const QRectF& clip, WordRasters* rasters, bool settled) {
  const QRectF clipInLayer = toLayer.mapRect(clip);
  // The layer's pixels the clip reaches into.
  const QRect deviceClip = [&] {
    const QRectF within = clipInLayer & QRectF(0, 0, p.device()->width(), p.device()->height());
    return within.isValid() ? within.toAlignedRect() : QRect();
  }();
  // A picture is kept only of a piece that stays put and that the clip does not cut.
  auto keeps = [&](const QRect& rect) { return rasters && settled && clipInLayer.contains(QRectF(rect)); };
  QByteArray common;
  addKey(common, style.fontName);
  addKey(common, style.letterSpacing);
  addKey(common, layout.em);
  addKey(common, toLayer);

  struct Piece {
    QRect rect;
    QList<qsizetype> words;
    QImage picture;  // of a kept piece, or of a moving one next to kept pieces
  };
  // Takes the words and area of `from` into `into`, whose picture no longer fits.
  auto merge = [](Piece& into, const Piece& from) {
    into.rect |= from.rect;
    into.words += from.words;
    std::sort(into.words.begin(), into.words.end());
    into.picture = QImage();
  };
  // Adds `piece` to `pieces`, joining every piece whose pixels it might share.
  auto join = [&](QList<Piece>& pieces, Piece piece) {
    for (qsizetype k = 0; k < pieces.size();) {
      if (pieces[k].rect.intersects(piece.rect)) {
        merge(piece, pieces.takeAt(k));
        k = 0;
      } else {
        ++k;
      }
    }
    pieces.append(piece);
  };
  const bool keeping = rasters && settled;
  QList<Piece> kept;    // words at rest: their pictures are kept
  QList<Piece> moving;  // filled afresh
  for (qsizetype i = from; i < to && i < outlines.size(); ++i) {
    const CueLayout::Word& word = layout.words[i];
    if (!word.path || outlines[i].isEmpty()) continue;
    const QTransform place = wordTransform(layout, i, motion);
    const double s = i < motion.scales.size() ? motion.scales[i] : 1;
    // A scaled word is stroked again: its outline lies within twice the width of its glyphs.
    const double w = 2 * outline;
    Piece piece{s == 1 ? reach(outlines[i], place * toLayer)
                       : CaptionSpace::pixelsOf(
                             toLayer.mapRect(place.mapRect(word.path->controlPointRect()).adjusted(-w, -w, w, w)))
                             .adjusted(-2, -2, 2, 2),
                {i},
                {}};
    join(keeping && atRest(style, motion, i) ? kept : moving, piece);
  }
  // What the clip cuts is filled afresh.
  for (qsizetype k = 0; k < kept.size();) {
    if (keeps(kept[k].rect)) {
      ++k;
      continue;
    }
    join(moving, kept.takeAt(k));
  }
  // Painting without rasters is the reference the others are held to: every
  // outline in one area.
  if (!rasters && moving.size() > 1) {
    Piece all = moving.takeFirst();
    for (const Piece& piece : moving) merge(all, piece);
    moving = {all};
  }

  const QColor outlineColor = color(style.outlineColor);
  auto areaOf = [&](const Piece& piece) {
    QPainterPath strokes;
    strokes.setFillRule(Qt::WindingFill);
    for (qsizetype i : piece.words) {
      const QTransform place = wordTransform(layout, i, motion);
      const double s = i < motion.scales.size() ? motion.scales[i] : 1;
      strokes.addPath(s == 1 ? place.map(outlines[i]) : outlineOf(place.map(*layout.words[i].path), outline));
    }
    return strokes;
  };
  auto keptPicture = [&](Piece& piece) {
    if (!piece.picture.isNull()) return;
    QByteArray key = "o" + common;
    addKey(key, outlineColor);
    addKey(key, outline);
    for (qsizetype i : piece.words) {
      addKey(key, layout.words[i].text);
      addKey(key, wordTransform(layout, i, motion));
    }
    piece.picture = picture(rasters, key, piece.rect, toLayer, outlineColor, [&] { return areaOf(piece); });
  };
  // Whether two pictures have ink on a common pixel.
  auto meet = [](const Piece& a, const Piece& b) {
    const QRect both = a.rect & b.rect;
    for (int y = both.top(); y <= both.bottom(); ++y) {
      const auto* pa = reinterpret_cast<const QRgb*>(a.picture.constScanLine(y - a.rect.y())) - a.rect.x();
      const auto* pb = reinterpret_cast<const QRgb*>(b.picture.constScanLine(y - b.rect.y())) - b.rect.x();
      for (int x = both.left(); x <= both.right(); ++x)
        if ((pa[x] >> 24) && (pb[x] >> 24)) return true;
    }
    return false;
  };

  // A moving piece next to kept ones is drawn as a picture of its own as long
  // as its ink meets none of theirs; one that meets takes the kept piece in,
  // and the union is filled afresh as one area.
  auto absorb = [&](Piece& into, Piece& from) {
    merge(into, from);
    from = Piece();
  };
  for (qsizetype m = 0; m < moving.size(); ++m) {
    Piece& piece = moving[m];
    for (bool grown = !piece.words.isEmpty(); grown;) {
      grown = false;
      const auto near = [&](const Piece& k) { return k.rect.intersects(piece.rect); };
      if (std::none_of(kept.begin(), kept.end(), near)) break;
      // Cut by the clip, it is filled afresh with its neighbours.
      if (keeps(piece.rect)) piece.picture = rasterOf(areaOf(piece), toLayer, piece.rect, outlineColor);
      for (qsizetype k = 0; k < kept.size() && !grown; ++k) {
        if (!kept[k].rect.intersects(piece.rect)) continue;
        keptPicture(kept[k]);
        if (!piece.picture.isNull() && !kept[k].picture.isNull() && !meet(piece, kept[k])) continue;
        absorb(piece, kept[k]);
        kept.removeAt(k);
        // Grown, it may now reach other moving pieces too.
        for (bool reached = true; reached;) {
          reached = false;
          for (qsizetype o = 0; o < moving.size(); ++o) {
            if (o == m || moving[o].words.isEmpty() || !moving[o].rect.intersects(piece.rect)) continue;
            absorb(piece, moving[o]);
            reached = true;
          }
        }
        grown = true;
      }
    }
  }
  for (Piece& piece : kept) {
    keptPicture(piece);
    fillPiece(p, piece.picture, piece.rect, toLayer, outlineColor, deviceClip, [&] { return areaOf(piece); });
  }
  for (const Piece& piece : moving) {
    if (piece.words.isEmpty()) continue;  // taken into another
    fillPiece(p, piece.picture, piece.rect, toLayer, outlineColor, deviceClip, [&] { return areaOf(piece); });
  }
  for (qsizetype i = from; i < to; ++i) {
    const CueLayout::Word& word = layout.words[i];
    const QTransform place = wordTransform(layout, i, motion);
    if (word.path) {
      const QColor fill = fillColor(style, i, active, current);
      const QRect rect = reach(*word.path, place * toLayer);
      const bool kept = keeps(rect) && atRest(style, motion, i);
      QByteArray key;
      if (kept) {
        key = "f" + common;
        addKey(key, fill);
        addKey(key, word.text);
        addKey(key, place);
      }
      auto glyphs = [&] { return *word.path; };
      fillPiece(p, picture(kept ? rasters : nullptr, key, rect, place * toLayer, fill, glyphs), rect,
                place * toLayer, fill, deviceClip, glyphs);
    }
    // Colour glyphs (emoji) have no outline: they are drawn as typeset text, in
    // the font's own colours; so is every glyph of a word without a path.
    const bool allText = !word.path;
    if (allText || CaptionTypesetter::hasColourGlyphs(word.line)) {
      p.save();
      p.setTransform(CaptionSpace::flip(0) * place * toLayer);
      p.setPen(Qt::black);
      for (const QGlyphRun& run : word.line.runs)
        if (allText || CaptionTypesetter::isColourRun(run)) p.drawGlyphRun(QPointF(0, 0), run);
      p.restore();
    }
  }
}

// x / 255 rounded, for x up to 255 * 255.
inline uint div255(uint x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace

const QImage* WordRasters::find(const QByteArray& key) {
  auto hit = entries_.find(key);
  if (hit == entries_.end()) return nullptr;
  hit->frame = frame_;
  return &hit->image;
}

void WordRasters::insert(const QByteArray& key, const QImage& image) {
  const qint64 size = image.sizeInBytes();
  if (auto old = entries_.find(key); old != entries_.end()) {
    bytes_ -= old->image.sizeInBytes();
    entries_.erase(old);
  }
  if (bytes_ + size > budget_) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->frame == frame_) {
        ++it;
        continue;
      }
      bytes_ -= it->image.sizeInBytes();
      it = entries_.erase(it);
    }
  }
  if (bytes_ + size > budget_) return;
  entries_.insert(key, Entry{image, frame_});
  bytes_ += size;
}

void WordRasters::clear() {
  entries_.clear();
  bytes_ = 0;
}

QPainterPath outlineOf(const QPainterPath& glyphs, double outline) {
  if (outline <= 0 || glyphs.isEmpty()) return {};
  QPainterPathStroker stroker(QPen(Qt::black, 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Filled with the winding rule the stroke covers its area once, overlaps and
  // all; simplifying it would cost time that grows with the square of its length.
  QPainterPath area = stroker.createStroke(glyphs);
  area.setFillRule(Qt::WindingFill);
  return area;
}

void paint(QImage& layer, const QTransform& toLayer, const QRectF& clip, const CaptionStyle& style,
           const CueLayout& layout, const QList<QPainterPath>& outlines, std::optional<int> active,
           std::optional<int> current, const WordMotion& motion, QSizeF size, WordRasters* rasters,
           bool settled) {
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
  const double outline = std::min(size.width(), size.height()) * style.outlineWidth / 1080;
  paintWords(p, toLayer, style, layout, outlines, outline, 0, lit, active, current, motion, clip, rasters, settled);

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
      paintWords(u, toLayer, style, layout, outlines, outline, lit, shown, active, current, motion, clip, rasters,
                 settled);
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
  if (!(sigma > 0) || alpha8.isNull()) return;
  const int w = alpha8.width();
  const int h = alpha8.height();
  // Boxes wider than the picture average it all the same.
  sigma = std::min(sigma, double(std::max(w, h)));
  // Three box widths whose sequence approximates a Gaussian of this sigma.
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
  int radii[3];
  for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;

  const qsizetype stride = alpha8.bytesPerLine();
  uchar* bits = alpha8.bits();
  std::vector<uchar> line(static_cast<size_t>(w));
  std::vector<int> sums(static_cast<size_t>(w));
  std::vector<uchar> column(size_t(w) * size_t(h));
  for (int r : radii) {
    if (r <= 0) continue;
    const int span = 2 * r + 1;
    // sum / span, rounded, as a multiply and a shift.
    const uint scale = (1u << 24) / uint(span) + 1;
    auto average = [scale](int sum) { return uchar((uint(sum) * scale + (1u << 23)) >> 24); };
    // Across each row; what lies beyond the edges counts as transparent.
    for (int y = 0; y < h; ++y) {
      uchar* row = bits + y * stride;
      std::copy(row, row + w, line.begin());
      int sum = 0;
      for (int i = 0; i <= std::min(r, w - 1); ++i) sum += line[size_t(i)];
      for (int x = 0; x < w; ++x) {
        row[x] = average(sum);
        if (x + r + 1 < w) sum += line[size_t(x + r + 1)];
        if (x - r >= 0) sum -= line[size_t(x - r)];
      }
    }
    // Down the columns, a whole row at a time so memory is read in order.
    for (int y = 0; y < h; ++y) std::copy(bits + y * stride, bits + y * stride + w, column.begin() + qsizetype(y) * w);
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
      const uchar* src = column.data() + qsizetype(y) * w;
      for (int x = 0; x < w; ++x) sums[size_t(x)] += src[x];
    }
    for (int y = 0; y < h; ++y) {
      uchar* row = bits + y * stride;
      for (int x = 0; x < w; ++x) row[x] = average(sums[size_t(x)]);
      if (y + r + 1 < h) {
        const uchar* in = column.data() + qsizetype(y + r + 1) * w;
        for (int x = 0; x < w; ++x) sums[size_t(x)] += in[x];
      }
      if (y - r >= 0) {
        const uchar* out = column.data() + qsizetype(y - r) * w;
        for (int x = 0; x < w; ++x) sums[size_t(x)] -= out[x];
      }
    }
  }
}

namespace {

// Puts shadow of alpha strengths[x] in the premultiplied `tint` under the
// pixels from..to of a row: each pixel p gains tint x strength x (1 - alpha
// of p), in the same integer steps with or without vector instructions.
void shade(QRgb* out, const quint16* strengths, int from, int to, QRgb tint) {
  const uint tr = qRed(tint), tg = qGreen(tint), tb = qBlue(tint), ta = qAlpha(tint);
  int x = from;
#if defined(__SSE2__)
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i colour = _mm_set_epi16(short(ta), short(tr), short(tg), short(tb), short(ta), short(tr),
                                       short(tg), short(tb));
  // x / 255 rounded, lane by lane, for x up to 255 * 255.
  auto lanesDiv255 = [&](__m128i v) {
    v = _mm_add_epi16(v, half);
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
  };
  // Two pixels as 16-bit lanes and their two strengths, each over four lanes.
  auto twoPixels = [&](__m128i pixels, __m128i k) {
    const __m128i m = lanesDiv255(_mm_mullo_epi16(k, _mm_sub_epi16(full, alphaLanes(pixels))));
    return lanesDiv255(_mm_mullo_epi16(colour, m));
  };
  for (; x + 4 <= to; x += 4) {
    const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(strengths + x));
    if (_mm_cvtsi128_si64(k) == 0) continue;  // no shadow here
    auto* at = reinterpret_cast<__m128i*>(out + x);
    const __m128i p = _mm_loadu_si128(at);
    // Under a caption that covers them the pixels take no shadow.
    if (allOpaque(p)) continue;
    const __m128i kk = _mm_unpacklo_epi16(k, k);
    _mm_storeu_si128(at, plusPairs(p, [&](__m128i p16, int pair) {
                       return twoPixels(p16, pair ? _mm_unpackhi_epi32(kk, kk) : _mm_unpacklo_epi32(kk, kk));
                     }));
  }
#endif
  for (; x < to; ++x) {
    const uint k = strengths[x];
    if (k == 0) continue;
    const QRgb p = out[x];
    const uint keep = 255 - (p >> 24);  // the shadow shows only where the caption does not cover it
    if (keep == 0) continue;
    const uint m = div255(k * keep);
    out[x] = p + ((div255(ta * m) << 24) | (div255(tr * m) << 16) | (div255(tg * m) << 8) | div255(tb * m));
  }
}

}  // namespace

void castShadow(QImage& layer, const Shadow& shadow) {
  if (layer.isNull() || shadow.color.alpha() == 0) return;
  const int w = layer.width();
  const int h = layer.height();
  // A shadow moved a whole picture away falls outside it.
  if (!(std::abs(shadow.offset.x()) < w && std::abs(shadow.offset.y()) < h)) return;
  // A soft shadow is blurred at a fraction of the size; sampling it back up
  // bilinearly also places it at its fractional offset.
  const double sigma = std::isfinite(shadow.blur) ? std::min(shadow.blur / 2, double(std::max(w, h))) : 0;
  const int f = sigma >= 6 ? 4 : sigma >= 3 ? 2 : 1;
  const int sw = (w + f - 1) / f;
  const int sh = (h + f - 1) / f;
  QImage small(sw, sh, QImage::Format_Alpha8);
  small.fill(0);
  {
    std::vector<int> sums(static_cast<size_t>(sw));
    const int shift = f == 4 ? 4 : f == 2 ? 2 : 0;  // the mean over f x f cells
    for (int sy = 0; sy < sh; ++sy) {
      std::fill(sums.begin(), sums.end(), 0);
      for (int y = sy * f; y < std::min(h, sy * f + f); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        int sx = 0;
        int x = 0;
#if defined(__SSE2__)
        if (f == 2 || f == 4) {
          // Sixteen pixels' alphas as 16-bit lanes, summed in pairs and, for
          // cells of four, in pairs of pairs: four or eight cells at once.
          const __m128i ones = _mm_set1_epi16(1);
          auto alphas = [&](int at) {
            auto quad = [&](int i) {
              return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + 4 * i)), 24);
            };
            return std::pair{_mm_packs_epi32(quad(0), quad(1)), _mm_packs_epi32(quad(2), quad(3))};
          };
          auto addTo = [&](int cell, __m128i v) {
            auto* at = reinterpret_cast<__m128i*>(sums.data() + cell);
            _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), v));
          };
          for (; x + 16 <= w; x += 16) {
            const auto [first, second] = alphas(x);
            const __m128i a = _mm_madd_epi16(first, ones);
            const __m128i b = _mm_madd_epi16(second, ones);
            if (f == 4) {
              addTo(sx, _mm_madd_epi16(_mm_packs_epi32(a, b), ones));
              sx += 4;
            } else {
              addTo(sx, a);
              addTo(sx + 4, b);
              sx += 8;
            }
          }
          // Four pixels' alphas summed in pairs at once.
          for (; x + 4 <= w; x += 4) {
            const __m128i alphas = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), 24);
            const __m128i pairs = _mm_sad_epu8(alphas, _mm_setzero_si128());
            const int first = _mm_cvtsi128_si32(pairs);
            const int second = _mm_extract_epi16(pairs, 4);
            if (f == 4) {
              sums[size_t(sx++)] += first + second;
            } else {
              sums[size_t(sx++)] += first;
              sums[size_t(sx++)] += second;
            }
          }
        }
#endif
        for (; sx < sw; ++sx) {
          int sum = 0;
          for (const int end = std::min(w, x + f); x < end; ++x) sum += int(row[x] >> 24);
          sums[size_t(sx)] += sum;
        }
      }
      uchar* out = small.scanLine(sy);
      for (int sx = 0; sx < sw; ++sx) out[sx] = uchar(sums[size_t(sx)] >> shift);
    }
  }
  blurAlpha(small, sigma / f);

  // Where each output column and row samples the small map: two taps and a
  // weight. `first` is the raw index of the first tap, -1 or sw when outside.
  struct Tap {
    int a;
    int b;
    int weight;  // of b, 0..256
    int first;
  };
  auto taps = [f](int n, int smallN, double offset) {
    std::vector<Tap> result(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double s = (i + 0.5 - offset) / f - 0.5;
      const double fl = std::floor(s);
      const int a = int(fl);
      result[size_t(i)] = {a >= 0 && a < smallN ? a : -1, a + 1 >= 0 && a + 1 < smallN ? a + 1 : -1,
                           int(std::lround((s - fl) * 256)), a};
    }
    return result;
  };
  const std::vector<Tap> rows = taps(h, sh, shadow.offset.y());
  // Columns read the row of samples through taps that point at a zero past
  // its end when they fall outside the map.
  struct Column {
    int a;
    int b;
    int wa;
    int wb;
  };
  std::vector<Column> columns(static_cast<size_t>(w));
  std::vector<int> firstTaps(static_cast<size_t>(w));
  {
    const std::vector<Tap> t = taps(w, sw, shadow.offset.x());
    for (int x = 0; x < w; ++x) {
      const Tap& tx = t[size_t(x)];
      columns[size_t(x)] = {tx.a >= 0 ? tx.a : sw, tx.b >= 0 ? tx.b : sw, 256 - tx.weight, tx.weight};
      firstTaps[size_t(x)] = tx.first;  // ascending with x
    }
  }

  const QRgb tint = qPremultiply(shadow.color.rgba());
  std::vector<bool> inked(static_cast<size_t>(sh));
  for (int sy = 0; sy < sh; ++sy) {
    const uchar* row = small.constScanLine(sy);
    inked[size_t(sy)] = std::any_of(row, row + sw, [](uchar a) { return a != 0; });
  }
  // Each inked row of the small map sampled at every output column, once; an
  // output row then blends the two rows it lies between. Columns whose taps
  // reach no ink keep zero.
  std::vector<quint16> across(static_cast<size_t>(sh) * static_cast<size_t>(w), 0);
  std::vector<std::pair<int, int>> spans(static_cast<size_t>(sh), {0, 0});
  std::vector<uchar> padded(static_cast<size_t>(sw) + 1, 0);  // a zero past the end
  for (int sy = 0; sy < sh; ++sy) {
    if (!inked[size_t(sy)]) continue;
    const uchar* row = small.constScanLine(sy);
    std::copy(row, row + sw, padded.begin());
    int lo = 0;
    while (row[lo] == 0) ++lo;
    int hi = sw - 1;
    while (row[hi] == 0) --hi;
    // Only the columns whose taps reach a sample in lo..hi get any shadow.
    const int from = int(std::lower_bound(firstTaps.begin(), firstTaps.end(), lo - 1) - firstTaps.begin());
    const int to = int(std::upper_bound(firstTaps.begin(), firstTaps.end(), hi) - firstTaps.begin());
    quint16* out = across.data() + qsizetype(sy) * w;
    for (int x = from; x < to; ++x) {
      const Column& c = columns[size_t(x)];
      out[x] = quint16(padded[size_t(c.a)] * c.wa + padded[size_t(c.b)] * c.wb);
    }
    spans[size_t(sy)] = {from, to};
  }
  const std::vector<quint16> none(static_cast<size_t>(w), 0);
  std::vector<quint16> strengths(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const Tap& ty = rows[size_t(y)];
    const bool hasUpper = ty.a >= 0 && inked[size_t(ty.a)];
    const bool hasLower = ty.b >= 0 && inked[size_t(ty.b)];
    if (!hasUpper && !hasLower) continue;
    const quint16* upper = hasUpper ? across.data() + qsizetype(ty.a) * w : none.data();
    const quint16* lower = hasLower ? across.data() + qsizetype(ty.b) * w : none.data();
    int from = w;
    int to = 0;
    for (const auto& [present, sy] : {std::pair{hasUpper, ty.a}, std::pair{hasLower, ty.b}})
      if (present) {
        from = std::min(from, spans[size_t(sy)].first);
        to = std::max(to, spans[size_t(sy)].second);
      }
    const uint wu = uint(256 - ty.weight);
    const uint wl = uint(ty.weight);
    int x = from;
#if defined(__SSE2__)
    {
      // Eight columns at once, the products in 32 bits from their low and high halves.
      const __m128i wu16 = _mm_set1_epi16(short(wu));
      const __m128i wl16 = _mm_set1_epi16(short(wl));
      const __m128i round = _mm_set1_epi32(1 << 15);
      for (; x + 8 <= to; x += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i ulo = _mm_mullo_epi16(u, wu16), uhi = _mm_mulhi_epu16(u, wu16);
        const __m128i llo = _mm_mullo_epi16(l, wl16), lhi = _mm_mulhi_epu16(l, wl16);
        const __m128i first = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(ulo, uhi), _mm_unpacklo_epi16(llo, lhi)), round), 16);
        const __m128i second = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(ulo, uhi), _mm_unpackhi_epi16(llo, lhi)), round), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths.data() + x), _mm_packs_epi32(first, second));
      }
    }
#endif
    for (; x < to; ++x)
      strengths[size_t(x)] = quint16((upper[x] * wu + lower[x] * wl + (1u << 15)) >> 16);  // shadow alpha 0..255
    shade(reinterpret_cast<QRgb*>(layer.scanLine(y)), strengths.data(), from, to, tint);
  }
}

}  // namespace CaptionPainter
