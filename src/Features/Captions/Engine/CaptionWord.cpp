/*
 * Compares caption words and converts them and their places to and from JSON. Reading composes the
 * text, while comparison composes both sides when needed, so a word built elsewhere with
 * decomposed text still equals its composed twin. Optional fields are written only when set, which
 * keeps "unset" distinct from a stored value across a round trip.
 */
#include "Features/Captions/Engine/CaptionWord.h"

#include "Core/JsonFields.h"
#include "Features/Captions/Engine/CaptionText.h"

#include <QHashFunctions>

size_t qHash(const CaptionPlace& place, size_t seed) noexcept { return qHashMulti(seed, place.x, place.y); }

QJsonObject toJson(const CaptionPlace& place) {
  return {{QStringLiteral("x"), JsonFields::finite(place.x, u"x")},
          {QStringLiteral("y"), JsonFields::finite(place.y, u"y")}};
}

CaptionPlace captionPlaceFromJson(const QJsonObject& object) {
  return {JsonFields::number(object, u"x"), JsonFields::number(object, u"y")};
}

bool CaptionWord::operator==(const CaptionWord& other) const {
  if (id != other.id || start != other.start || end != other.end || breakAfter != other.breakAfter ||
      glued != other.glued || place != other.place)
    return false;
  // Normalizing is left for texts that differ as stored: "é" as one scalar and as "e" plus U+0301
  // compare equal.
  return text == other.text || CaptionText::normalized(text) == CaptionText::normalized(other.text);
}

namespace {
// These names are the stored values of `breakAfter`, used for both writing and reading, so
// renaming one changes the file format.
constexpr EnumNames<CaptionWord::Break, 2> breakNames{{u"split", u"join"}};
}

QString toString(CaptionWord::Break value) { return breakNames.name(value); }
std::optional<CaptionWord::Break> captionBreakFrom(QStringView name) { return breakNames.from(name); }

QJsonObject toJson(const CaptionWord& word) {
  QJsonObject o{{QStringLiteral("id"), JsonFields::uuidText(word.id)},
                {QStringLiteral("text"), word.text},
                {QStringLiteral("start"), JsonFields::finite(word.start, u"start")},
                {QStringLiteral("end"), JsonFields::finite(word.end, u"end")}};
  if (word.breakAfter) o.insert(QStringLiteral("breakAfter"), toString(*word.breakAfter));
  // The test is on presence, not value: an explicit false is written too.
  if (word.glued) o.insert(QStringLiteral("glued"), *word.glued);
  if (word.place) o.insert(QStringLiteral("place"), toJson(*word.place));
  return o;
}

CaptionWord captionWordFromJson(const QJsonObject& object) {
  // Built with its stored id: a fresh random one would be thrown away.
  CaptionWord word{.id = JsonFields::uuid(object, u"id")};
  // Composed here so that later comparisons can usually succeed on the plain string check.
  word.text = CaptionText::normalized(JsonFields::string(object, u"text"));
  word.start = JsonFields::number(object, u"start");
  word.end = JsonFields::number(object, u"end");
  word.breakAfter = JsonFields::optionalEnum<CaptionWord::Break>(object, u"breakAfter", captionBreakFrom);
  word.glued = JsonFields::optionalBool(object, u"glued");
  // Without a `place` object the word keeps no place; with one, both coordinates are read from it.
  if (const auto place = JsonFields::optionalObject(object, u"place")) word.place = captionPlaceFromJson(*place);
  return word;
}
