#pragma once

#include "Core/Motion.h"

#include <functional>

class QWidget;

namespace Fade {

// Brings a widget in from transparent along a preset, after a delay; at once
// where motion is reduced. The opacity effect is removed when it ends, so the
// settled widget draws (and is pictured) as usual.
void in(QWidget* widget, const MotionPreset& preset, int delayMs = 0);
// Fades a shown widget out where it stands, keeping its place in the layout
// and taking no input meanwhile, then runs `done` (by default: hides it).
// Where motion is reduced, or the widget is not on screen, `done` runs at once.
void out(QWidget* widget, const MotionPreset& preset, std::function<void()> done = {});
// Leaves a fading picture of the widget where it is, over its parent, for a
// widget the caller hides, swaps or deletes at once. Nothing where motion is
// reduced or the widget is not on screen.
void ghost(QWidget* widget, const MotionPreset& preset);
// Shows the widget fading in with Motion.enter, or fades it out with
// Motion.exit and then hides it; a fade out in flight is called off by a show.
void setShown(QWidget* widget, bool shown);
// True while a fade runs on the widget, in or out.
bool running(const QWidget* widget);
// True while the widget fades out.
bool leaving(const QWidget* widget);

}
