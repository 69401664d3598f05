#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// Centre of a caption block as fractions of the output frame, from the left and top edges.
struct CaptionPlace {
  double x = 0.5;
  double y = 0.5;

  bool operator==(const CaptionPlace&) const = default;
};

size_t qHash(const CaptionPlace& place, size_t seed = 0) noexcept;
QJsonObject toJson(const CaptionPlace& place);
CaptionPlace captionPlaceFromJson(const QJsonObject& object);

// One timed word on the source time line: the only stored caption unit.
struct CaptionWord {
  // Cue marker: `split` always ends a cue after the word, `join` never does.
  enum class Break { split, join };

  QUuid id = QUuid::createUuid();
  QString text;
  double start = 0;
  double end = 0;
  std::optional<Break> breakAfter;
  // Written straight after the previous word, without a space.
  std::optional<bool> glued;
  std::optional<CaptionPlace> place;

  bool isGlued() const { return glued.value_or(false); }

  // Texts compare as Unicode strings: canonically equivalent texts are equal.
  bool operator==(const CaptionWord& other) const;
};

QString toString(CaptionWord::Break value);
std::optional<CaptionWord::Break> captionBreakFrom(QStringView name);

// Throws JsonWriteError for times JSON cannot hold.
QJsonObject toJson(const CaptionWord& word);
// Throws JsonReadError; the text is normalised to composed form.
CaptionWord captionWordFromJson(const QJsonObject& object);
