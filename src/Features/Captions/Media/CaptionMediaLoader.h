#pragma once

#include "Features/Captions/Media/CaptionMedia.h"
#include "Features/Captions/Media/CaptionMediaError.h"
#include "Features/Files/ProbedFile.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <vector>

// Opens dropped files for playing: probe, inspection with libav, and a
// playable proxy made with ffmpeg in the document's cache folder when the
// project's reader cannot play the file itself. No state of its own; every
// function runs off the GUI thread.
namespace CaptionMediaLoader {

// Caches/Tessik/Captions/<UUID in upper case>; creates nothing.
QString cacheDirectory(const QUuid& document);
// Deletes every document's cache folder, ignoring errors; once at launch.
void clearCaches();

// Probes and inspects source and, when it cannot be played as it is, writes
// "preview.mp4" (or "preview.m4a" for sound only) into cache: a stream copy
// first where the codecs allow, a full re-encode last. Throws MediaError from
// the probe, CaptionMediaError, MediaError::toolMissing when ffmpeg is needed
// and missing, a launch error, and Cancelled once stop is requested.
CaptionMedia load(const QString& source, const QString& cache, std::stop_token stop = {});

// The rule that the loader, the player and the export share: the file opens,
// has a known length, and every picture and sound stream in it decodes, also
// after a seek. Returns the media as played from path, or throws
// CaptionMediaError::unreadable (also when a wanted stream is missing).
CaptionMedia inspect(const QString& path, const QString& source, bool wantsVideo, bool wantsAudio);

// One ffmpeg proxy run: its output file and its arguments in order.
struct ProxyPlan {
  QString output;
  std::vector<QStringList> attempts;  // a stream copy first when possible, the full re-encode last
};
// Which streams are wanted: picture for video kinds that are not cover art,
// sound whenever there is any. Throws CaptionMediaError (image kind:
// unreadable; nothing wanted: empty).
std::pair<bool, bool> wantedStreams(const ProbedFile& probed);
ProxyPlan proxyPlan(const QString& source, const QString& cache, const ProbedFile& probed);

// "-b:v" and width × height × 6 bits per second within 4 to 80 Mbit/s
// (1920 × 1080 when a side is unknown).
QStringList videoQuality(std::optional<int> width, std::optional<int> height);

// The picture's rate: nominal when within 1...240, else 1 / the shortest frame
// duration when that is within 1...240, else 30; then kept within 10...60.
double frameRateFor(double nominal, std::optional<double> minimumFrameDuration);

// The poster: the upright frame at min(duration / 3, 1) s of the playable
// file, at most 320 pixels on its longer side. Null without a picture or when
// it cannot be decoded.
QImage thumbnail(const CaptionMedia& media);

// The cover picture attached to a sound file; null when it has none.
QImage coverArt(const QString& path);

}
