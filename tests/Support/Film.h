#pragma once

// Pictures of a transition taken in real time, for a person to check by eye
// and for tests to compare. UI tests only.

#include "Components/Transition.h"
#include "Support/Gallery.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace TestSupport {

struct Film {
  QImage start, middle, end;
  bool caughtInFlight = false;  // the middle picture was taken while the motion was under way
};

// Runs `trigger` and pictures `frame` at once, again once `progress` (0 where
// the motion starts, 1 where it ends, none while nothing moves) reads between
// 0.2 and 0.8, and once `settled` holds. The animations run on the real
// clock. The pictures are saved as name-start.png, name-middle.png and
// name-end.png.
inline Film film(QWidget* frame, const QString& name, const std::function<void()>& trigger,
                 const std::function<std::optional<double>()>& progress, const std::function<bool()>& settled) {
  Film f;
  trigger();
  f.start = renderWidget(frame);
  f.caughtInFlight = QTest::qWaitFor(
      [&] {
        const std::optional<double> p = progress();
        return p && *p >= 0.2 && *p <= 0.8;
      },
      2000);
  f.middle = renderWidget(frame);
  const bool ended = QTest::qWaitFor(settled, 5000);
  QTest::qWait(30);
  f.end = renderWidget(frame);
  savePicture(f.start, name + "-start.png");
  savePicture(f.middle, name + "-middle.png");
  savePicture(f.end, name + "-end.png");
  EXPECT_TRUE(ended) << name.toStdString() << " never settled";
  return f;
}

// How far the oldest picture fading away over a parent has gone.
inline std::optional<double> leaving(QWidget* parent) {
  const QList<TransitionGhost*> ghosts = Transition::ghosts(parent);
  if (ghosts.isEmpty()) return std::nullopt;
  return 1 - ghosts.front()->opacity();
}

// How far a widget fading out where it stands has gone.
inline std::optional<double> fadingOut(QWidget* widget) {
  auto* effect = widget ? qobject_cast<FadeEffect*>(widget->graphicsEffect()) : nullptr;
  if (!effect || effect->objectName() != u"fadeOut") return std::nullopt;
  return 1 - effect->opacity();
}

// How far a widget fading in has come.
inline std::optional<double> arriving(QWidget* widget) {
  auto* effect = widget ? qobject_cast<FadeEffect*>(widget->graphicsEffect()) : nullptr;
  if (!effect) return std::nullopt;
  return effect->opacity();
}

// The mean difference of two pictures' channels over an area, 0...255.
inline double difference(const QImage& a, const QImage& b, const QRect& area) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  const QRect r = area.intersected(x.rect()).intersected(y.rect());
  if (r.isEmpty()) return 0;
  double sum = 0;
  for (int row = r.top(); row <= r.bottom(); ++row)
    for (int col = r.left(); col <= r.right(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * r.width() * r.height());
}

// A film shows a motion when, over the area, its first picture differs from
// its last, and a middle taken in flight lies clearly apart from both.
inline void expectMotion(const Film& f, const QRect& area) {
  const double whole = difference(f.start, f.end, area);
  EXPECT_GT(whole, 0.2) << "nothing moved";
  if (!f.caughtInFlight) return;
  const double apart = std::min(0.5, 0.1 * whole);
  EXPECT_GT(difference(f.middle, f.start, area), apart) << "the middle is the start";
  EXPECT_GT(difference(f.middle, f.end, area), apart) << "the middle is the end";
}

}
