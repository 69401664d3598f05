/*
 * Holds the fonts and measurements of the cue rows in function-local statics, filled at the first
 * call and kept for the process. Heights and word widths are measured from the same fonts these
 * functions return, so chips match the drawn text.
 */
#include "Features/Captions/Views/CueListView/CueStyle.h"

#include "Components/VectorImage.h"
#include "Core/Allo.h"
#include "Core/Theme.h"

#include <QFontMetricsF>
#include <QHash>

#include <cmath>

namespace CueStyle {

const QFont& wordFont() {
  static const QFont font = Allo::font(14, 400);
  return font;
}

const QFont& timeFont() {
  static const QFont font = Allo::font(12, 400, true);
  return font;
}

double lineHeight() {
  static const double height = std::ceil(QFontMetricsF(wordFont()).lineSpacing());
  return height;
}

double timeHeight() {
  static const double height = std::ceil(QFontMetricsF(timeFont()).lineSpacing()) + 3;
  return height;
}

double chipHeight() { return lineHeight() + 2; }

double width(const QString& text) {
  static QHash<QString, double> widths;
  static const QFontMetricsF metrics(wordFont());
  if (const auto found = widths.constFind(text); found != widths.constEnd()) return *found;
  const double w = std::ceil(metrics.horizontalAdvance(text));
  // The cache is emptied whole once it holds more than 20000 texts. The width is returned by
  // value, so callers are unaffected.
  if (widths.size() > 20000) widths.clear();
  widths.insert(text, w);
  return w;
}

const QImage& dots() {
  static const QImage image = [] {
    const QImage* mask = VectorImage::load(QStringLiteral("dots"), QStringLiteral("Icons"), 14, true);
    // A failed load is also kept, so later calls return the same null image.
    return mask ? VectorImage::tinted(*mask, Theme::textSecondary) : QImage();
  }();
  return image;
}

}
