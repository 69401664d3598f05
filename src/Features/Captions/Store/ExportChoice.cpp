/*
 * Turns an export choice into a JSON object and back, refusing a stored object as a whole as soon
 * as one part of it does not fit.
 */
#include "Features/Captions/Store/ExportChoice.h"

#include <QJsonArray>

QJsonObject toJson(const ExportChoice& choice) {
  QJsonArray formats;
  for (SubtitleFormat format : choice.formats) formats.append(toJson(format));
  return QJsonObject{{"video", choice.video}, {"overlay", choice.overlay}, {"formats", formats}};
}

std::optional<ExportChoice> exportChoiceFromJson(const QJsonObject& object) {
  const QJsonValue video = object.value("video"), overlay = object.value("overlay"), formats = object.value("formats");
  // QJsonObject::value gives an undefined value for an absent key, so these type checks catch
  // missing keys too.
  if (!video.isBool() || !overlay.isBool() || !formats.isArray()) return std::nullopt;
  ExportChoice choice{video.toBool(), overlay.toBool(), {}};
  for (const QJsonValue& item : formats.toArray()) {
    const auto format = subtitleFormatFromJson(item);
    if (!format) return std::nullopt;
    choice.formats.push_back(*format);
  }
  return choice;
}
