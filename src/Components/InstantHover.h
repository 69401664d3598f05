#pragma once

class QWidget;

// A container that sets instant hover makes the kit's filled buttons inside
// it switch their hover fill at once instead of fading.
namespace InstantHover {

void set(QWidget* container, bool on);
// True when the widget or any container around it set it; false elsewhere.
bool of(const QWidget* widget);

}
