#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The spoken-language choice of a document: a language code of WhisperLanguage
// or "auto", and whether to translate the speech into English.
struct TranscriptionOptions {
  QString language = QStringLiteral("auto");
  bool translate = false;

  bool operator==(const TranscriptionOptions&) const = default;
};

QJsonObject toJson(const TranscriptionOptions& options);
// Both keys are required; anything else gives no value.
std::optional<TranscriptionOptions> transcriptionOptionsFromJson(const QJsonObject& json);
