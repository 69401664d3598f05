/*
 * Holds the rules of a caption style: the default motion for each entrance and word effect, the
 * easing maths, the stored JSON form, the permitted ranges and the ready-made animation presets.
 * Choosing an entrance or a preset copies values from the motion tables into the style, where they
 * can then be changed one by one. Reading JSON follows a fixed order: plain fields, the entrance
 * and word effect, the defaults these imply, the stored motion values on top, and finally the
 * limits. The same tables later tell whether a style's motion has been customised.
 */
#include "Features/Captions/Engine/CaptionStyle.h"

#include "Core/JsonFields.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace {

// The position of a name is the number of its enum value, since the lists of all values are made
// by casting the index. The names are also what JSON stores, so changing one makes styles already
// saved unreadable in that field.
constexpr EnumNames<CaptionEntrance, 5> entranceNames{{u"none", u"fade", u"slideUp", u"pop", u"drop"}};
constexpr EnumNames<CaptionExit, 4> exitNames{{u"none", u"fade", u"slideDown", u"shrink"}};
constexpr EnumNames<WordEffect, 5> wordEffectNames{{u"none", u"highlight", u"pop", u"bounce", u"reveal"}};

// The values an entrance starts with, copied into the style when it is chosen.
struct EntranceMotion {
  double duration;
  CaptionEasing easing;
  double amount;
};

// A change here alters what new and reset styles get, and also which existing styles count as
// customised. The return after the switch serves a value outside the enum.
EntranceMotion entranceMotion(CaptionEntrance e) {
  switch (e) {
    case CaptionEntrance::none: return {0.2, CaptionEasing::easeOut, 0};
    case CaptionEntrance::fade: return {0.18, CaptionEasing::linear, 0};
    case CaptionEntrance::slideUp: return {0.24, CaptionEasing::easeOut, 0.4};
    case CaptionEntrance::pop: return {0.22, CaptionEasing::overshoot, 0.6};
    case CaptionEntrance::drop: return {0.3, CaptionEasing::overshoot, 0.6};
  }
  return {0.2, CaptionEasing::easeOut, 0};
}

// Chosen by the entrance, not by the exit: the two are treated as a pair, and a slide up leaves
// slightly faster than the others.
double exitDurationFor(CaptionEntrance e) { return e == CaptionEntrance::slideUp ? 0.15 : 0.18; }

// A word effect's default length and strength. The renderer's type of the same name, which holds
// the scales and lifts of one frame, is a different one, so its header cannot simply be included
// here.
struct WordMotion {
  double duration;
  double amount;
};

// None and highlight have a duration but no amount, as neither moves a word.
WordMotion wordMotion(WordEffect w) {
  switch (w) {
    case WordEffect::none: return {0.25, 0};
    case WordEffect::highlight: return {0.25, 0};
    case WordEffect::pop: return {0.25, 0.12};
    case WordEffect::bounce: return {0.34, 0.16};
    case WordEffect::reveal: return {0.12, 0.8};
  }
  return {0.25, 0};
}

// Written when an entrance is set and compared when looking for customised motion, so both places
// have to use these constants.
constexpr double defaultBounce = 0.2;
constexpr double defaultStiffness = 3;

// Takes only the length from the table and casts 0 to N - 1, which is right only while the enum
// counts up from 0 without gaps.
template <class E, std::size_t N>
QList<E> allOf(const EnumNames<E, N>&) {
  QList<E> list;
  for (std::size_t i = 0; i < N; ++i) list.append(static_cast<E>(i));
  return list;
}

}  // namespace

