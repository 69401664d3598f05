/*
 * Checks how a CaptionStyle is read from JSON, written back, compared and hashed, and how its
 * motion numbers follow from the chosen entrance and word effect. The tests build a style from a
 * small JSON literal, by setting fields or through a preset, then compare it with a default style
 * or with literal numbers, so a changed default or motion number shows up here too. Each test
 * makes its own styles; the one piece of shared state touched is Qt's default locale, which is
 * swapped and put back within a single test.
 */
#include "Features/Captions/Engine/CaptionStyle.h"

#include "Core/JsonFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLocale>

#include <limits>

namespace {

// Text that does not parse gives an empty object, which reads as the default style, so the
// literals passed here must be valid JSON.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Comparing with CaptionStyle() alone would still pass if a default changed on both sides, so a
// few defaults are also pinned as literals.
TEST(CaptionStyleTest, EmptyObjectReadsAsDefaultStyle) {
  const CaptionStyle style = captionStyleFromJson(QJsonObject());
  EXPECT_EQ(style, CaptionStyle());
  EXPECT_EQ(style.fontName, "Montserrat-Black");
  EXPECT_EQ(style.highlightColor, (RGBA{1, 212.0 / 255, 59.0 / 255, 1}));
  EXPECT_TRUE(style.shadow);
  EXPECT_FALSE(style.pill);
  EXPECT_EQ(style.words, WordEffect::highlight);
  EXPECT_FALSE(style.hasCustomMotion());
}

// Equality is exact, so 0.30000000000000004 and 1.0 / 3 come back equal only if the text keeps
// full double precision.
TEST(CaptionStyleTest, WrittenStyleReadsBackEqualWithFortyKeys) {
  CaptionStyle style;
  style.fontName = QStringLiteral("Anton-Regular");
  style.fontSize = 71.3;
  style.textCase = TextCase::sentence;
  style.maxLines = 1;
  style.textColor = {0.1, 0.2, 0.30000000000000004, 0.9};
  style.shadow = false;
  style.pill = true;
  style.setEntrance(CaptionEntrance::drop);
  style.entranceEasing = CaptionEasing::custom;
  style.entranceCurve = {0.1, 1.4, 0.7, 0.95};
  style.exit = CaptionExit::shrink;
  style.words = WordEffect::bounce;
  style.position = 1.0 / 3;
  for (const CaptionStyle& s : {CaptionStyle(), style}) {
    const QJsonObject o = toJson(s);
    // The count changes whenever a stored field is added or removed. The old "animation" key is
    // read but not written.
    EXPECT_EQ(o.size(), 40);
    EXPECT_FALSE(o.contains("animation"));
    EXPECT_TRUE(o["maxWordsPerLine"].isDouble());
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    EXPECT_FALSE(text.contains("\"maxWordsPerLine\":4.0"));
    EXPECT_EQ(captionStyleFromJson(QJsonDocument::fromJson(text).object()), s);
  }
}

// German writes 0.72 as 0,72, which would not be valid JSON. The default locale is put back before
// the checks so that later tests do not inherit it.
TEST(CaptionStyleTest, NumbersAreWrittenWithPointsUnderCommaLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QByteArray text = QJsonDocument(toJson(CaptionStyle())).toJson(QJsonDocument::Compact);
  QLocale::setDefault(saved);
  EXPECT_TRUE(text.contains("\"position\":0.72")) << text.constData();
  EXPECT_TRUE(text.contains("\"pillOpacity\":0.7"));
}

// JSON has no form for NaN or infinity, so writing throws, both for a top-level number and for one
// nested in the curve.
TEST(CaptionStyleTest, NonFiniteNumberIsNotWritten) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    CaptionStyle style;
    style.fontSize = bad;
    EXPECT_THROW(toJson(style), JsonWriteError);
    // Starts again from a finite style, so the second throw can come only from the curve.
    style = CaptionStyle();
    style.entranceCurve.y2 = bad;
    EXPECT_THROW(toJson(style), JsonWriteError);
  }
}

