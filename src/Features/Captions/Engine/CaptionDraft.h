#pragma once

#include "Core/TimeMap.h"
#include "Core/TranscriptionOptions.h"
#include "Core/WhisperModel.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionWord.h"
#include "Features/Captions/Engine/VideoFrame.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The safe-area guide drawn over a vertical preview.
enum class SafeZone { none, tiktok, reels, shorts };

QString toString(SafeZone zone);
std::optional<SafeZone> safeZoneFrom(QStringView name);
QList<SafeZone> allSafeZones();

// Everything about one caption document that outlives the application.
struct CaptionDraft {
  QList<CaptionWord> words;
  QString language = QStringLiteral("auto");
  std::optional<WhisperModel> model;
  TranscriptionOptions options;
  CaptionStyle style;
  // Id of the preset last chosen for this document.
  std::optional<QString> preset;
  bool cutPauses = false;
  SilenceSettings silence;
  // Pauses found by the last detection, source seconds.
  QList<TimeRange> silences;
  // The settings `silences` was detected with.
  std::optional<SilenceSettings> silencesFor;
  // Source ranges removed by hand (filler words), merged.
  QList<TimeRange> removed;
  SafeZone guide = SafeZone::none;
  bool transcribed = false;
  std::optional<VideoFrame> frame;
  // The user's display name; none means the media file's base name.
  std::optional<QString> name;

  // A new draft: no words, the given options' language.
  static CaptionDraft fresh(const CaptionStyle& style, const TranscriptionOptions& options);

  bool operator==(const CaptionDraft&) const = default;
};

// Optional fields without a value are left out. Throws JsonWriteError.
QJsonObject toJson(const CaptionDraft& draft);
// Every required key must be present; throws JsonReadError.
CaptionDraft captionDraftFromJson(const QJsonObject& object);
