#pragma once

#include "Core/Errors.h"

enum class MediaErrorCase { failed, toolMissing, unsupported };

// A media file that cannot be probed, or a missing helper; what() is the
// sentence shown unchanged wherever the error appears.
class MediaError : public CaseError<MediaErrorCase> {
public:
  // The carried text is the sentence itself.
  static MediaError failed(QString text) { return MediaError(MediaErrorCase::failed, std::move(text)); }
  static MediaError toolMissing() {
    return MediaError(MediaErrorCase::toolMissing, QStringLiteral("Tessik is missing a file it needs. Reinstall the app."));
  }
  static MediaError unsupported() {
    return MediaError(MediaErrorCase::unsupported, QStringLiteral("Tessik can't read this file."));
  }

private:
  using CaseError::CaseError;
};
