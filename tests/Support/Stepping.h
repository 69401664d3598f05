#pragma once

#include <QAbstractAnimation>

#include <cmath>

namespace TestSupport {

// Holds an animation at a fraction of its duration; the end finishes it.
inline void stepTo(QAbstractAnimation* animation, double fraction) {
  animation->pause();
  animation->setCurrentTime(static_cast<int>(std::lround(fraction * animation->duration())));
}

}
