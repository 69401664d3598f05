#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// What a dropped or opened file is, by its file-name extension.
enum class MediaKind { video, audio, image };

inline constexpr std::array<MediaKind, 3> allMediaKinds{MediaKind::video, MediaKind::audio, MediaKind::image};

QString toString(MediaKind kind);
std::optional<MediaKind> mediaKindFrom(QStringView name);

// The kind's lower-case extensions without the dot, in a fixed order. The
// three lists do not overlap.
const QStringList& extensions(MediaKind kind);

// The extension (without the dot) is lower-cased and looked up in the video,
// then the audio, then the image list; none for an unknown or empty one.
std::optional<MediaKind> mediaKindFromExtension(QStringView extension);
