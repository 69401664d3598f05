/*
 * Stores the options as a JSON object and reads them back; both functions must use the same two
 * keys.
 */
#include "Core/TranscriptionOptions.h"

#include "Core/JsonFields.h"

QJsonObject toJson(const TranscriptionOptions& options) {
  return QJsonObject{{QStringLiteral("language"), options.language}, {QStringLiteral("translate"), options.translate}};
}

TranscriptionOptions transcriptionOptionsFromJson(const QJsonObject& object) {
  return TranscriptionOptions{JsonFields::string(object, u"language"), JsonFields::boolean(object, u"translate")};
}
