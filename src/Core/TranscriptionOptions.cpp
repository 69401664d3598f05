#include "Core/TranscriptionOptions.h"

QJsonObject toJson(const TranscriptionOptions& options) {
  return QJsonObject{{QStringLiteral("language"), options.language}, {QStringLiteral("translate"), options.translate}};
}

std::optional<TranscriptionOptions> transcriptionOptionsFromJson(const QJsonObject& json) {
  const QJsonValue language = json.value(QStringLiteral("language"));
  const QJsonValue translate = json.value(QStringLiteral("translate"));
  if (!language.isString() || !translate.isBool()) return std::nullopt;
  return TranscriptionOptions{language.toString(), translate.toBool()};
}