RGBA RGBA::fromColor(const QColor& color) {
  // An invalid QColor has no useful components and would otherwise be read as black.
  if (!color.isValid()) return white();
  // A colour may be held as HSV or CMYK; it is converted once, so that all four components come
  // from the same RGB value.
  const QColor rgb = color.toRgb();
  return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor RGBA::toColor() const {
  // The components are plain doubles and can lie outside the range that an ordinary QColor takes:
  // 1.2 becomes 1.
  const auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
  return QColor::fromRgbF(unit(red), unit(green), unit(blue), unit(alpha));
}

// JSON has no form for NaN or infinity, so each component goes through the finite check together
// with its key.
QJsonObject toJson(const RGBA& c) {
  return {{QStringLiteral("red"), JsonFields::finite(c.red, u"red")},
          {QStringLiteral("green"), JsonFields::finite(c.green, u"green")},
          {QStringLiteral("blue"), JsonFields::finite(c.blue, u"blue")},
          {QStringLiteral("alpha"), JsonFields::finite(c.alpha, u"alpha")}};
}

RGBA rgbaFromJson(const QJsonObject& o) {
  return {JsonFields::number(o, u"red"), JsonFields::number(o, u"green"), JsonFields::number(o, u"blue"),
          JsonFields::number(o, u"alpha")};
}

QString toString(CaptionEntrance value) { return entranceNames.name(value); }
QString toString(CaptionExit value) { return exitNames.name(value); }
QString toString(WordEffect value) { return wordEffectNames.name(value); }
std::optional<CaptionEntrance> captionEntranceFrom(QStringView name) { return entranceNames.from(name); }
std::optional<CaptionExit> captionExitFrom(QStringView name) { return exitNames.from(name); }
std::optional<WordEffect> wordEffectFrom(QStringView name) { return wordEffectNames.from(name); }

// Written out by hand because this file has no name table for text cases; a new case has to be
// added here as well.
QList<TextCase> allTextCases() {
  return {TextCase::original, TextCase::upper, TextCase::title, TextCase::sentence};
}
QList<CaptionEntrance> allEntrances() { return allOf(entranceNames); }
QList<CaptionExit> allExits() { return allOf(exitNames); }
// Also a list by hand, so a new easing does not appear in it by itself.
QList<CaptionEasing> allEasings() {
  return {CaptionEasing::linear, CaptionEasing::easeOut, CaptionEasing::easeInOut,
          CaptionEasing::overshoot, CaptionEasing::spring, CaptionEasing::custom};
}
QList<WordEffect> allWordEffects() { return allOf(wordEffectNames); }

// Only fade and slide up bring an exit along, and it is a fade in both cases. Pop and drop end
// without one.
CaptionExit impliedExit(CaptionEntrance e) {
  return (e == CaptionEntrance::fade || e == CaptionEntrance::slideUp) ? CaptionExit::fade : CaptionExit::none;
}

// Highlight is left out because it changes how a word looks without moving it. The renderer relies
// on this to decide whether a spoken word needs continuous redrawing.
bool moves(WordEffect w) { return w == WordEffect::pop || w == WordEffect::bounce || w == WordEffect::reveal; }

// Replaces all values that shape the entrance, including the curve and the spring, so nothing
// tuned for the previous one carries over. The exit and the word values stay as they are.
void CaptionStyle::setEntrance(CaptionEntrance value) {
  entrance = value;
  const EntranceMotion m = entranceMotion(value);
  entranceDuration = m.duration;
  entranceEasing = m.easing;
  entranceAmount = m.amount;
  entranceCurve = EasingCurve();
  springBounce = defaultBounce;
  springStiffness = defaultStiffness;
}

// Keeps the chosen entrance, exit and word effect and resets only their numbers, easing and curve.
// The entrance and word effect must therefore be set before the call.
void CaptionStyle::resetMotion() {
  setEntrance(entrance);
  exitDuration = exitDurationFor(entrance);
  const WordMotion w = wordMotion(words);
  wordDuration = w.duration;
  wordAmount = w.amount;
}

// Exact comparison works because untouched values are copies of the same table entries. The curve
// is not compared: it matters only with the custom easing, which no table entry uses, so such a
// style already differs by its easing.
bool CaptionStyle::hasCustomMotion() const {
  const EntranceMotion m = entranceMotion(entrance);
  const WordMotion w = wordMotion(words);
  return entranceDuration != m.duration || entranceEasing != m.easing || entranceAmount != m.amount ||
         springBounce != defaultBounce || springStiffness != defaultStiffness ||
         exitDuration != exitDurationFor(entrance) || wordDuration != w.duration || wordAmount != w.amount;
}

double CaptionStyle::entranceEase(double t) const noexcept {
  // Spring and custom curves receive the time as it is; the clamp below applies to the polynomial
  // easings only.
  if (entranceEasing == CaptionEasing::spring) return CaptionEasings::spring(t, springBounce, springStiffness);
  if (entranceEasing == CaptionEasing::custom) return entranceCurve(t);
  // The comparison is false for NaN, which therefore becomes 0 like any negative time. Times past
  // the end stay at 1.
  const double p = std::min(t >= 0 ? t : 0.0, 1.0);
  switch (entranceEasing) {
    case CaptionEasing::linear: return p;
    // Fast at first, then slowing down: halfway through the time the value is 1 - 0.125 = 0.875.
    case CaptionEasing::easeOut: return 1 - (1 - p) * (1 - p) * (1 - p);
    case CaptionEasing::easeInOut: {
      // Two mirrored halves that meet at 0.5: a time of 0.25 gives 0.0625, and 0.75 gives 0.9375.
      if (p < 0.5) return 4 * p * p * p;
      const double q = 2 - 2 * p;
      return 1 - q * q * q / 2;
    }
    case CaptionEasing::overshoot: {
      // The polynomial leaves a rounding residue at 0; an entrance must start from nothing.
      if (p <= 0) return 0;
      const double q = p - 1;
      // Goes past 1 before settling: at half time q is -0.5 and the value about 1.088, and at the
      // end q is 0 and the value exactly 1. Code using this must accept values above 1.
      return 1 + 2.70158 * q * q * q + 1.70158 * q * q;
    }
    default: return p;
  }
}

size_t qHash(const RGBA& c, size_t seed = 0) noexcept { return qHashMulti(seed, c.red, c.green, c.blue, c.alpha); }

// Each call feeds its result into the next as the seed, so all groups count. A field may be hashed
// only if equality compares it too, or two equal styles could get different hashes.
size_t qHash(const CaptionStyle& s, size_t seed) noexcept {
  const auto curve = qHashMulti(0, s.entranceCurve.x1, s.entranceCurve.y1, s.entranceCurve.x2, s.entranceCurve.y2);
  seed = qHashMulti(seed, s.fontName, s.fontSize, int(s.textCase), s.letterSpacing, s.lineSpacing, s.maxWordsPerLine,
                    s.maxCharactersPerLine, s.maxLines, qHash(s.textColor), qHash(s.highlightColor), s.highlightBox,
                    s.colorsSpokenWords, qHash(s.spokenColor), s.upcomingOpacity, s.outlineWidth);
  seed = qHashMulti(seed, qHash(s.outlineColor), s.shadow, s.shadowStrength, qHash(s.shadowColor), s.shadowBlur,
                    s.shadowDistance, s.pill, qHash(s.pillColor), s.pillOpacity, s.pillRadius, s.pillPadding);
  return qHashMulti(seed, int(s.entrance), s.entranceDuration, int(s.entranceEasing), s.entranceAmount, curve, s.springBounce,
                    s.springStiffness, int(s.exit), s.exitDuration, int(s.words), s.wordDuration, s.wordAmount, s.position,
                    s.horizontal);
}

// The keys have to match those used for reading. A key found on one side only is not reported: the
// reader quietly keeps its default.
QJsonObject toJson(const CaptionStyle& s) {
  const auto n = [](double v, QStringView key) { return JsonFields::finite(v, key); };
  return {
      {QStringLiteral("fontName"), s.fontName},
      {QStringLiteral("fontSize"), n(s.fontSize, u"fontSize")},
      {QStringLiteral("textCase"), toString(s.textCase)},
      {QStringLiteral("letterSpacing"), n(s.letterSpacing, u"letterSpacing")},
      {QStringLiteral("lineSpacing"), n(s.lineSpacing, u"lineSpacing")},
      {QStringLiteral("maxWordsPerLine"), s.maxWordsPerLine},
      {QStringLiteral("maxCharactersPerLine"), s.maxCharactersPerLine},
      {QStringLiteral("maxLines"), s.maxLines},
      {QStringLiteral("textColor"), toJson(s.textColor)},
      {QStringLiteral("highlightColor"), toJson(s.highlightColor)},
      {QStringLiteral("highlightBox"), s.highlightBox},
      {QStringLiteral("colorsSpokenWords"), s.colorsSpokenWords},
      {QStringLiteral("spokenColor"), toJson(s.spokenColor)},
      {QStringLiteral("upcomingOpacity"), n(s.upcomingOpacity, u"upcomingOpacity")},
      {QStringLiteral("outlineWidth"), n(s.outlineWidth, u"outlineWidth")},
      {QStringLiteral("outlineColor"), toJson(s.outlineColor)},
      {QStringLiteral("shadow"), s.shadow},
      {QStringLiteral("shadowStrength"), n(s.shadowStrength, u"shadowStrength")},
      {QStringLiteral("shadowColor"), toJson(s.shadowColor)},
      {QStringLiteral("shadowBlur"), n(s.shadowBlur, u"shadowBlur")},
      {QStringLiteral("shadowDistance"), n(s.shadowDistance, u"shadowDistance")},
      {QStringLiteral("pill"), s.pill},
      {QStringLiteral("pillColor"), toJson(s.pillColor)},
      {QStringLiteral("pillOpacity"), n(s.pillOpacity, u"pillOpacity")},
      {QStringLiteral("pillRadius"), n(s.pillRadius, u"pillRadius")},
      {QStringLiteral("pillPadding"), n(s.pillPadding, u"pillPadding")},
      {QStringLiteral("entrance"), toString(s.entrance)},
      {QStringLiteral("entranceDuration"), n(s.entranceDuration, u"entranceDuration")},
      {QStringLiteral("entranceEasing"), toString(s.entranceEasing)},
      {QStringLiteral("entranceAmount"), n(s.entranceAmount, u"entranceAmount")},
      {QStringLiteral("entranceCurve"), toJson(s.entranceCurve)},
      {QStringLiteral("springBounce"), n(s.springBounce, u"springBounce")},
      {QStringLiteral("springStiffness"), n(s.springStiffness, u"springStiffness")},
      {QStringLiteral("exit"), toString(s.exit)},
      {QStringLiteral("exitDuration"), n(s.exitDuration, u"exitDuration")},
      {QStringLiteral("words"), toString(s.words)},
      {QStringLiteral("wordDuration"), n(s.wordDuration, u"wordDuration")},
      {QStringLiteral("wordAmount"), n(s.wordAmount, u"wordAmount")},
      {QStringLiteral("position"), n(s.position, u"position")},
      {QStringLiteral("horizontal"), n(s.horizontal, u"horizontal")},
  };
}

// Starts from a default style and overwrites what the object holds, so styles saved before a field
// existed still load.
CaptionStyle captionStyleFromJson(const QJsonObject& o) {
  using namespace JsonFields;
  CaptionStyle s;
  // Picks the reader by the field's type at compile time. A field of a type without a branch would
  // compile and never be read, so a new type needs its own branch. Enums are read separately
  // because they also need their name conversion.
  const auto read = [&](auto& field, QStringView key) {
    using T = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_same_v<T, double>) {
      if (const auto v = optionalNumber(o, key)) field = *v;
    } else if constexpr (std::is_same_v<T, int>) {
      if (const auto v = optionalInteger(o, key)) field = *v;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (const auto v = optionalBool(o, key)) field = *v;
    } else if constexpr (std::is_same_v<T, QString>) {
      if (const auto v = optionalString(o, key)) field = *v;
    } else if constexpr (std::is_same_v<T, RGBA>) {
      if (const auto v = optionalObject(o, key)) field = rgbaFromJson(*v);
    } else if constexpr (std::is_same_v<T, EasingCurve>) {
      if (const auto v = optionalObject(o, key)) field = easingCurveFromJson(*v);
    }
  };
  read(s.fontName, u"fontName");
  read(s.fontSize, u"fontSize");
  if (const auto v = optionalEnum<TextCase>(o, u"textCase", textCaseFrom)) s.textCase = *v;
  read(s.letterSpacing, u"letterSpacing");
  read(s.lineSpacing, u"lineSpacing");
  read(s.maxWordsPerLine, u"maxWordsPerLine");
  read(s.maxCharactersPerLine, u"maxCharactersPerLine");
  read(s.maxLines, u"maxLines");
  read(s.textColor, u"textColor");
  read(s.highlightColor, u"highlightColor");
  read(s.highlightBox, u"highlightBox");
  read(s.colorsSpokenWords, u"colorsSpokenWords");
  read(s.spokenColor, u"spokenColor");
  read(s.upcomingOpacity, u"upcomingOpacity");
  read(s.outlineWidth, u"outlineWidth");
  read(s.outlineColor, u"outlineColor");
  read(s.shadow, u"shadow");
  read(s.shadowStrength, u"shadowStrength");
  read(s.shadowColor, u"shadowColor");
  read(s.shadowBlur, u"shadowBlur");
  read(s.shadowDistance, u"shadowDistance");
  read(s.pill, u"pill");
  read(s.pillColor, u"pillColor");
  read(s.pillOpacity, u"pillOpacity");
  read(s.pillRadius, u"pillRadius");
  read(s.pillPadding, u"pillPadding");
  read(s.position, u"position");
  read(s.horizontal, u"horizontal");

  const auto entrance = optionalEnum<CaptionEntrance>(o, u"entrance", captionEntranceFrom);
  const auto words = optionalEnum<WordEffect>(o, u"words", wordEffectFrom);
  // Both must be present and known; with only one of them the style is treated as an older one.
  if (entrance && words) {
    s.entrance = *entrance;
    s.words = *words;
  } else {
    // Styles stored before entrance and word effect were separate name one motion.
    const QString animation = optionalString(o, u"animation").value_or(QString());
    // This pair stands for a missing or unknown motion name and for the old highlight. The old pop
    // was an effect on words, so it keeps the entrance at none.
    s.entrance = CaptionEntrance::none;
    s.words = WordEffect::highlight;
    if (animation == u"none") {
      s.words = WordEffect::none;
    } else if (animation == u"pop") {
      s.words = WordEffect::pop;
    } else if (animation == u"fade") {
      s.entrance = CaptionEntrance::fade;
      s.words = WordEffect::none;
    } else if (animation == u"slideUp") {
      s.entrance = CaptionEntrance::slideUp;
      s.words = WordEffect::none;
    }
  }

  // Must follow the choice of entrance and word effect and come before the stored numbers, which
  // it would otherwise overwrite. A stored pop entrance without a duration gets 0.22 from the
  // table.
  s.resetMotion();
  // A default for styles that store no exit: an older fade style also fades out, unless an exit
  // read further down says otherwise.
  s.exit = impliedExit(s.entrance);
  read(s.entranceDuration, u"entranceDuration");
  if (const auto v = optionalEnum<CaptionEasing>(o, u"entranceEasing", captionEasingFrom)) s.entranceEasing = *v;
  read(s.entranceAmount, u"entranceAmount");
  read(s.entranceCurve, u"entranceCurve");
  read(s.springBounce, u"springBounce");
  read(s.springStiffness, u"springStiffness");
  if (const auto v = optionalEnum<CaptionExit>(o, u"exit", captionExitFrom)) s.exit = *v;
  read(s.exitDuration, u"exitDuration");
  read(s.wordDuration, u"wordDuration");
  read(s.wordAmount, u"wordAmount");
  // The limits come last, so that every number from the file passes through them, whichever branch
  // it came by.
  return limited(s);
}

