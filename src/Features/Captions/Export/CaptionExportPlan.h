#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionWord.h"
#include "Features/Captions/Engine/VideoFrame.h"
#include "Features/Captions/Export/CaptionExportKind.h"
#include "Features/Captions/Media/CaptionMedia.h"

#include <QList>
#include <QString>

// The snapshot of one document that one export works from: copies of
// everything, so later edits of the document never reach a running export.
struct CaptionExportPlan {
  CaptionExportKind kind;
  CaptionMedia media;
  TimeMap map;                // kept source segments; the output time line
  QList<CaptionWord> words;   // the transcript
  CaptionStyle style;
  QString directory;          // destination folder, made when missing
  QString stem;               // file name without extension: the document's own name, else the source's base name
  VideoFrame frame;           // the document's framing, else original at zoom 1, centred
  bool named = false;         // the stem is the user's own name: a video gets no " (captions)"

  bool operator==(const CaptionExportPlan&) const = default;
};
