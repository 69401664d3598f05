/*
 * Turns a caption draft into JSON and back, so that a document can be stored and reopened. Writing
 * and reading mirror each other but share only their key strings, so a key changed in one must
 * change in the other. Lists pass through two small templates that apply a converter to each item,
 * and reading stops at the first field that fails.
 */
#include "Features/Captions/Engine/CaptionDraft.h"

#include "Core/JsonFields.h"

#include <QJsonArray>

namespace {

// Listed in the order of the SafeZone enumerators. A draft also stores these strings under
// "guide", so renaming one changes the stored format.
constexpr EnumNames<SafeZone, 4> safeZoneNames{{u"none", u"tiktok", u"reels", u"shorts"}};

template <class T, class Write>
QJsonArray arrayOf(const QList<T>& list, Write write) {
  QJsonArray array;
  for (const T& item : list) array.append(write(item));
  return array;
}

// The element type is whatever the reader returns, so callers need not name it.
template <class Read>
auto listOf(const QJsonObject& o, QStringView key, Read read) {
  QList<decltype(read(QJsonObject()))> list;
  const QJsonArray array = JsonFields::array(o, key);
  list.reserve(array.size());
  for (const QJsonValue& v : array) list.append(read(JsonFields::asObject(v, key)));
  return list;
}

template <class E, class From>
E requiredEnum(const QJsonObject& o, QStringView key, From from) {
  const auto value = JsonFields::optionalEnum<E>(o, key, from);
  // The dereference below relies on fail() not returning.
  if (!value) JsonFields::fail(key, u"is missing");
  return *value;
}

}  // namespace

QString toString(SafeZone zone) { return safeZoneNames.name(zone); }
std::optional<SafeZone> safeZoneFrom(QStringView name) { return safeZoneNames.from(name); }
QList<SafeZone> allSafeZones() { return {SafeZone::none, SafeZone::tiktok, SafeZone::reels, SafeZone::shorts}; }

// The language is held twice, in the draft and inside its options; both start out equal here.
CaptionDraft CaptionDraft::fresh(const CaptionStyle& style, const TranscriptionOptions& options) {
  CaptionDraft draft;
  draft.language = options.language;
  draft.options = options;
  draft.style = style;
  return draft;
}

QJsonObject toJson(const CaptionDraft& d) {
  QJsonObject o{
      {QStringLiteral("words"), arrayOf(d.words, [](const CaptionWord& w) { return toJson(w); })},
      {QStringLiteral("language"), d.language},
      {QStringLiteral("options"), toJson(d.options)},
      {QStringLiteral("style"), toJson(d.style)},
      {QStringLiteral("cutPauses"), d.cutPauses},
      {QStringLiteral("silence"), toJson(d.silence)},
      {QStringLiteral("silences"), arrayOf(d.silences, [](const TimeRange& r) { return toJson(r); })},
      {QStringLiteral("removed"), arrayOf(d.removed, [](const TimeRange& r) { return toJson(r); })},
      {QStringLiteral("guide"), toString(d.guide)},
      {QStringLiteral("transcribed"), d.transcribed},
  };
  if (d.model) o.insert(QStringLiteral("model"), toString(*d.model));
  if (d.preset) o.insert(QStringLiteral("preset"), *d.preset);
  if (d.silencesFor) o.insert(QStringLiteral("silencesFor"), toJson(*d.silencesFor));
  if (d.frame) o.insert(QStringLiteral("frame"), toJson(*d.frame));
  if (d.name) o.insert(QStringLiteral("name"), *d.name);
  return o;
}

// Fields read without an optional helper are required, so a new field added that way makes drafts
// written before it unreadable.
CaptionDraft captionDraftFromJson(const QJsonObject& o) {
  using namespace JsonFields;
  CaptionDraft d;
  d.words = listOf(o, u"words", captionWordFromJson);
  d.language = string(o, u"language");
  d.model = optionalEnum<WhisperModel>(o, u"model", whisperModelFrom);
  d.options = transcriptionOptionsFromJson(object(o, u"options"));
  d.style = captionStyleFromJson(object(o, u"style"));
  d.preset = optionalString(o, u"preset");
  d.cutPauses = boolean(o, u"cutPauses");
  d.silence = silenceSettingsFromJson(object(o, u"silence"));
  d.silences = listOf(o, u"silences", timeRangeFromJson);
  // An absent key leaves silencesFor empty, so the draft names no settings for its silences.
  if (const auto v = optionalObject(o, u"silencesFor")) d.silencesFor = silenceSettingsFromJson(*v);
  d.removed = listOf(o, u"removed", timeRangeFromJson);
  d.guide = requiredEnum<SafeZone>(o, u"guide", safeZoneFrom);
  d.transcribed = boolean(o, u"transcribed");
  if (const auto v = optionalObject(o, u"frame")) d.frame = videoFrameFromJson(*v);
  d.name = optionalString(o, u"name");
  return d;
}
