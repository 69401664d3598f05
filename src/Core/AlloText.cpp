/*
 * Lays a text out into lines of positioned glyph runs, which draw can paint repeatedly without a
 * new layout. layout wraps the text, evens out digits through TabularFigures and, at the last
 * allowed line, has elided shorten what is left. elided in turn tries out candidates as AlloText
 * objects with elision off, so the two do not call each other without end. measure and idealSize
 * work on separate objects and remember their results.
 */
#include "Core/AlloText.h"

#include "Core/Allo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace TabularFigures {

// Gives each digit the advance of the widest one, centres it there and moves all that follows.
// shift comes in as the width added by earlier runs of the line; the result is only what this run
// adds. With a widest advance of 8, a digit of 6 moves by 1 and the glyphs after it by 2.
double apply(QGlyphRun& run, double shift) {
  const QRawFont raw = run.rawFont();
  const QList<quint32> digits = raw.glyphIndexesForString(QStringLiteral("0123456789"));
  const QList<QPointF> digitAdvances = raw.advancesForGlyphIndexes(digits);
  double tabular = 0;
  for (const QPointF& a : digitAdvances) tabular = std::max(tabular, a.x());

  const QList<quint32> glyphs = run.glyphIndexes();
  QList<QPointF> positions = run.positions();
  const double start = shift;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    const qsizetype d = digits.indexOf(glyphs[i]);
    // Glyph 0 stands for a missing character. A face without digits would list it among them, and
    // other missing characters would then pass for digits.
    if (d < 0 || glyphs[i] == 0) {
      positions[i].rx() += shift;
      continue;
    }
    const double extra = tabular - digitAdvances[d].x();
    positions[i].rx() += shift + extra / 2;
    shift += extra;
  }
  run.setPositions(positions);
  return shift - start;
}

}

namespace {

// Widths without a limit share one key: 0 and -5 both become -1.
double widthKey(double width) { return width > 0 ? width : -1; }

}

AlloText::AlloText(QString text, QFont font, Options options)
    : text_(std::move(text)), font_(std::move(font)), options_(options) {
  layout();
}

AlloText::AlloText(QString text, TypeStyle style, Options options)
    : AlloText(std::move(text), Allo::font(style), options) {}

QSizeF AlloText::layout(double width) {
  // The same text, face and options at the same width lay out the same.
  if (laidOut_ && widthKey(width) == widthKey(width_)) return size_;
  laidOut_ = true;
  width_ = width;
  lines_.clear();
  QString text = text_;
  // QTextLayout breaks lines at the separator, not at a newline. One character replaces one, so
  // the positions stay the same.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  // Tabular figures take no kerning, so "11" is as wide as "48".
  QFont face = font_;
  if (options_.tabular) face.setKerning(false);
  QTextLayout layout(text, face);
  QTextOption option;
  option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);

  const QFontMetricsF metrics(font_);
  double y = 0;
  double widest = 0;
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // lines_ holds the lines already finished, so with maxLines 2 the second line is the last one,
    // met when the size is 1.
    const bool last = options_.maxLines > 0 && static_cast<int>(lines_.size()) == options_.maxLines - 1;
    line.setLineWidth(width > 0 ? width : 1e7);
    if (last && line.textStart() + line.textLength() < text.size()) {
      // The final allowed line ends in an ellipsis over the rest of the text.
      const QString rest = text.mid(line.textStart()).simplified();
      // Line breaks in the rest were folded into spaces above, so text from later paragraphs can
      // fill this line up to the ellipsis.
      const QString shortened = elided(rest, font_, width > 0 ? width : 1e9, options_.elision, options_.tabular);
      layout.endLayout();
      // Laid out on its own, the tail starts at y 0; its runs are moved down to this line below.
      AlloText tail(shortened, font_, {options_.tabular, options_.alignment, 1, 0, Qt::ElideNone});
      Line l;
      l.runs = tail.glyphRuns();
      l.width = tail.size().width();
      l.y = y + metrics.ascent();
      for (QGlyphRun& run : l.runs) {
        QList<QPointF> p = run.positions();
        for (QPointF& point : p) point.ry() += y;
        run.setPositions(p);
      }
      widest = std::max(widest, l.width);
      lines_.push_back(std::move(l));
      y += metrics.height();
      size_ = QSizeF(width > 0 ? std::min(widest, width) : widest, y);
      keep(width, size_);
      return size_;
    }
    line.setPosition(QPointF(0, y));
    Line l;
    l.runs = line.glyphRuns();
    // Sorted from left to right, because the widening of one run has to push the runs to its
    // right.
    std::sort(l.runs.begin(), l.runs.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
      return a.boundingRect().left() < b.boundingRect().left();
    });
    double extra = 0;
    // Each run starts from the sum of those before it: additions of 2 and 3 leave the next run 5
    // further right.
    if (options_.tabular)
      for (QGlyphRun& run : l.runs) extra += TabularFigures::apply(run, extra);
    l.width = line.naturalTextWidth() + extra;
    l.y = y + line.ascent();
    widest = std::max(widest, l.width);
    lines_.push_back(std::move(l));
    y += line.height() + options_.lineSpacing;
  }
  layout.endLayout();
  // Spacing belongs between lines, so the one added after the last line is taken back.
  if (!lines_.empty()) y -= options_.lineSpacing;
  size_ = QSizeF(widest, std::max(0.0, y));
  if (lines_.empty()) size_ = QSizeF(0, metrics.height());
  keep(width, size_);
  return size_;
}

