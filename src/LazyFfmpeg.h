#pragma once

class QWidget;

// The program's FFmpeg libraries load on the first call into them. Once the
// window has drawn its first frame they are loaded in the background, so the
// first opening of a video does not wait for them.
namespace LazyFfmpeg {

// painted: a widget the first frame draws (see afterFirstPaint).
void loadAfterFirstPaint(QWidget* painted);

}
