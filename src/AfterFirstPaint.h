#pragma once

#include <functional>

class QWidget;

// Runs work once, on the main thread, on the turn after the first paint of
// painted: for start-up work the first frame need not wait for. painted is a
// widget the first frame draws itself (a window covered by opaque children
// gets no paint of its own).
void afterFirstPaint(QWidget* painted, std::function<void()> work);
