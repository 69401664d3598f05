#pragma once

#include "Core/Errors.h"

#include <QString>

enum class TranscriptionError { failed, noAudio, toolMissing, unreadable };

// Thrown by the transcription runs; failed carries its own sentence.
class TranscriptionFailure : public CaseError<TranscriptionError> {
public:
  explicit TranscriptionFailure(TranscriptionError kind, const QString& detail = {});
  static QString sentence(TranscriptionError kind, const QString& detail = {});
};
