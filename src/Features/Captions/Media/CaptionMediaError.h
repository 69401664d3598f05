/*
 * Ties each reason for refusing a media file to its sentence, so that throwers name only a case
 * and handlers can branch on it.
 */
#pragma once

#include "Core/Errors.h"

enum class CaptionMediaErrorCase { unreadable, empty, stalled };

// Media that cannot be opened for playing, or that holds neither picture nor sound.
class CaptionMediaError : public CaseError<CaptionMediaErrorCase> {
public:
  explicit CaptionMediaError(CaptionMediaErrorCase kind) : CaseError(kind, sentence(kind)) {}

  static QString sentence(CaptionMediaErrorCase kind) {
    switch (kind) {
    case CaptionMediaErrorCase::unreadable: return QStringLiteral("Tessik can't play this file.");
    case CaptionMediaErrorCase::empty: return QStringLiteral("This file has no video or sound.");
    case CaptionMediaErrorCase::stalled:
      return QStringLiteral("Tessik stopped preparing this file: reading it made no progress.");
    }
    // Reached only by a value outside the enum.
    return {};
  }
};
