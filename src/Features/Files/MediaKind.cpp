/*
 * Maps media kinds to their names and file extensions and back. The extension lists are the single
 * source: the reverse lookup builds its sets from them, so an extension added to a list is
 * recognised without another change.
 */
#include "Features/Files/MediaKind.h"

#include "Core/JsonFields.h"

#include <QSet>

namespace {
constexpr EnumNames<MediaKind, 3> kindNames{{u"video", u"audio", u"image"}};
}

QString toString(MediaKind kind) { return kindNames.name(kind); }
std::optional<MediaKind> mediaKindFrom(QStringView name) { return kindNames.from(name); }

const QStringList& extensions(MediaKind kind) {
  static const QStringList video{"mp4", "mov", "mkv", "webm", "avi", "wmv", "flv", "mpeg",
                                 "mpg", "vob", "3gp", "m4v", "ts",   "mts", "m2ts"};
  static const QStringList audio{"mp3", "m4a", "aac", "wav", "flac", "ogg", "opus",
                                 "aiff", "aif", "wma", "amr", "ape", "ac3", "mka"};
  static const QStringList image{"jpg", "jpeg", "png", "webp", "avif", "gif", "bmp", "ico",
                                 "heic", "heif", "tiff", "tif", "tga", "psd", "exr", "jxl"};
  switch (kind) {
  case MediaKind::video: return video;
  case MediaKind::audio: return audio;
  case MediaKind::image: return image;
  }
  // Reached only by a value outside the enum; it gives the function a result on every path.
  return video;
}

std::optional<MediaKind> mediaKindFromExtension(QStringView extension) {
  // Built once, on the first call. Set i belongs to allMediaKinds[i], which is how a hit leads
  // back to its kind.
  static const auto sets = [] {
    std::array<QSet<QString>, 3> result;
    for (std::size_t i = 0; i < allMediaKinds.size(); ++i) {
      const QStringList& list = extensions(allMediaKinds[i]);
      result[i] = QSet<QString>(list.begin(), list.end());
    }
    return result;
  }();
  const QString lower = extension.toString().toLower();
  for (std::size_t i = 0; i < allMediaKinds.size(); ++i)
    if (sets[i].contains(lower)) return allMediaKinds[i];
  return std::nullopt;
}
