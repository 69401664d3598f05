#pragma once

#include "Features/Captions/Engine/CaptionRenderer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QStringList>

// Small cues and pixel probes for checking drawn captions.
namespace CaptionProbes {

// Words 0.4 s apart from `start`, each 0.35 s long; a leading "+" glues a word
// to the one before. Without rows, all words make one row.
TimedCue cue(const QStringList& texts, QList<QList<int>> rows = {}, double start = 10, double end = 12);

// A frame of `size` filled with `background`, with the cue drawn at t.
QImage drawn(CaptionRenderer& renderer, const TimedCue& cue, double t, QColor background, QSize size);

// A frame point (top-left origin) deep inside the word's ink: a disc of radius r
// around it lies inside the glyph outlines.
QPointF inkPoint(const CueLayout::Word& word, double frameHeight, double r = 5);
// The frame point `distance` pixels left of the ink, on the ink point's row.
QPointF leftOfInk(const CueLayout::Word& word, double frameHeight, double distance);

QColor at(const QImage& image, QPointF point);
// Each of red, green and blue within the tolerance.
::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 3);
// `top` at `alpha` over `bottom`.
QColor mix(QColor top, QColor bottom, double alpha);

}  // namespace CaptionProbes
