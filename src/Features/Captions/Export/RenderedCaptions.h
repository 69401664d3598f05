#pragma once

#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Export/FrameCaptions.h"

// The captions of a timeline as the caption renderer draws them, for one
// export pass (one renderer with frame caching, used from the pass's thread
// only). The area of a frame is where the renderer actually puts its caption
// image, found by recording the drawing; that recording is then replayed
// into the frame, so each frame's caption is rendered once. another() gives a
// pass of its own, with its own renderer, for another thread.
FrameCaptions renderedCaptions(const CaptionTimeline& timeline, const CaptionStyle& style);
