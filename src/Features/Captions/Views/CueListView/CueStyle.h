#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

// Fonts, metrics and colours shared by the cue rows, the list and the in-place
// editor. Computed once on first use; GUI thread only.
namespace CueStyle {

const QFont& wordFont();
const QFont& timeFont();
// Line heights taken up to the next whole point.
double lineHeight();
double timeHeight();  // of the time font, plus 3
double chipHeight();  // lineHeight + 2

// The measured width of a word in the word font, cached for the process.
double width(const QString& text);
// The line-menu icon tinted in the secondary text colour; null when missing.
const QImage& dots();

inline const QColor fill = QColor::fromRgbF(1, 1, 1, 0.06f);
inline const QColor fillHover = QColor::fromRgbF(1, 1, 1, 0.10f);
inline const QColor rowHover = QColor::fromRgbF(1, 1, 1, 0.04f);

}
