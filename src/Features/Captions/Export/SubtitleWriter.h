#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Engine/CaptionWord.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// Subtitle files as text: SubRip, WebVTT and ASS from the caption timeline
// (output time, after pause cuts), and a plain transcript from the words. Pure
// functions, safe on any thread; the caller encodes the text as UTF-8.
namespace SubtitleWriter {

QString srt(const CaptionTimeline& timeline);
QString vtt(const CaptionTimeline& timeline);
// size: the framed output size in pixels (1920 x 1080 for sound-only media).
// The style's font is looked up by PostScript name for its family and metrics.
QString ass(const CaptionTimeline& timeline, const CaptionStyle& style, QSizeF size);
// The words on the source time line, placed through the map; words inside cuts
// disappear. Paragraphs break at a sentence end followed by 2 s or more of quiet.
QString text(const QList<CaptionWord>& words, const TimeMap& map);

// "HH:MM:SS" + separator + "mmm"; negative or NaN times are 0.
QString stamp(double seconds, const QString& separator);
// "H:MM:SS.cc"
QString assStamp(double seconds);
// "&HAABBGGRR", alpha inverted (00 opaque); alpha overrides the colour's own.
QString assColor(const RGBA& color, std::optional<double> alpha = std::nullopt);
// A number for ASS: two decimals, none when whole ("960", "12.50").
QString format(double value);

}