void AlloText::keep(double width, QSizeF size) const {
  constexpr std::size_t kept = 6;
  // At most six sizes are kept; a seventh pushes out the oldest.
  if (measured_.size() == kept) measured_.erase(measured_.begin());
  measured_.emplace_back(widthKey(width), size);
}

QSizeF AlloText::measure(double width) const {
  const double key = widthKey(width);
  for (const auto& [at, size] : measured_)
    if (at == key) return size;
  // Working on a copy leaves the lines and the width that draw uses untouched.
  AlloText probe = *this;
  const QSizeF size = probe.layout(key);
  keep(key, size);
  return size;
}

QSizeF AlloText::idealSize() const {
  if (options_.maxLines == 0) return measure(-1);
  // Measured without a line limit, so a text that would be shortened still reports its full size.
  if (!ideal_) ideal_ = AlloText(text_, font_, {options_.tabular, options_.alignment, 0, options_.lineSpacing}).size();
  return *ideal_;
}

QString AlloText::elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode, bool tabular) {
  const auto fits = [&](const QString& s) {
    return AlloText(s, font, {.tabular = tabular, .elision = Qt::ElideNone}).size().width() <= width + 1e-6;
  };
  if (mode == Qt::ElideNone || fits(text)) return text;

  // Offsets at which the text may be cut, so that no surrogate pair or combined letter is split.
  // Three characters give four offsets and a count of 3; the first k characters are
  // text.left(cuts[k]).
  std::vector<qsizetype> cuts{0};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  while (graphemes.toNextBoundary() > 0) cuts.push_back(graphemes.position());
  const qsizetype count = static_cast<qsizetype>(cuts.size()) - 1;
  const QString ellipsis(QChar(0x2026));
  // The text keeping `kept` of its characters around the ellipsis.
  const auto shortened = [&](qsizetype kept) {
    switch (mode) {
    case Qt::ElideLeft: return ellipsis + text.mid(cuts[count - kept]);
    case Qt::ElideMiddle: {
      // The odd character goes to the front: of 5 kept, 3 stand before the ellipsis and 2 after
      // it.
      const qsizetype head = (kept + 1) / 2;
      return text.left(cuts[head]) + ellipsis + text.mid(cuts[count - (kept - head)]);
    }
    default: return text.left(cuts[kept]) + ellipsis;
    }
  };
  // Past this test shortened(0) is known to fit, which the search relies on for its lower end.
  if (!fits(ellipsis)) return {};
  qsizetype lo = 0, hi = count - 1;  // shortened(lo) fits; the answer is at most hi
  while (lo < hi) {
    // Rounded up so that each step makes progress: with lo 2 and hi 3, a mid of 2 that fits would
    // repeat forever.
    const qsizetype mid = (lo + hi + 1) / 2;
    if (fits(shortened(mid))) lo = mid;
    else hi = mid - 1;
  }
  return shortened(lo);
}

void AlloText::draw(QPainter& painter, QPointF origin, const QColor& color) const {
  painter.save();
  painter.setPen(color);
  // Lines align within the wrapping width or, without one, against the widest line.
  const double box = width_ > 0 ? width_ : size_.width();
  for (const Line& line : lines_) {
    double dx = 0;
    if (options_.alignment & Qt::AlignHCenter) dx = (box - line.width) / 2;
    else if (options_.alignment & Qt::AlignRight) dx = box - line.width;
    for (const QGlyphRun& run : line.runs) painter.drawGlyphRun(origin + QPointF(dx, 0), run);
  }
  painter.restore();
}

QList<QGlyphRun> AlloText::glyphRuns() const {
  QList<QGlyphRun> all;
  for (const Line& line : lines_) all += line.runs;
  return all;
}

// Joins the glyph outlines of a tabular layout into one path with the middle of its ink, not of
// its advances, at the origin: ink from x 2 to 10 moves left by 6.
CenteredGlyphs::CenteredGlyphs(const QString& text, TypeStyle style) {
  const TypeMetrics m = metrics(style);
  const QFont* face = Allo::ctFont(m.size, m.weight, true);
  const QFont font = face ? *face : Allo::systemFont(m.size, 600);
  const AlloText laid(text, font, {.tabular = true});
  QPainterPath path;
  for (const QGlyphRun& run : laid.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
      if (!glyph.isEmpty()) path.addPath(glyph.translated(positions[i]));
    }
  }
  // A text without ink, such as spaces, has no bounds to centre.
  if (path.isEmpty()) return;
  // Qt's glyph outlines already run y-down, so only the ink centre moves.
  outline_ = path.translated(-path.boundingRect().center());
}
