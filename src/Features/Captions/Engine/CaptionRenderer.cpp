/*
 * Turns a timed cue into pixels in three stages: the cue is laid out for a frame size, its motion
 * at time t is worked out, and the result is painted into an image that is composited onto the
 * caller's painter. Row pills and word origins are kept in bottom-up frame coordinates, while a
 * layout's block stays top-down until drawing flips it. When nothing moves and the image would
 * land on whole pixels, a finished picture can be reused; otherwise the caption is painted afresh,
 * in bands if it is very large. Layouts, glyph paths, outlines and pictures are kept between
 * calls, so drawing changes the renderer's state.
 */
#include "Features/Captions/Engine/CaptionRenderer.h"

#include "Features/Captions/Engine/CaptionPainter.h"
#include "Features/Captions/Fonts/CaptionFonts.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// The size is tested before an insertion, so the map can reach 401 entries; the next new entry
// then empties it whole instead of evicting one by one.
constexpr qsizetype layoutCacheLimit = 400;
constexpr qsizetype pathCacheLimit = 2000;
// Counted in pixels, not bytes: at four bytes per pixel this is 160 MB. A band's share below is in
// pixels too and includes the margins above and below it.
constexpr qint64 largestCachedImage = 40'000'000;
constexpr qint64 largestBand = 4'000'000;

// Compares exactly, where QSizeF's own operator== is fuzzy: a layout made for a slightly different
// size must not be taken for this one.
bool sameSize(QSizeF a, QSizeF b) { return a.width() == b.width() && a.height() == b.height(); }

bool isWhole(double v) { return v == std::floor(v); }

