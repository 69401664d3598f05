#pragma once

#include "Core/Motion.h"

class QWidget;

// Rows and panels that come and go with a choice: a widget being shown grows
// from no height to its own along a motion preset, pushing what follows down
// smoothly; at once where motion is reduced or nothing is on screen yet.
// Hiding is immediate.
namespace Reveal {

void setShown(QWidget* widget, bool shown, const MotionPreset& preset = Motion::enter());
// A growth is under way.
bool growing(const QWidget* widget);

}
