/*
 * Turns each kind of transcription failure into the sentence the exception carries; only failed
 * uses the caller's detail.
 */
#include "Core/TranscriptionError.h"

TranscriptionFailure::TranscriptionFailure(TranscriptionError kind, const QString& detail)
    : CaseError<TranscriptionError>(kind, sentence(kind, detail)) {}

QString TranscriptionFailure::sentence(TranscriptionError kind, const QString& detail) {
  switch (kind) {
    case TranscriptionError::failed: return detail;
    case TranscriptionError::noAudio: return QStringLiteral("This file has no sound to transcribe.");
    case TranscriptionError::toolMissing: return QStringLiteral("Tessik is missing a file it needs. Reinstall the app.");
    case TranscriptionError::unreadable: return QStringLiteral("Tessik couldn't read the transcript. Try again.");
  }
  // Reached only with a value outside the enumerators, since each of them returns above.
  return detail;
}
