#pragma once

#include <QJsonObject>
#include <QString>


// The spoken-language choice of a document: a language code of WhisperLanguage
// or "auto", and whether to translate the speech into English.
struct TranscriptionOptions {
  QString language = QStringLiteral("auto");
  bool translate = false;

  bool operator==(const TranscriptionOptions&) const = default;
};

QJsonObject toJson(const TranscriptionOptions& options);
// Both keys are required: throws JsonReadError when one is missing or of another type.
TranscriptionOptions transcriptionOptionsFromJson(const QJsonObject& object);