// The smallest part of a premultiplied image outside which every pixel is
// clear; one pixel of a clear image.
QRect inked(const QImage& image) {
  const int w = image.width();
  const int h = image.height();
  auto row = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
  // In a premultiplied image a fully transparent pixel has zero colour as well, so the whole
  // 32-bit value can be compared with 0.
  auto clear = [&](int y) {
    const QRgb* r = row(y);
    return std::all_of(r, r + w, [](QRgb p) { return p == 0; });
  };
  int top = 0;
  while (top < h && clear(top)) ++top;
  // A clear image has to leave here: the search from the bottom has no lower bound and relies on
  // at least one inked row.
  if (top == h) return QRect(0, 0, 1, 1);
  int bottom = h - 1;
  while (clear(bottom)) --bottom;
  int left = w;
  int right = -1;
  // Each row is searched only outside the columns already known to hold ink. With left at 10, the
  // next row tests columns 0 to 9 and stops there.
  for (int y = top; y <= bottom; ++y) {
    const QRgb* r = row(y);
    int x = 0;
    while (x < left && r[x] == 0) ++x;
    left = std::min(left, x);
    int z = w - 1;
    while (z > right && r[z] == 0) --z;
    right = std::max(right, z);
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

CaptionRenderer::CaptionRenderer(CaptionStyle style, bool cachesFrames, bool keepsWords)
    : style_(std::move(style)), cachesFrames_(cachesFrames), keepsWords_(keepsWords) {}

// The id finds the entry, but the size and the whole cue must match too, so an edited cue with the
// same id is laid out again and replaces its old entry. One cue has one entry, so alternating
// between two frame sizes lays it out each time.
CueLayout CaptionRenderer::layout(const TimedCue& cue, QSizeF size) {
  auto hit = layouts_.constFind(cue.id);
  if (hit != layouts_.constEnd() && sameSize(hit->size, size) && hit->cue == cue) return hit->layout;
  CueLayout made = makeLayout(cue, size);
  if (layouts_.size() > layoutCacheLimit) layouts_.clear();
  layouts_.insert(cue.id, CachedLayout{cue, size, made});
  return made;
}

// Sizes are rounded to hundredths, so an em of 48.001 and one of 48.004 both give 4800 and share
// one path.
QString CaptionRenderer::pathKey(const QString& text, double em, double kern) const {
  return style_.fontName + u'|' + QString::number(std::lround(em * 100)) + u'|' +
         QString::number(std::lround(kern * 100)) + u'|' + text;
}

// The line must have been set from the same text, em and kern, because the key is built from those
// and not from the line.
std::optional<QPainterPath> CaptionRenderer::path(const QString& text, double em, double kern,
                                                  const CaptionLine& line) {
  const QString key = pathKey(text, em, kern);
  auto hit = paths_.constFind(key);
  if (hit != paths_.constEnd()) return *hit;
  std::optional<QPainterPath> made = CaptionTypesetter::outline(line, text);
  // A failure is not remembered, so the outline is tried again the next time this text is laid
  // out.
  if (!made) return std::nullopt;
  if (paths_.size() > pathCacheLimit) paths_.clear();
  paths_.insert(key, *made);
  return made;
}

// Gives one entry per laid-out word in the same order, with an empty path for a word that has
// none, so the indexes of both lists agree. Without an outline the list itself is empty.
QList<QPainterPath> CaptionRenderer::outlines(const CueLayout& layout, double outline) {
  QList<QPainterPath> result;
  if (outline <= 0) return result;
  const double kern = layout.em * style_.letterSpacing;
  const QString width = u'|' + QString::number(std::lround(outline * 100));
  for (const CueLayout::Word& word : layout.words) {
    if (!word.path) {
      result.append(QPainterPath());
      continue;
    }
    const QString key = pathKey(word.text, layout.em, kern) + width;
    auto hit = outlines_.constFind(key);
    if (hit == outlines_.constEnd()) {
      if (outlines_.size() > pathCacheLimit) outlines_.clear();
      // The iterator is taken anew from the insertion, since clearing the map just before would
      // have invalidated an older one.
      hit = outlines_.insert(key, CaptionPainter::outlineOf(*word.path, outline));
    }
    result.append(*hit);
  }
  return result;
}

namespace {

// Letters of one word past this many shrink a caption toward unreadable (the
// word alone spans the frame at about 26 px on 1080), and their overlapping
// outlines cost more than a frame's time: the rest is cut with an ellipsis, so
// an absurdly long word (a damaged or pasted transcript) still draws in time.
constexpr qsizetype longestWord = 60;

QString shownText(const QString& text) {
  if (text.size() <= longestWord) return text;
  // Only the start is searched for a character boundary: the whole text may run to millions.
  const QString start = text.left(longestWord + 32);
  // The 32 extra units let the finder see what follows the cut. If an emoji fills units 59 and 60,
  // position 60 lies inside it, so the cut moves back to 59 and the ellipsis follows 59 units.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, start);
  graphemes.setPosition(longestWord);
  if (!graphemes.isAtBoundary()) graphemes.toPreviousBoundary();
  return start.left(std::max<qsizetype>(graphemes.position(), 0)) + QChar(0x2026);
}

}

// Measures the words at the wanted size, shrinks the em if the widest row does not fit, then
// places the rows from the top down and the words from left to right.
CueLayout CaptionRenderer::makeLayout(const TimedCue& given, QSizeF size) {
  // Only this copy is shortened. The cache keeps the cue as given, so a later comparison with the
  // caller's cue still matches.
  TimedCue cue = given;
  for (TimedWord& word : cue.words) word.text = shownText(word.text);
  const double W = size.width();
  const double H = size.height();
  // Style lengths are meant for a short side of 1080: a 1920 x 1080 and a 1080 x 1920 frame both
  // give 1, a 720 x 1280 frame gives about 0.67.
  const double scale = std::min(W, H) / 1080;
  // An em the font engine can take, whatever the style holds.
  double em = std::isnan(style_.fontSize) ? 0 : std::clamp(style_.fontSize * scale, 0.0, CaptionTypesetter::largestEm);
  const double padFactor = style_.pill ? 0.34 * style_.pillPadding : 0;
  const QFont font = CaptionFonts::font(style_.fontName, 64);
  // Timelines only make valid rows; an index past the words is dropped rather than read.
  QList<QList<int>> rows;
  for (const QList<int>& row : cue.rows) {
    QList<int> kept;
    for (int i : row)
      if (i >= 0 && i < cue.words.size()) kept.append(i);
    rows.append(kept);
  }

  QList<double> widths;
  double space = 0;
  // Refills the widths, indexed like the cue's words, and the space for one em. It must run again
  // whenever em changes, since the row widths are summed from these values.
  auto measure = [&](double size) {
    const double kern = size * style_.letterSpacing;
    widths.clear();
    for (const TimedWord& word : cue.words)
      widths.append(CaptionTypesetter::line(word.text, font, size, kern).width);
    // The outline width is added because outlines spread into the gap from the words on both
    // sides.
    space = CaptionTypesetter::line(QStringLiteral(" "), font, size, kern).width + scale * style_.outlineWidth;
  };
  auto rowWidth = [&](const QList<int>& row) {
    double width = 0;
    for (qsizetype k = 0; k < row.size(); ++k) {
      const int i = row[k];
      if (k > 0 && !cue.words[i].glued) width += space;
      width += widths[i];
    }
    return width;
  };
  auto widest = [&] {
    double w = 0;
    for (const QList<int>& row : rows) w = std::max(w, rowWidth(row));
    return w;
  };

  measure(em);
  const double wide = widest() + 2 * em * padFactor;
  // Wide includes the padding of both sides. In a frame 1080 wide the limit is 972, so a row of
  // 1200 at em 64 shrinks to 972 * 64 / 1200 = 51.84. The floor of 4 wins over the fit, so an
  // extreme row can stay wider than the limit.
  if (wide > 0.9 * W && wide > 0) {
    em = std::max(4.0, 0.9 * W * em / wide);
    measure(em);
  }

  CueLayout layout;
  layout.em = em;
  const double kern = em * style_.letterSpacing;
  const QRawFont raw = CaptionFonts::rawFont(style_.fontName, em);
  layout.ascent = raw.ascent();
  layout.descent = raw.descent();

  const double hPad = em * padFactor;
  const double vPad = style_.pill ? 0.14 * em * style_.pillPadding : 0;
  const double leading = style_.pill ? 0.04 : 0.06;
  const double rowHeight = 2 * vPad + layout.ascent + layout.descent;
  // The distance from one row's top to the next. With a row height of 60, an em of 50 and no pill,
  // spacing 1 gives 63 and a gap of 3; spacing 0.8 gives 50.4, so the gap is -9.6 and the rows
  // overlap.
  const double step = (rowHeight + leading * em) * style_.lineSpacing;
  const double gap = step - rowHeight;
  const qsizetype n = rows.size();
  // Two rows of 60 with a gap of 3 make 123. A cue without rows still gets the height of one.
  const double blockHeight = n > 0 ? n * rowHeight + (n - 1) * gap : rowHeight;

  double ax = std::clamp(style_.horizontal, 0.05, 0.95);
  double ay = std::clamp(style_.position, 0.05, 0.95);
  // A place set on the cue itself replaces both style values and skips their clamp; the frame
  // margins below still hold it in.
  if (cue.place) {
    ax = cue.place->x;
    ay = cue.place->y;
  }
  // The vertical position names the middle of the block. The lower margin is applied last and
  // wins: a block of 1050 in a frame of 1080 ends at 1047.6 and starts at -2.4, above the upper
  // margin.
  double top = std::max(H * ay - blockHeight / 2, 0.03 * H);
  top = std::min(top, 0.97 * H - blockHeight);

  // The widest row decides, so that all rows share one centre and none leaves the side margins.
  const double half = widest() / 2 + hPad;
  const double lo = 0.03 * W + half;
  const double hi = 0.97 * W - half;
  // A block wider than 94% of the frame makes lo greater than hi, which std::clamp does not allow,
  // so it is centred: with W 1000 and half 480, lo is 510 and hi 490.
  const double centre = hi >= lo ? std::clamp(W * ax, lo, hi) : W / 2;

  for (qsizetype r = 0; r < n; ++r) {
    const QList<int>& row = rows[r];
    const double width = rowWidth(row);
    const double rowTop = top + r * step;
    const double left = centre - width / 2;
    // Turned to bottom-up: in a frame 1080 high, a row of 60 whose top is 900 from above gets y
    // 120.
    layout.pills.append(QRectF(left - hPad, H - rowTop - rowHeight, width + 2 * hPad, rowHeight));
    const double baseline = H - (rowTop + vPad + layout.ascent);
    double x = left;
    for (qsizetype k = 0; k < row.size(); ++k) {
      const TimedWord& timed = cue.words[row[k]];
      if (k > 0 && !timed.glued) x += space;
      // Words are appended in row order, while drawing uses one index for both the cue's words and
      // these, so the rows have to name the words in the cue's order.
      CueLayout::Word word;
      word.text = timed.text;
      word.origin = QPointF(x, baseline);
      word.width = widths[row[k]];
      word.line = CaptionTypesetter::line(timed.text, font, em, kern);
      word.path = path(timed.text, em, kern, word.line);
      // Tightness counts only between neighbours of one row: a glued word that opens a row has
      // nothing before it to touch.
      word.tightBefore = k > 0 && timed.glued;
      word.tightAfter = k + 1 < row.size() && cue.words[row[k + 1]].glued;
      layout.words.append(word);
      x += word.width;
    }
  }

  if (layout.pills.isEmpty()) {
    layout.block = QRectF(centre, top, 0, blockHeight);
  } else {
    double left = layout.pills.first().left();
    double right = layout.pills.first().right();
    for (const QRectF& pill : layout.pills) {
      left = std::min(left, pill.left());
      right = std::max(right, pill.right());
    }
    layout.block = QRectF(left, top, std::max(0.0, right - left), blockHeight);
  }
  return layout;
}

QImage CaptionRenderer::render(const CueLayout& layout, const QList<QPainterPath>& outlines,
                               std::optional<int> active, std::optional<int> current, const WordMotion& motion,
                               QSizeF size, const QRectF& bounds, const QTransform& toDevice,
                               const QRect& deviceRect, double shadowScale, bool settled, bool kept) {
  QImage image;
  // The old image is reused only if nobody else shares its pixels, and it is moved out so that the
  // filling below does not trigger a copy. An image to be kept is always a new one, or the next
  // frame would compete for it.
  if (!kept && scratch_.size() == deviceRect.size() && scratch_.isDetached()) image = std::move(scratch_);
  else image = QImage(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // Needed for a reused image, which still shows the last caption, and for a new one, whose pixels
  // are uninitialised.
  image.fill(Qt::transparent);
  const QTransform toLayer = toDevice * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y());
  CaptionPainter::paint(image, toLayer, bounds, style_, layout, outlines, active, current, motion, size,
                        keepsWords_ ? &rasters_ : nullptr, settled);
  if (auto shadow = CaptionPainter::shadow(style_, layout.em, shadowScale)) CaptionPainter::castShadow(image, *shadow);
  // Shares the pixels with the returned image. Once the caller lets go of it, the next frame or
  // band of equal size can paint over them.
  if (!kept) scratch_ = image;
  return image;
}

std::optional<CaptionRenderer::CachedImage> CaptionRenderer::cachedFrame(
    const TimedCue& cue, const CueLayout& layout, double outline, std::optional<int> active,
    std::optional<int> current, const WordMotion& motion, const QRectF& bounds, QSizeF size) {
  // Only one cue at one size is kept; drawing any other drops all of its images.
  if (!frames_ || !(frames_->cue == cue) || !sameSize(frames_->size, size))
    frames_ = CachedFrames{cue, size, {}, {}, 0};

  QString key = QString::number(active.value_or(-1)) + u'|' + QString::number(current.value_or(-1)) + u'|' +
                QString::number(motion.visible) + u'|';
  // One character per scale is enough because the caller comes here only at rest, where a scale is
  // 1 or the one resting value. With a resting value other than 1, the second of three words gives
  // 1s1.
  for (double s : motion.scales) key += s == 1 ? u'1' : u's';
  auto hit = frames_->images.constFind(key);
  if (hit != frames_->images.constEnd()) {
    frames_->used.removeOne(key);
    frames_->used.append(key);
    return *hit;
  }

  const double em = layout.em;
  const double k = style_.shadow ? style_.shadowStrength : 0;
  // The shadow's offset plus the reach of its blur. With em 50 and strength, distance and blur all
  // 1 this is 3.5 + 28.5 = 32 before rounding. The drawing path uses the same formula, and the two
  // must change together.
  const int margin = CaptionSpace::pixelsOf(style_.shadowDistance * k * 0.07 * em +
                                            1.5 * style_.shadowBlur * em * (0.3 * k + 0.08));
  const QRect rect = CaptionSpace::pixelsOf(bounds.adjusted(-margin, -margin, margin, margin));
  if (rect.width() <= 0 || rect.height() <= 0 || qint64(rect.width()) * rect.height() >= largestCachedImage)
    return std::nullopt;
  // The image is kept in device orientation: the frame's top row first.
  const QTransform toImage = CaptionSpace::flip(rect.y() + rect.height()) *
                             QTransform::fromTranslate(-rect.x(), 0);
  CachedImage cached{render(layout, outlines(layout, outline), active, current, motion, size, bounds, toImage,
                            QRect(0, 0, rect.width(), rect.height()), 1, true, true),
                     rect};
  if (cached.image.isNull()) return std::nullopt;
  // Only the inked part is kept: the clear margins drawn over change no pixel
  // but cost their reading on every frame.
  if (const QRect ink = inked(cached.image); ink != cached.image.rect()) {
    QImage part = cached.image.copy(ink);
    if (!part.isNull()) {
      cached.image = std::move(part);
      // Ink rows count from the top, the rect from the bottom. For a rect at y 100 with height 50
      // and ink in rows 10 to 29, y becomes 100 + 50 - 1 - 29 = 120 with height 20.
      cached.rect = QRect(rect.x() + ink.x(), rect.y() + rect.height() - 1 - ink.bottom(), ink.width(), ink.height());
    }
  }
  frames_->images.insert(key, cached);
  frames_->used.append(key);
  frames_->bytes += cached.image.sizeInBytes();
  // With images of 3,000,000 bytes the third brings the sum to 9,000,000 and the oldest goes. The
  // newest stays even if it alone exceeds the budget.
  while (frames_->bytes > frameCacheBudget && frames_->used.size() > 1)
    frames_->bytes -= frames_->images.take(frames_->used.takeFirst()).image.sizeInBytes();
  return cached;
}

void CaptionRenderer::draw(const TimedCue& cue, double t, QPainter& painter, QSizeF size) {
  const double W = size.width();
  const double H = size.height();
  // Written as a negation so that a NaN size is refused as well.
  if (!painter.isActive() || !(W > 0) || !(H > 0)) return;
  const CueLayout layout = this->layout(cue, size);
  const double em = layout.em;

  const CaptionMotion caption = WordMotions::entrance(style_, cue.start, cue.end, t, em);
  if (caption.alpha <= 0.001) return;
  if (rastersCue_ != cue.id || !sameSize(rastersSize_, size)) {
    // Another caption: what was kept of the last one is not shown again soon.
    rasters_.clear();
    rastersCue_ = cue.id;
    rastersSize_ = size;
  }
  rasters_.beginFrame();

  // Looked up only if the style changes with the spoken word. It always feeds the current word,
  // but the active word only when there is a word effect, so per-word colours work without one.
  std::optional<int> spoken;
  if (style_.changesWithEachWord())
    spoken = cue.activeWordAt(t);
  const std::optional<int> current = spoken;
  const std::optional<int> active = style_.words != WordEffect::none ? spoken : std::nullopt;

  WordMotion motion = WordMotion::still(int(layout.words.size()));
  // The index is used on the layout's words and on the cue's, so it is checked against both.
  if (active && *active >= 0 && *active < layout.words.size() && *active < cue.words.size()) {
    const double dt = t - cue.words[*active].start;
    switch (style_.words) {
      case WordEffect::pop:
        motion.scales[*active] = WordMotions::pop(dt, style_.wordDuration, style_.wordAmount);
        break;
      case WordEffect::bounce:
        motion.lifts[*active] = WordMotions::bounce(dt, style_.wordDuration) * em * style_.wordAmount;
        break;
      case WordEffect::reveal:
        motion.scales[*active] = WordMotions::appear(dt, style_.wordDuration, style_.wordAmount);
        // Words up to and including the spoken one show: index 2 gives 3.
        motion.visible = *active + 1;
        break;
      case WordEffect::none:
      case WordEffect::highlight:
        break;
    }
  }

  const double outline = std::min(W, H) * style_.outlineWidth / 1080;
  const QRectF block(layout.block.x(), H - layout.block.y() - layout.block.height(), layout.block.width(),
                     layout.block.height());
  const double grow = 0.5 * em + outline;
  const QRectF bounds = block.adjusted(-grow, -grow, grow, grow);

  // A fractional lift would fail the whole-pixel test below, so a renderer that caches frames
  // moves the caption in whole pixels.
  const double lift = cachesFrames_ ? std::round(caption.lift) : caption.lift;
  QTransform move = QTransform::fromTranslate(0, lift);
  if (caption.scale != 1) {
    const QPointF c = block.center();
    // QTransform products apply from left to right: the block's centre goes to the origin, is
    // scaled, returns, and only then is lifted, so the scale does not change the lift.
    move = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(caption.scale, caption.scale) *
           QTransform::fromTranslate(c.x(), c.y()) * move;
  }
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform toDevice =
      move * CaptionSpace::flip(H) * painter.worldTransform() * QTransform::fromScale(dpr, dpr);

  painter.save();
  // The caption is composited in device pixels.
  painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
  painter.setOpacity(painter.opacity() * caption.alpha);

  // After its pop a word may rest at a scale other than 1; that counts as standing still too.
  const double resting = style_.words == WordEffect::pop ? WordMotions::popResting(style_.wordAmount) : 1.0;
  const bool still =
      std::all_of(motion.lifts.begin(), motion.lifts.end(), [](double l) { return l == 0; }) &&
      std::all_of(motion.scales.begin(), motion.scales.end(), [&](double s) { return s == 1 || s == resting; });
  // Apart from the flip there may be no scaling, rotation or fractional offset, so the kept image
  // is copied pixel for pixel. A device pixel ratio of 2 makes m11 2 and takes the painting path.
  const bool wholePixels = toDevice.m11() == 1 && toDevice.m22() == -1 && toDevice.m12() == 0 &&
                           toDevice.m21() == 0 && isWhole(toDevice.dx()) && isWhole(toDevice.dy());
  if (cachesFrames_ && still && wholePixels) {
    if (auto cached = cachedFrame(cue, layout, outline, active, current, motion, bounds, size)) {
      painter.drawImage(toDevice.mapRect(QRectF(cached->rect)).topLeft(), cached->image);
      painter.restore();
      return;
    }
  }

  // The mean scale of the transform: doubling both axes gives a determinant of -4 and a scale of
  // 2.
  const double shadowScale = std::sqrt(std::abs(toDevice.determinant()));
  const double k = style_.shadow ? style_.shadowStrength : 0;
  const int margin = CaptionSpace::pixelsOf((style_.shadowDistance * k * 0.07 * em +
                                             1.5 * style_.shadowBlur * em * (0.3 * k + 0.08)) *
                                            std::max(1.0, shadowScale));
  QRect deviceRect = CaptionSpace::pixelsOf(toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin));
  if (const QPaintDevice* device = painter.device()) {
    // What lies beyond the frame is never seen, except for the shadow it casts inwards.
    const QRect frame = QRect(0, 0, int(device->width() * dpr), int(device->height() * dpr))
                            .adjusted(-margin, -margin, margin, margin);
    deviceRect &= frame;
  }
  if (!deviceRect.isEmpty()) {
    // A caption too large for one image is painted in bands, each painted with
    // the margin its shadow reaches across and drawn without it.
    const int reach = margin;
    // At 8000 x 6000 pixels with a reach of 32, a band is 4,000,000 / 8000 - 64 = 436 rows. The
    // minimum of 1 keeps the loop moving when the margins use up the whole share.
    const int band = qint64(deviceRect.width()) * deviceRect.height() < largestCachedImage
                         ? deviceRect.height()
                         : std::max(1, int(largestBand / deviceRect.width()) - 2 * reach);
    const QList<QPainterPath> areas = outlines(layout, outline);
    const bool settled = caption.scale == 1 && lift == 0;
    for (int top = deviceRect.top(); top <= deviceRect.bottom(); top += band) {
      const QRect shown(deviceRect.left(), top, deviceRect.width(), std::min(band, deviceRect.bottom() + 1 - top));
      const QRect painted = shown.adjusted(0, -reach, 0, reach) & deviceRect;
      const QImage image =
          render(layout, areas, active, current, motion, size, bounds, toDevice, painted, shadowScale, settled, false);
      // No image could be made, so the remaining bands are left out; the painter is still
      // restored.
      if (image.isNull()) break;
      // Skips the margin above the band. For the first band the clipping has already removed it
      // and the offset is 0.
      painter.drawImage(QPointF(shown.topLeft()), image,
                        QRectF(0, shown.top() - painted.top(), shown.width(), shown.height()));
    }
  }
  painter.restore();
}

// The small additions to the durations keep redraws going just past the end of a motion, so that
// its resting state is drawn too. A time before the cue's start also counts as animating when
// there is an entrance.
bool CaptionRenderer::isAnimating(const TimedCue& cue, double t) const {
  if (style_.entrance != CaptionEntrance::none && t - cue.start < style_.entranceDuration + 0.02) return true;
  if (style_.exit != CaptionExit::none && cue.end - t < style_.exitDuration + 0.02) return true;
  if (moves(style_.words)) {
    const std::optional<int> spoken = cue.activeWordAt(t);
    if (!spoken || *spoken < 0 || *spoken >= cue.words.size()) return false;
    return t - cue.words[*spoken].start < style_.wordDuration + 0.05;
  }
  return false;
}
