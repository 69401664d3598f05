#pragma once

#include "Features/Captions/Export/CaptionExportKind.h"

#include <QJsonObject>

#include <optional>
#include <vector>

// What the export dialog last chose to produce.
struct ExportChoice {
  bool video = true;
  bool overlay = false;
  std::vector<SubtitleFormat> formats{SubtitleFormat::srt};

  bool operator==(const ExportChoice&) const = default;
};

// All three keys, formats as raw strings in the chosen order.
QJsonObject toJson(const ExportChoice& choice);
// Strict: a missing key, a value of the wrong type or an unknown format gives no value.
std::optional<ExportChoice> exportChoiceFromJson(const QJsonObject& object);
