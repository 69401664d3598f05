/*
 * Turns a document's phase into its status line: most kinds have fixed text, transcribing appends
 * the formatted fraction, and failed passes on the stored message.
 */
#include "Features/Captions/Engine/CaptionPhase.h"

#include "Core/DisplayFormat.h"

QString CaptionPhase::text() const {
  switch (kind) {
    case Kind::preparing: return QStringLiteral("Opening…");
    case Kind::queued: return QStringLiteral("Waiting to transcribe");
    case Kind::needsModel: return QStringLiteral("Needs a speech model");
    case Kind::extracting: return QStringLiteral("Reading the sound…");
    case Kind::transcribing: return QStringLiteral("Transcribing ") + Format::percent(fraction);
    case Kind::finishing: return QStringLiteral("Lining up words…");
    case Kind::ready: return QStringLiteral("Ready");
    case Kind::failed: return message;
    case Kind::canceled: return QStringLiteral("Canceled");
  }
  // Reached only when kind holds a value outside the enumeration.
  return {};
}
