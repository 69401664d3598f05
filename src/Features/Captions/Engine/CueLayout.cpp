#include "Features/Captions/Engine/CueLayout.h"

#include <QHash>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace CaptionTypesetter {

namespace {

bool isBlank(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Colour-bitmap faces (CBDT) have no outlines. Asking Qt 6.4 for the outline
// of such a glyph before it is first drawn leaves the face unable to draw it,
// so their glyphs are never asked.
bool isBitmapFace(const QRawFont& raw) {
  thread_local QHash<QString, bool> known;
  const QString key = raw.familyName() + u'|' + raw.styleName();
  auto hit = known.constFind(key);
  if (hit != known.constEnd()) return *hit;
  const bool bitmap = !raw.fontTable("CBLC").isEmpty();
  known.insert(key, bitmap);
  return bitmap;
}

// Code points shown as emoji by default (Unicode's Emoji_Presentation, in
// ranges a little wider than the property where the blocks are all emoji).
bool presentsAsEmoji(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
      {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
      {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
      {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
      {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
      {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
      {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
      {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
      {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
      {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7FF}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
  };
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// Code points that continue an emoji: joiner, presentation selector, skin
// tones, keycap, tag characters.
bool continuesEmoji(char32_t c) {
  return c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0020 && c <= 0xE007F);
}

// The UTF-16 ranges of text that are emoji: a default-emoji code point, or any
// code point followed by the emoji presentation selector, with what continues it.
QList<QTextLayout::FormatRange> emojiRanges(const QString& text) {
  static const QString colourFamily = QStringLiteral("Noto Color Emoji");
  QList<QTextLayout::FormatRange> result;
  const QList<uint> points = text.toUcs4();
  qsizetype at = 0;  // UTF-16 offset of points[i]
  auto width = [](uint c) { return c > 0xFFFF ? 2 : 1; };
  for (qsizetype i = 0; i < points.size();) {
    const bool selected = i + 1 < points.size() && points[i + 1] == 0xFE0F;
    if (!presentsAsEmoji(points[i]) && !selected) {
      at += width(points[i++]);
      continue;
    }
    const qsizetype start = at;
    at += width(points[i++]);
    while (i < points.size()) {
      if (continuesEmoji(points[i])) {
        const bool joins = points[i] == 0x200D;
        at += width(points[i++]);
        if (joins && i < points.size()) at += width(points[i++]);
      } else if (points[i] >= 0x1F1E6 && points[i] <= 0x1F1FF && points[i - 1] >= 0x1F1E6 &&
                 points[i - 1] <= 0x1F1FF && (at - start) == 2) {
        at += width(points[i++]);  // the second letter of a flag
      } else {
        break;
      }
    }
    QTextLayout::FormatRange range;
    range.start = int(start);
    range.length = int(at - start);
    range.format.setFontFamilies({colourFamily});
    result.append(range);
  }
  return result;
}

}  // namespace

bool isColourRun(const QGlyphRun& run) { return isBitmapFace(run.rawFont()); }

bool hasColourGlyphs(const CaptionLine& line) {
  return std::any_of(line.runs.begin(), line.runs.end(), [](const QGlyphRun& run) { return isColourRun(run); });
}

CaptionLine line(const QString& text, const QFont& font, double em, double kern) {
  if (!(em > 0 && em <= largestEm) || !std::isfinite(kern)) return {};
  // QFont sizes are whole pixels: shape at the nearest one, then scale to em.
  const int shapedAt = std::max(1, int(std::lround(em)));
  QFont shaping = font;
  shaping.setPixelSize(shapedAt);
  shaping.setHintingPreference(QFont::PreferNoHinting);
  QTextLayout layout(text, shaping);
  QTextOption option;
  option.setUseDesignMetrics(true);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  // Emoji come from the colour emoji face, never from a text face's fallback.
  layout.setFormats(emojiRanges(text));
  layout.beginLayout();
  QTextLine typeset = layout.createLine();
  layout.endLayout();

  CaptionLine result;
  if (!typeset.isValid()) return result;
  const double s = em / shapedAt;
  const double baseline = typeset.y() + typeset.ascent();
  const QList<QGlyphRun> shaped = layout.glyphRuns();

  // Kern goes after every glyph in visual order, across runs of fallback fonts.
  struct Slot {
    qsizetype run;
    qsizetype glyph;
    double x;
  };
  std::vector<Slot> order;
  for (qsizetype r = 0; r < shaped.size(); ++r) {
    const QList<QPointF> positions = shaped[r].positions();
    for (qsizetype g = 0; g < positions.size(); ++g) order.push_back({r, g, positions[g].x()});
  }
  std::stable_sort(order.begin(), order.end(), [](const Slot& a, const Slot& b) { return a.x < b.x; });
  std::vector<std::vector<double>> shift(shaped.size());
  for (qsizetype r = 0; r < shaped.size(); ++r) shift[r].resize(shaped[r].positions().size());
  for (size_t rank = 0; rank < order.size(); ++rank) shift[order[rank].run][order[rank].glyph] = rank * kern;

  for (qsizetype r = 0; r < shaped.size(); ++r) {
    QRawFont raw = shaped[r].rawFont();
    raw.setPixelSize(em);
    QList<QPointF> positions = shaped[r].positions();
    for (qsizetype g = 0; g < positions.size(); ++g)
      positions[g] = QPointF(positions[g].x() * s + shift[r][g], (positions[g].y() - baseline) * s);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(shaped[r].glyphIndexes());
    run.setPositions(positions);
    result.runs.append(run);
  }

  double width = typeset.horizontalAdvance() * s + double(order.size()) * kern;
  if (!text.isEmpty() && text != QStringLiteral(" ")) width -= kern;
  result.width = std::max(0.0, width);
  return result;
}

std::optional<QPainterPath> outline(const CaptionLine& line, const QString& text) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const bool blank = isBlank(text);
  QString spaces;
  for (QChar c : text)
    if (c.isSpace()) spaces += c;
  bool colour = false;
  for (const QGlyphRun& run : line.runs) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> blanks = spaces.isEmpty() ? QList<quint32>() : raw.glyphIndexesForString(spaces);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (isBitmapFace(raw)) {
      // Drawn as text over the word's path.
      colour = true;
      continue;
    }
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
      if (glyph.isEmpty()) {
        // A space inside a word has no outline either; any other glyph without
        // one (a bitmap glyph) makes the word text-drawn.
        if (blank || blanks.contains(glyphs[i])) continue;
        return std::nullopt;
      }
      path.addPath(glyph.translated(positions[i]));
    }
  }
  if (colour && path.isEmpty()) return std::nullopt;
  QPainterPath up = CaptionSpace::flip(0).map(path);
  up.setFillRule(Qt::WindingFill);
  return up;
}

}  // namespace CaptionTypesetter

namespace CaptionSpace {

QRect pixelsOf(const QRectF& r) {
  const double left = std::max(r.left(), -farthest), top = std::max(r.top(), -farthest);
  const double right = std::min(r.right(), farthest), bottom = std::min(r.bottom(), farthest);
  if (!(left <= right && top <= bottom)) return {};
  return QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect();
}

int pixelsOf(double distance) {
  if (!(distance > -farthest)) return distance < 0 ? -int(farthest) : 0;
  return int(std::ceil(std::min(distance, farthest)));
}

}  // namespace CaptionSpace