// "entrance" and "words" count only as a pair. With one missing, "animation" decides:
// {"entrance":"pop","animation":"fade"} gives a fade entrance and no word effect. With both
// present, "animation" is ignored, and a null or absent one leaves the defaults. The old "pop"
// names a word effect, not the entrance of the same name.
TEST(CaptionStyleTest, LegacyAnimationKeyNamesTheMotion) {
  const struct {
    const char* json;
    CaptionEntrance entrance;
    WordEffect words;
  } rows[] = {
      {R"({"animation":"none"})", CaptionEntrance::none, WordEffect::none},
      {R"({"animation":"pop"})", CaptionEntrance::none, WordEffect::pop},
      {R"({"animation":"fade"})", CaptionEntrance::fade, WordEffect::none},
      {R"({"animation":"slideUp"})", CaptionEntrance::slideUp, WordEffect::none},
      {R"({"animation":"karaoke"})", CaptionEntrance::none, WordEffect::highlight},
      {R"({"animation":null})", CaptionEntrance::none, WordEffect::highlight},
      {R"({"entrance":"pop"})", CaptionEntrance::none, WordEffect::highlight},
      {R"({"entrance":"pop","animation":"fade"})", CaptionEntrance::fade, WordEffect::none},
      {R"({"entrance":"drop","words":"reveal","animation":"fade"})", CaptionEntrance::drop, WordEffect::reveal},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    const CaptionStyle s = captionStyleFromJson(parse(row.json));
    EXPECT_EQ(s.entrance, row.entrance);
    EXPECT_EQ(s.words, row.words);
    EXPECT_FALSE(s.hasCustomMotion());
    EXPECT_EQ(s.exit, impliedExit(row.entrance));
  }
  const CaptionStyle slide = captionStyleFromJson(parse(R"({"animation":"slideUp"})"));
  EXPECT_EQ(slide.entranceDuration, 0.24);
  EXPECT_EQ(slide.entranceEasing, CaptionEasing::easeOut);
  EXPECT_EQ(slide.entranceAmount, 0.4);
  EXPECT_EQ(slide.exit, CaptionExit::fade);
  EXPECT_EQ(slide.exitDuration, 0.15);
  EXPECT_EQ(slide.wordDuration, 0.25);
  EXPECT_EQ(slide.wordAmount, 0);
}

// Absent motion numbers come from the named entrance and word effect, not from the default style:
// overshoot follows from pop and 0.34 from bounce, while the stored 0.5 and 0.3 win.
TEST(CaptionStyleTest, StoredMotionFieldsOverrideTheirDefaults) {
  const CaptionStyle s = captionStyleFromJson(
      parse(R"({"entrance":"pop","words":"bounce","entranceDuration":0.5,"exit":"slideDown","wordAmount":0.3})"));
  EXPECT_EQ(s.entranceDuration, 0.5);
  EXPECT_EQ(s.entranceEasing, CaptionEasing::overshoot);
  EXPECT_EQ(s.exit, CaptionExit::slideDown);
  EXPECT_EQ(s.wordDuration, 0.34);
  EXPECT_EQ(s.wordAmount, 0.3);
}

// One bad field rejects the whole style instead of falling back to that field's default. "spin" is
// paired with "words" because an entrance on its own is not used.
TEST(CaptionStyleTest, MalformedFieldMakesWholeStyleUnreadable) {
  const char* bad[] = {
      R"({"textCase":"lower"})",
      R"({"textColor":{"red":1,"green":1,"blue":1}})",
      R"({"fontSize":"64"})",
      R"({"maxLines":1.5})",
      R"({"shadow":1})",
      R"({"entrance":"spin","words":"none"})",
      R"({"entranceEasing":"bouncy"})",
      R"({"entranceCurve":{"x1":0,"y1":0,"x2":1}})",
      R"({"fontName":7})",
  };
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    EXPECT_THROW(captionStyleFromJson(parse(json)), JsonReadError);
  }
}

// A null counts as an absent key, and an unknown key is skipped whatever its value.
TEST(CaptionStyleTest, NullAndUnknownKeysAreHarmless) {
  const CaptionStyle s = captionStyleFromJson(parse(R"({"fontSize":null,"shadow":null,"futureKey":[1,2]})"));
  EXPECT_EQ(s, CaptionStyle());
}

// The entrance's numbers replace earlier edits, so springBounce goes from 0.5 to 0.2, while the
// word timing of 0.9 stays.
TEST(CaptionStyleTest, SetEntranceLoadsItsMotionOnly) {
  CaptionStyle s;
  s.springBounce = 0.5;
  s.wordDuration = 0.9;
  s.setEntrance(CaptionEntrance::drop);
  EXPECT_EQ(s.entranceDuration, 0.3);
  EXPECT_EQ(s.entranceEasing, CaptionEasing::overshoot);
  EXPECT_EQ(s.entranceAmount, 0.6);
  EXPECT_EQ(s.springBounce, 0.2);
  EXPECT_EQ(s.exit, CaptionExit::none);
  EXPECT_EQ(s.wordDuration, 0.9);
}

