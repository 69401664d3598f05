/*
 * Makes small cues, renders them into images and finds points whose colour can be compared. A
 * check takes a point from inkPoint() or leftOfInk(), reads it with at(), and passes the result to
 * near(), with mix() giving the expected colour of a translucent layer. Word outlines have y
 * pointing up from the word's origin while images have y pointing down, so the point functions
 * convert between the two.
 */
#include "Support/CaptionProbes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace CaptionProbes {

// The cue's end is not derived from its words. With the defaults 10 and 12 five words fit, the
// fifth ending at 11.95; a sixth would run to 12.35. {"a", "+b"} gives "a" at 10 and a glued "b"
// at 10.4.
TimedCue cue(const QStringList& texts, QList<QList<int>> rows, double start, double end) {
  TimedCue cue;
  cue.id = QUuid::createUuid();
  cue.start = start;
  cue.end = end;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    TimedWord word;
    word.id = QUuid::createUuid();
    word.glued = texts[i].startsWith(u'+');
    word.text = word.glued ? texts[i].mid(1) : texts[i];
    word.start = start + 0.4 * double(i);
    word.end = word.start + 0.35;
    cue.words.append(word);
  }
  if (rows.isEmpty()) {
    QList<int> all;
    for (int i = 0; i < texts.size(); ++i) all.append(i);
    rows.append(all);
  }
  cue.rows = rows;
  return cue;
}

QImage drawn(CaptionRenderer& renderer, const TimedCue& cue, double t, QColor background, QSize size) {
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled before anything is painted.
  frame.fill(background);
  QPainter painter(&frame);
  renderer.draw(cue, t, painter, QSizeF(size));
  return frame;
}

// Tries points one unit apart and takes the first whose centre and eight rim points, 45 degrees
// apart, all lie in the outline. Too large an r for thin strokes finds none, which fails the test
// and returns (0, 0). With frameHeight 100, origin y 20 and y 5 in the outline, the returned y is
// 75.
QPointF inkPoint(const CueLayout::Word& word, double frameHeight, double r) {
  if (!word.path) {
    ADD_FAILURE() << "no outline for " << word.text.toStdString();
    return {};
  }
  const QPainterPath& path = *word.path;
  const QRectF box = path.boundingRect();
  for (double y = box.top(); y < box.bottom(); y += 1)
    for (double x = box.left(); x < box.right(); x += 1) {
      bool inside = path.contains(QPointF(x, y));
      for (int k = 0; inside && k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        inside = path.contains(QPointF(x + r * std::cos(a), y + r * std::sin(a)));
      }
      if (inside) return {word.origin.x() + x, frameHeight - (word.origin.y() + y)};
    }
  ADD_FAILURE() << "no ink in " << word.text.toStdString();
  return {};
}

QPointF leftOfInk(const CueLayout::Word& word, double frameHeight, double distance) {
  const QPointF ink = inkPoint(word, frameHeight);
  // Turns the frame point back into outline coordinates (100 - 75 - 20 = 5), then steps left by
  // 0.25 until outside the ink. The distance is thus counted from the edge of the stroke, to
  // within a quarter pixel.
  QPointF local(ink.x() - word.origin.x(), frameHeight - ink.y() - word.origin.y());
  while (word.path && word.path->contains(local)) local.rx() -= 0.25;
  return {word.origin.x() + local.x() - distance, ink.y()};
}

QColor at(const QImage& image, QPointF point) {
  // Floor and not a plain cast: -0.5 becomes -1, outside the image, where a cast would give pixel
  // 0.
  return image.pixelColor(int(std::floor(point.x())), int(std::floor(point.y())));
}

::testing::AssertionResult near(QColor actual, QColor expected, int tolerance) {
  // The largest channel difference decides; alpha is not compared.
  const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                          std::abs(actual.blue() - expected.blue())});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", wanted "
                                       << expected.name().toStdString();
}

// Alpha runs from 0 to 1, and the colours' own alpha is ignored. White over black at 0.25 gives
// 63.75, rounded to 64.
QColor mix(QColor top, QColor bottom, double alpha) {
  auto channel = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
  return QColor(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                channel(top.blue(), bottom.blue()));
}

}  // namespace CaptionProbes
