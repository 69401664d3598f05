#pragma once

#include "Core/Motion.h"

class QWidget;

namespace Fade {

// Brings a widget in from transparent along a preset, after a delay; at once
// where motion is reduced. The opacity effect is removed when it ends, so the
// settled widget draws (and is pictured) as usual.
void in(QWidget* widget, const MotionPreset& preset, int delayMs = 0);
// Fades the widget's picture away along a preset where it stands, over its
// parent or over `host` (an ancestor that outlives the parent); the caller
// then hides or deletes the widget. Nothing where motion is reduced or the
// widget is not on screen.
void out(QWidget* widget, const MotionPreset& preset, QWidget* host = nullptr);
// Shows the widget fading in with Motion.enter, or hides it fading out with
// Motion.exit; nothing when it already is so.
void setShown(QWidget* widget, bool shown);
// True while a fade runs on the widget.
bool running(const QWidget* widget);

}