TEST(CaptionStyleTest, AnimationPresetsApplyTheirMotion) {
  ASSERT_EQ(AnimationPreset::all().size(), 8);
  for (const AnimationPreset& preset : AnimationPreset::all()) {
    SCOPED_TRACE(preset.id.toStdString());
    CaptionStyle s;
    s.fontSize = 90;
    // Set to something the presets do not imply, so the check below shows that apply replaces the
    // exit.
    s.exit = CaptionExit::shrink;
    preset.apply(s);
    EXPECT_EQ(s.entrance, preset.entrance);
    EXPECT_EQ(s.words, preset.words);
    EXPECT_EQ(s.exit, impliedExit(preset.entrance));
    EXPECT_FALSE(s.hasCustomMotion());
    EXPECT_EQ(s.fontSize, 90);
  }
  CaptionStyle s;
  // The index relies on the order of the list, so moving a preset breaks this part.
  AnimationPreset::all()[6].apply(s);
  EXPECT_EQ(AnimationPreset::all()[6].id, "slide");
  EXPECT_EQ(s.entrance, CaptionEntrance::slideUp);
  EXPECT_EQ(s.exit, CaptionExit::fade);
  EXPECT_EQ(s.exitDuration, 0.15);
  EXPECT_EQ(s.words, WordEffect::none);
}

// Changing just the curve and the exit does not count as custom motion, but a changed springBounce
// does. resetMotion clears that and leaves the chosen exit alone.
TEST(CaptionStyleTest, CustomMotionIgnoresCurveAndExit) {
  CaptionStyle s;
  s.entranceCurve = {0, 0, 1, 1};
  s.exit = CaptionExit::slideDown;
  EXPECT_FALSE(s.hasCustomMotion());
  s.springBounce = 0.3;
  EXPECT_TRUE(s.hasCustomMotion());
  s.resetMotion();
  EXPECT_FALSE(s.hasCustomMotion());
  EXPECT_EQ(s.exit, CaptionExit::slideDown);
}

TEST(CaptionStyleTest, EqualStylesHashAlikeAndEveryFieldCounts) {
  CaptionStyle a, b;
  EXPECT_EQ(qHash(a), qHash(b));
  b.horizontal = 0.51;
  EXPECT_NE(a, b);
  EXPECT_NE(qHash(a), qHash(b));
  // Back to equal, so that the nested curve value is the one difference.
  b = a;
  b.entranceCurve.x2 = 0.7;
  EXPECT_NE(a, b);
}

// An invalid QColor falls back to white. Hue 0 at full saturation and value is pure red; alpha is
// compared loosely because QColor keeps 16 bits per channel, which turns 0.5 into about 0.500008.
TEST(CaptionStyleTest, ColourWithoutSrgbFormIsOpaqueWhite) {
  EXPECT_EQ(RGBA::fromColor(QColor()), RGBA::white());
  const RGBA c = RGBA::fromColor(QColor::fromHsvF(0, 1, 1, 0.5f));
  EXPECT_DOUBLE_EQ(c.red, 1);
  EXPECT_DOUBLE_EQ(c.green, 0);
  EXPECT_NEAR(c.alpha, 0.5, 1e-4);
}

TEST(CaptionStyleTest, EnumerationsListCasesInOrderAndRoundTripNames) {
  EXPECT_EQ(allEntrances().size(), 5);
  EXPECT_EQ(allExits().size(), 4);
  EXPECT_EQ(allWordEffects().size(), 5);
  EXPECT_EQ(allEasings().size(), 6);
  // The parsers return an optional, so a name they do not know fails the comparison rather than
  // throwing. Matching is case-sensitive, as "SlideUp" shows below.
  for (CaptionEntrance e : allEntrances()) EXPECT_EQ(captionEntranceFrom(toString(e)), e);
  for (CaptionExit e : allExits()) EXPECT_EQ(captionExitFrom(toString(e)), e);
  for (WordEffect e : allWordEffects()) EXPECT_EQ(wordEffectFrom(toString(e)), e);
  for (CaptionEasing e : allEasings()) EXPECT_EQ(captionEasingFrom(toString(e)), e);
  EXPECT_EQ(toString(CaptionEntrance::slideUp), "slideUp");
  EXPECT_EQ(captionEntranceFrom(u"SlideUp"), std::nullopt);
  EXPECT_TRUE(moves(WordEffect::reveal));
  EXPECT_FALSE(moves(WordEffect::highlight));
}

}  // namespace
