#include "Features/Captions/Engine/CueLayout.h"

#include <QHash>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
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

}  // namespace

CaptionLine line(const QString& text, const QFont& font, double em, double kern) {
  if (!(em > 0)) return {};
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
  for (const QGlyphRun& run : line.runs) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> blanks = spaces.isEmpty() ? QList<quint32>() : raw.glyphIndexesForString(spaces);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const bool bitmap = isBitmapFace(raw);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QPainterPath glyph = bitmap ? QPainterPath() : raw.pathForGlyph(glyphs[i]);
      if (glyph.isEmpty()) {
        // A space inside a word has no outline either; any other glyph without
        // one (a bitmap or colour glyph) makes the word text-drawn.
        if (blank || blanks.contains(glyphs[i])) continue;
        return std::nullopt;
      }
      path.addPath(glyph.translated(positions[i]));
    }
  }
  QPainterPath up = CaptionSpace::flip(0).map(path);
  up.setFillRule(Qt::WindingFill);
  return up;
}

}  // namespace CaptionTypesetter
