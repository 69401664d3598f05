#pragma once

#include "Features/Captions/Media/CaptionMedia.h"

#include <QImage>
#include <QString>

#include <cstdint>

// Clips for checking which source frame a reader shows.
namespace CompositionFixtures {

// The opened-media description of a file as the loader would give it (source = playable).
CaptionMedia media(const QString& file, bool hasVideo, bool hasAudio, QSizeF size, double frameRate = 30);
// A lossless grey clip whose brightness encodes its frame number (mp4, H.264).
QString numberedClip(const QString& folder, const QString& name, double seconds = 2.0, int fps = 30,
                     int width = 64, int height = 48, int rotation = 0);
// The frame number encoded in a picture of numberedClip (read at its centre).
int frameNumber(const QImage& image);
// A clip whose left half is white and right half black, rotated for display.
QString halvesClip(const QString& folder, const QString& name, int rotation);
// A lossless clip numbering frames past 73: the left half of the upright
// picture holds N mod 64, the right half N / 64 (16 + 3 x digit each). A
// rotated clip is coded turned back, so that the upright picture reads the same.
struct CountedClip {
  double seconds = 4;
  int fps = 30;
  int width = 64;
  int height = 48;
  int rotation = 0;
  double tone = 0;  // Hz of a 48 kHz sine track; 0 gives no sound
  int keyInterval = 12;  // frames from one key frame to the next
};
QString countedClip(const QString& folder, const QString& name, const CountedClip& options);
// The frame number in an upright picture of countedClip, or -1 for one that reads as none.
int countedFrame(const QImage& image);
// A copy of a clip whose picture stream carries the given display matrix
// (nine 16.16 / 2.30 fixed-point numbers, as libavutil's display.h has them).
QString withDisplayMatrix(const QString& source, const QString& target, const int32_t matrix[9]);
// A 64 x 48 10-bit clip whose left half is SDR grey 128 and right half the
// colour (192, 48, 32), carried in the given transfer (arib-std-b67, smpte2084)
// with BT.2020 primaries and matrix, tagged as such unless tags says otherwise
// (extra ffmpeg output options such as "-colorspace ycgco").
QString hdrClip(const QString& folder, const QString& name, const QString& transfer, const QStringList& tags = {});
// Mean grey level (0..255) of a rectangle of an image.
double meanGrey(const QImage& image, const QRect& area);

}