// Brings the numbers of a style into the ranges below and returns the changed copy. Names,
// switches and enum choices pass through unchanged.
CaptionStyle limited(CaptionStyle s) {
  const CaptionStyle standard;
  const auto within = [](double& v, double lo, double hi, double fallback) {
    // NaN is handled apart because std::clamp would hand it back. A font size of NaN takes the
    // standard one, 5000 becomes 1000, and infinity ends at the upper bound.
    v = std::isnan(v) ? fallback : std::clamp(v, lo, hi);
  };
  const auto count = [](int& v, int lo, int hi) { v = std::clamp(v, lo, hi); };
  // Each component falls back by itself, so one unusable value does not discard the rest of the
  // colour.
  const auto colour = [&](RGBA& c, const RGBA& fallback) {
    within(c.red, 0, 1, fallback.red);
    within(c.green, 0, 1, fallback.green);
    within(c.blue, 0, 1, fallback.blue);
    within(c.alpha, 0, 1, fallback.alpha);
  };
  within(s.fontSize, 1, 1000, standard.fontSize);
  within(s.letterSpacing, -1, 2, standard.letterSpacing);
  within(s.lineSpacing, 0, 4, standard.lineSpacing);
  // Starts at 1, as do the two counts after it, so a line always has room for at least one word
  // and one character.
  count(s.maxWordsPerLine, 1, 100);
  count(s.maxCharactersPerLine, 1, 1000);
  count(s.maxLines, 1, 2);
  colour(s.textColor, standard.textColor);
  colour(s.highlightColor, standard.highlightColor);
  colour(s.spokenColor, standard.spokenColor);
  within(s.upcomingOpacity, 0, 1, standard.upcomingOpacity);
  within(s.outlineWidth, 0, 100, standard.outlineWidth);
  colour(s.outlineColor, standard.outlineColor);
  within(s.shadowStrength, 0, 1, standard.shadowStrength);
  colour(s.shadowColor, standard.shadowColor);
  within(s.shadowBlur, 0, 10, standard.shadowBlur);
  within(s.shadowDistance, 0, 10, standard.shadowDistance);
  colour(s.pillColor, standard.pillColor);
  within(s.pillOpacity, 0, 1, standard.pillOpacity);
  within(s.pillRadius, 0, 1000, standard.pillRadius);
  within(s.pillPadding, 0, 10, standard.pillPadding);
  // The durations stay above 0, so that progress can be worked out as time divided by duration.
  within(s.entranceDuration, 0.01, 10, standard.entranceDuration);
  within(s.entranceAmount, 0, 4, standard.entranceAmount);
  // The x values stay within the time span, while the y values may run from -1 to 2, so a curve
  // can dip below its start or pass its end.
  within(s.entranceCurve.x1, 0, 1, standard.entranceCurve.x1);
  within(s.entranceCurve.y1, -1, 2, standard.entranceCurve.y1);
  within(s.entranceCurve.x2, 0, 1, standard.entranceCurve.x2);
  within(s.entranceCurve.y2, -1, 2, standard.entranceCurve.y2);
  within(s.springBounce, 0, 1, standard.springBounce);
  within(s.springStiffness, 0.5, 20, standard.springStiffness);
  within(s.exitDuration, 0.01, 10, standard.exitDuration);
  within(s.wordDuration, 0.01, 10, standard.wordDuration);
  within(s.wordAmount, 0, 2, standard.wordAmount);
  within(s.position, 0, 1, standard.position);
  within(s.horizontal, 0, 1, standard.horizontal);
  return s;
}

