#pragma once

#include "Core/Errors.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The four downloadable speech models, in catalog order.
enum class WhisperModel { fast, fastEnglish, balanced, studio };

inline constexpr std::array<WhisperModel, 4> allWhisperModels{
    WhisperModel::fast, WhisperModel::fastEnglish, WhisperModel::balanced, WhisperModel::studio};

QString toString(WhisperModel model);
std::optional<WhisperModel> whisperModelFrom(QStringView name);

// The published file of a model: the name it is stored under, its exact size
// and the SHA-256 of its bytes (64 lower-case hex digits, build configuration).
QString fileName(WhisperModel model);
qint64 byteSize(WhisperModel model);
QString publishedSha256(WhisperModel model);
// The name users see: "Fast", "Fast English", "Balanced", "Studio".
QString displayName(WhisperModel model);
// What the model understands: "English only" or "99 languages".
QString languageSummary(WhisperModel model);
// Only English: always transcribed with "-l en" and never translated.
bool isEnglishOnly(WhisperModel model);
// The value passed with whisper-cli's -dtw.
QString dtwPreset(WhisperModel model);
// The download address of the file under an address prefix.
QString remoteUrl(WhisperModel model, const QString& prefix);
// The build's default address prefix.
QString defaultModelPrefix();

// Free space a download needs beyond the file itself.
inline constexpr qint64 modelSpaceMargin = 50'000'000;

enum class ModelError { status, damaged, space };

class ModelFailure : public CaseError<ModelError> {
public:
  ModelFailure(ModelError kind, int status = 0);
  // The HTTP status of a status failure, else 0.
  int status() const noexcept { return status_; }
  static QString sentence(ModelError kind, int status = 0);

private:
  int status_;
};
