/*
 * Gives each way that cleaning the sound can fail a case for code to test and a sentence for
 * people to read.
 */
#pragma once

#include "Core/Errors.h"

enum class VoiceIsolationErrorCase { unavailable, failed, stalled };

class VoiceIsolationError : public CaseError<VoiceIsolationErrorCase> {
public:
  explicit VoiceIsolationError(VoiceIsolationErrorCase kind) : CaseError(kind, sentence(kind)) {}

  /* Static because the constructor needs the text before the base class exists. */
  static QString sentence(VoiceIsolationErrorCase kind) {
    switch (kind) {
    case VoiceIsolationErrorCase::unavailable: return QStringLiteral("This computer can't separate voices from noise.");
    case VoiceIsolationErrorCase::failed: return QStringLiteral("Tessik couldn't clean the sound in this file.");
    case VoiceIsolationErrorCase::stalled:
      return QStringLiteral("Tessik stopped cleaning the sound: reading this file made no progress.");
    }
    /* Reached only by a value outside the enum. */
    return {};
  }
};
