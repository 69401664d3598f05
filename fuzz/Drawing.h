#pragma once

#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionTimeline.h"

#include <QSizeF>

namespace Fuzz {

// Lays out and draws the caption showing at its middle on a frame of `size`
// (painted at a quarter scale), as the preview does; checks the layout.
void drawCue(const CaptionStyle& style, const TimedCue& cue, QSizeF size);

// A caption of a few words at 1 s to 3 s, for styles that come without words.
TimedCue sampleCue();

// Applies a style as the style panel does, to a document of a dozen words on a
// minute of media: its captions are grouped and timed with the style's limits
// and the first few drawn.
void applyStyle(const CaptionStyle& style, QSizeF size);

}  // namespace Fuzz
