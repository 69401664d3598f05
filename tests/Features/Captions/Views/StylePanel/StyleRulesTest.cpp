/*
 * Checks the plain rules behind the style panel without any widgets: how values are written as
 * text, which line length goes with a word count, which preset a style belongs to, and what
 * choosing an easing or a word effect changes. Inputs go in as numbers or a CaptionStyle, and the
 * tests compare the returned value or the changed style.
 */
#include "Features/Captions/Views/StylePanel/StyleRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 0.005 is half a percent and becomes 1%, and -0.005 becomes -1%, not 0%.
TEST(StyleRulesTest, PercentRoundsHalvesAwayFromZero) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0.05, "5%"}, {1.2, "120%"}, {0.005, "1%"}, {-0.1, "-10%"}, {0.7, "70%"}, {0, "0%"}, {-0.005, "-1%"}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(StyleRules::percent(value), text);
  }
  EXPECT_EQ(StyleRules::seconds(0.2), "0.20s");
  EXPECT_EQ(StyleRules::oneDecimal(3), "3.0");
}

TEST(StyleRulesTest, LineLengthFollowsWordsPerLine) {
  // Seven characters per word, held between 10 and 42: one word would give 7 and is raised to 10,
  // and seven would give 49 and are cut to 42. Counts of 0 and 11 get the same limits.
  const std::vector<std::pair<int, int>> cases = {{1, 10}, {2, 14}, {3, 21}, {4, 28}, {5, 35},
                                                  {6, 42}, {7, 42}, {10, 42}, {0, 10}, {11, 42}};
  for (const auto& [words, characters] : cases) {
    SCOPED_TRACE(words);
    EXPECT_EQ(StyleRules::charactersForWords(words), characters);
  }
}

TEST(StyleRulesTest, BasePresetPrefersABuiltInStyleOverTheStoredId) {
  const CaptionPreset& standard = CaptionPreset::standard();
  const CaptionPreset mine{"MINE", "Mine", standard.style, true};
  // The style equals both presets and the stored id names the custom one, yet the built-in wins.
  EXPECT_EQ(StyleRules::basePreset(standard.style, QString("MINE"), {mine}), standard.id);
  CaptionStyle edited = standard.style;
  edited.fontSize += 1;
  // The edited style matches no preset, so the stored id decides; without one, as in the next
  // check, there is no base at all.
  EXPECT_EQ(StyleRules::basePreset(edited, standard.id, {mine}), standard.id);
  EXPECT_EQ(StyleRules::basePreset(edited, std::nullopt, {mine}), std::nullopt);
  const CaptionPreset own{"OWN", "Own", edited, true};
  EXPECT_EQ(StyleRules::basePreset(edited, std::nullopt, {own}), QString("OWN"));
}

TEST(StyleRulesTest, EasingChoiceSetsTheCurveItStandsFor) {
  struct Case {
    const char* name;
    CaptionEasing from;
    EasingCurve stored;
    CaptionEasing to;
    EasingCurve curve;
    std::optional<EasingCurve> handles;
  };
  const EasingCurve standard{0.33, 1, 0.68, 1}, odd{0.1, 0.2, 0.3, 0.4};
  // Moving to custom starts from the curve of the easing left behind, not from the stored one; a
  // style already on custom keeps its own. Moving away from custom puts the stored curve back to
  // standard. A spring has no handles to show, while linear reports its own line.
  const std::vector<Case> cases = {
      {"spring to custom", CaptionEasing::spring, standard, CaptionEasing::custom, {0.34, 1.56, 0.64, 1},
       EasingCurve{0.34, 1.56, 0.64, 1}},
      {"custom keeps its curve", CaptionEasing::custom, odd, CaptionEasing::custom, odd, odd},
      {"ease in and out to custom", CaptionEasing::easeInOut, standard, CaptionEasing::custom, {0.65, 0, 0.35, 1},
       EasingCurve{0.65, 0, 0.35, 1}},
      {"custom to linear", CaptionEasing::custom, odd, CaptionEasing::linear, standard, EasingCurve{0, 0, 1, 1}},
      {"to spring", CaptionEasing::linear, odd, CaptionEasing::spring, standard, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionStyle style;
    style.entranceEasing = c.from;
    style.entranceCurve = c.stored;
    style.springBounce = 0.5;
    style.springStiffness = 5;
    StyleRules::chooseEasing(style, c.to);
    EXPECT_EQ(style.entranceEasing, c.to);
    EXPECT_EQ(style.entranceCurve, c.curve);
    // Both spring values go back to 0.2 and 3 whatever easing is chosen, even when it isn't a
    // spring.
    EXPECT_EQ(style.springBounce, 0.2);
    EXPECT_EQ(style.springStiffness, 3);
    EXPECT_EQ(StyleRules::handles(style), c.handles);
  }
}

TEST(StyleRulesTest, SectionsCountAsEditedOnlyByTheirOwnFields) {
  CaptionStyle style;
  EXPECT_FALSE(StyleRules::textEdited(style));
  EXPECT_FALSE(StyleRules::colorsEdited(style));
  EXPECT_FALSE(StyleRules::effectsEdited(style));
  style.spokenColor = RGBA::white();  // alone, not an edit
  EXPECT_FALSE(StyleRules::colorsEdited(style));
  style.upcomingOpacity = 0.1;
  EXPECT_TRUE(StyleRules::colorsEdited(style));
  style.shadowColor.alpha = 0.5;
  EXPECT_TRUE(StyleRules::effectsEdited(style));
  // With the shadow off, this style has no effect left to adjust, although its shadow colour is
  // still changed.
  style.shadow = false;
  EXPECT_FALSE(StyleRules::effectsAvailable(style));
  EXPECT_FALSE(StyleRules::animationAvailable(style));  // standard: no entrance, exit, or moving words
  // Choosing an effect also sets its duration and amount, and moving words alone are enough to
  // make the animation section available.
  StyleRules::chooseWords(style, WordEffect::bounce);
  EXPECT_EQ(style.wordDuration, 0.34);
  EXPECT_EQ(style.wordAmount, 0.16);
  EXPECT_TRUE(StyleRules::animationAvailable(style));
}

}
