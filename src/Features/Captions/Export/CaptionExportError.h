#pragma once

#include "Core/Errors.h"

#include <QString>

#include <cstdint>
#include <optional>

enum class CaptionExportFailure { failed, tooSmall, noVideo };

// How an export ends when it does not make its file. what()/message() is the
// sentence shown as the job's error text.
class CaptionExportError : public CaseError<CaptionExportFailure> {
public:
  static CaptionExportError failed(const QString& message);
  // A size target, in bytes, that the encoder could not get under.
  static CaptionExportError tooSmall(std::int64_t bytes);
  static CaptionExportError noVideo();

  std::optional<std::int64_t> targetBytes() const { return target_; }

  // "This video can't get under 50 MB. Try a larger size."
  static QString tooSmallMessage(std::int64_t bytes);

private:
  CaptionExportError(CaptionExportFailure kind, QString message, std::optional<std::int64_t> target = std::nullopt)
      : CaseError(kind, std::move(message)), target_(target) {}
  std::optional<std::int64_t> target_;
};