// Built at the first call and kept for the whole run, so the reference stays valid. Note the two
// pops: "pop" is an effect on each spoken word, while "pop-in" brings in the whole caption and
// then highlights words.
const QList<AnimationPreset>& AnimationPreset::all() {
  static const QList<AnimationPreset> presets{
      {QStringLiteral("none"), QStringLiteral("None"), CaptionEntrance::none, WordEffect::none},
      {QStringLiteral("highlight"), QStringLiteral("Highlight"), CaptionEntrance::none, WordEffect::highlight},
      {QStringLiteral("pop"), QStringLiteral("Pop"), CaptionEntrance::none, WordEffect::pop},
      {QStringLiteral("pop-in"), QStringLiteral("Pop in"), CaptionEntrance::pop, WordEffect::highlight},
      {QStringLiteral("bounce"), QStringLiteral("Bounce"), CaptionEntrance::none, WordEffect::bounce},
      {QStringLiteral("reveal"), QStringLiteral("Word by word"), CaptionEntrance::none, WordEffect::reveal},
      {QStringLiteral("slide"), QStringLiteral("Slide up"), CaptionEntrance::slideUp, WordEffect::none},
      {QStringLiteral("fade"), QStringLiteral("Fade"), CaptionEntrance::fade, WordEffect::none},
  };
  return presets;
}

// Sets the entrance, the word effect and the matching exit with their default numbers, so the
// style no longer counts as customised afterwards. Fonts, colours and position are left alone.
void AnimationPreset::apply(CaptionStyle& style) const {
  style.setEntrance(entrance);
  style.words = words;
  const WordMotion w = wordMotion(words);
  style.wordDuration = w.duration;
  style.wordAmount = w.amount;
  // Overwrites an exit chosen by hand, which resetting the motion would have kept.
  style.exit = impliedExit(entrance);
  style.exitDuration = exitDurationFor(entrance);
}
