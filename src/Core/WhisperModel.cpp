/*
 * Keeps the catalog of speech models in one table and answers the per-model questions from it.
 * row() turns the enumerator into a table index, and the small accessors each pick one column. The
 * second part builds the sentences for failed model downloads.
 */
#include "Core/WhisperModel.h"

#include "Core/BuildConfig.h"

namespace {

// name is the text that toString() writes and whisperModelFrom() reads back, so changing it
// orphans stored choices; title can change freely.
struct Row {
  const char* name;
  const char* title;
  const char* file;
  qint64 bytes;
  bool englishOnly;
  const char* dtw;
  const char* sha256;
};

const Row& row(WhisperModel model) {
  static const Row rows[] = {
      {"fast", "Fast", "ggml-base.bin", 147951465, false, "base", BuildConfig::modelSha256Base},
      {"fastEnglish", "Fast English", "ggml-base.en.bin", 147964211, true, "base.en", BuildConfig::modelSha256BaseEn},
      {"balanced", "Balanced", "ggml-small-q5_1.bin", 190085487, false, "small", BuildConfig::modelSha256SmallQ51},
      {"studio", "Studio", "ggml-large-v3-turbo-q5_0.bin", 574041195, false, "large.v3.turbo",
       BuildConfig::modelSha256LargeV3TurboQ50},
  };
  // The enumerator's value is the index (studio is 3, the fourth row), so the rows must keep the
  // order of the enum. A new model needs an enumerator, a row in the same place and an entry in
  // allWhisperModels.
  return rows[int(model)];
}

}

QString toString(WhisperModel model) { return QString::fromLatin1(row(model).name); }

// Exact, case-sensitive match on the stored name, not the title: "fastEnglish" is found, "Fast
// English" is not.
std::optional<WhisperModel> whisperModelFrom(QStringView name) {
  for (WhisperModel model : allWhisperModels)
    if (name == QLatin1String(row(model).name)) return model;
  return std::nullopt;
}

QString displayName(WhisperModel model) { return QString::fromLatin1(row(model).title); }

QString languageSummary(WhisperModel model) {
  return row(model).englishOnly ? QStringLiteral("English only") : QStringLiteral("99 languages");
}

QString fileName(WhisperModel model) { return QString::fromLatin1(row(model).file); }
qint64 byteSize(WhisperModel model) { return row(model).bytes; }
QString publishedSha256(WhisperModel model) { return QString::fromLatin1(row(model).sha256); }
bool isEnglishOnly(WhisperModel model) { return row(model).englishOnly; }
QString dtwPreset(WhisperModel model) { return QString::fromLatin1(row(model).dtw); }

QString remoteUrl(WhisperModel model, const QString& prefix) {
  // Slashes at the end of the prefix are dropped so that exactly one stands before the file name.
  QString base = prefix;
  while (base.endsWith(u'/')) base.chop(1);
  return base + u'/' + fileName(model);
}

QString defaultModelPrefix() { return QString::fromUtf8(BuildConfig::modelBaseUrl); }

// The status is kept only for the status kind; a number passed with another kind is replaced by 0.
ModelFailure::ModelFailure(ModelError kind, int status)
    : CaseError<ModelError>(kind, sentence(kind, status)), status_(kind == ModelError::status ? status : 0) {}

QString ModelFailure::sentence(ModelError kind, int status) {
  switch (kind) {
    case ModelError::status:
      return QStringLiteral("The model server responded with status %1. Try again later.").arg(status);
    case ModelError::damaged: return QStringLiteral("The download was damaged. Try again.");
    case ModelError::space:
      return QStringLiteral("There isn't enough free space on this computer for this model.");
  }
  // Only a value outside the enumerators gets here.
  return {};
}
