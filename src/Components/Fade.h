#pragma once

#include "Core/Motion.h"

class QWidget;

namespace Fade {

// Brings a widget in from transparent along a preset, after a delay; at once
// where motion is reduced. The opacity effect is removed when it ends, so the
// settled widget draws (and is pictured) as usual.
void in(QWidget* widget, const MotionPreset& preset, int delayMs = 0);
// True while a fade runs on the widget.
bool running(const QWidget* widget);

}
