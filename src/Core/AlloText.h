#pragma once

#include "Core/Theme.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

// Text laid out in the UI typeface for the kit's custom-painted views. With
// tabular figures every digit takes the widest digit's advance, centred in
// it, since Qt 6.4 cannot switch the font's own tabular forms on.
class AlloText {
public:
  struct Options {
    bool tabular = false;
    Qt::Alignment alignment = Qt::AlignLeft;  // of each line within the width
    int maxLines = 0;                         // 0: as many as the text needs
    double lineSpacing = 0;                   // extra points between lines
    // Where the last allowed line is shortened when the text runs on past it.
    Qt::TextElideMode elision = Qt::ElideRight;
  };

  AlloText() = default;
  AlloText(QString text, QFont font, Options options);
  AlloText(QString text, TypeStyle style, Options options);

  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }

  // Lays the text out within width (unbounded width: one line per paragraph)
  // and returns the size of the ink lines.
  QSizeF layout(double width = -1);
  QSizeF size() const { return size_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }

  // The size layout(width) gives, leaving the layout drawn as it is. The
  // last few widths measured or laid out are kept.
  QSizeF measure(double width) const;

  // The natural one-line size.
  QSizeF idealSize() const;

  // The text on one line within width, shortened with an ellipsis at its
  // start, middle or end when it does not fit. Cuts fall between whole
  // characters (grapheme clusters), measured as this class draws them; the
  // result is empty when not even the ellipsis fits.
  static QString elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode,
                        bool tabular = false);

  // Draws the last layout with its top-left at origin, lines aligned within
  // the width it was laid out in.
  void draw(QPainter& painter, QPointF origin, const QColor& color) const;

  // The glyphs of every line, positioned as drawn.
  QList<QGlyphRun> glyphRuns() const;

private:
  void keep(double width, QSizeF size) const;

  struct Line {
    QList<QGlyphRun> runs;
    double width = 0;
    double y = 0;  // baseline
  };

  QString text_;
  QFont font_;
  Options options_;
  std::vector<Line> lines_;
  QSizeF size_;
  double width_ = -1;
  bool laidOut_ = false;
  // Sizes by layout width (unbounded as -1), the latest last.
  mutable std::vector<std::pair<double, QSizeF>> measured_;
  mutable std::optional<QSizeF> ideal_;
};

// A text's outline centred on its ink, for digits inside small rings.
class CenteredGlyphs {
public:
  CenteredGlyphs(const QString& text, TypeStyle style);

  const QPainterPath& outline() const { return outline_; }
  // The outline moved to the rectangle's centre.
  QPainterPath path(const QRectF& rect) const { return outline_.translated(rect.center()); }

private:
  QPainterPath outline_;
};

namespace TabularFigures {
// Moves digit glyphs onto equal advances; returns how much wider the run became.
double apply(QGlyphRun& run, double shift = 0);
}
