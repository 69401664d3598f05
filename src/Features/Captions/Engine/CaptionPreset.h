#pragma once

#include "Features/Captions/Engine/CaptionStyle.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// A named caption style: ten built in, the rest the user's own.
struct CaptionPreset {
  QString id;
  QString name;
  CaptionStyle style;
  bool custom = false;

  // The ten built-in presets, in their menu order.
  static const QList<CaptionPreset>& builtIn();
  // "bold-highlight": its style is the last-used style of a fresh store.
  static const CaptionPreset& standard();

  bool operator==(const CaptionPreset&) const = default;
};

QJsonObject toJson(const CaptionPreset& preset);
// All four keys are required; throws JsonReadError.
CaptionPreset captionPresetFromJson(const QJsonObject& object);
