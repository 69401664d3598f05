#pragma once

#include <QSizeF>
#include <QString>

// One opened media file as it is played: made by the media loader once
// opening has finished, then kept by the caption document.
struct CaptionMedia {
  QString source;    // the file the user dropped
  QString playable;  // source itself as an absolute path, or the proxy in the document's cache folder
  double duration = 0;  // seconds of the playable file; finite and > 0
  bool hasVideo = false;  // a picture was wanted and the playable file has one
  bool hasAudio = false;  // the playable file has sound
  QSizeF size;            // upright display size in whole pixels; empty without a picture
  double frameRate = 30;  // within 10...60; 30 without a picture
  double sampleAspect = 1;  // a stored pixel's width over its height; size is already in square pixels
  bool mirrored = false;    // shown flipped as the file's display matrix asks
  bool toneMapped = false;  // an HDR (HLG, PQ) or BT.2020 picture, shown converted to BT.709 SDR

  bool operator==(const CaptionMedia&) const = default;
};
