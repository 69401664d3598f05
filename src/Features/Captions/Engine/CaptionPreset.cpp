/*
 * Builds the fixed list of built-in presets and converts presets to and from JSON. Each entry
 * starts as a default style, and a lambda passed to make sets the fields it cares about; enter and
 * wordEffect wrap the animation choices so that the motion values are reset along with them. The
 * list is made on the first call of builtIn and shared from then on. Its order matters, because
 * standard picks its entry by index.
 */
#include "Features/Captions/Engine/CaptionPreset.h"

#include "Core/JsonFields.h"

namespace {

// Takes components from 0 to 255 and stores them as fractions, with the fourth component fixed at
// 1: rgb(255, 106, 31) becomes about 1, 0.416, 0.122, 1. Dividing by 255.0 keeps the fraction that
// integer division would drop.
RGBA rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// Fields the lambda leaves alone keep the CaptionStyle defaults, so a change to those defaults
// also changes the built-in presets. The lambda runs here, before make returns.
CaptionPreset make(const char* id, const char* name, auto change) {
  CaptionPreset preset{QString::fromUtf8(id), QString::fromUtf8(name), CaptionStyle(), false};
  change(preset.style);
  return preset;
}

// Entrance with its default motion and the exit it implies.
void enter(CaptionStyle& s, CaptionEntrance entrance) {
  // resetMotion comes last, after both the entrance and the exit are in place; motion values set
  // by hand would have to follow this call.
  s.setEntrance(entrance);
  s.exit = impliedExit(entrance);
  s.resetMotion();
}

// Called after enter where a preset uses both, so the final reset happens with entrance, exit and
// word effect all chosen.
void wordEffect(CaptionStyle& s, WordEffect effect) {
  s.words = effect;
  s.resetMotion();
}

QList<CaptionPreset> makeBuiltIn() {
  // The lambdas capture this by reference, which holds because make calls each one before the list
  // is returned.
  const RGBA white = RGBA::white();
  return {
      make("clean", "Clean",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("Montserrat-SemiBold");
             s.fontSize = 58;
             s.maxWordsPerLine = 5;
             s.maxCharactersPerLine = 30;
             s.highlightColor = white;
             s.outlineWidth = 2.5;
             s.shadowStrength = 0.45;
             enter(s, CaptionEntrance::fade);
             wordEffect(s, WordEffect::none);
             s.position = 0.74;
           }),
      make("bold-highlight", "Bold Highlight",
           [&](CaptionStyle& s) {
             s.fontSize = 72;
             s.textCase = TextCase::upper;
             s.maxWordsPerLine = 3;
             s.maxCharactersPerLine = 18;
             s.highlightColor = rgb(255, 106, 31);
             s.highlightBox = true;
             s.outlineWidth = 5;
             s.shadowStrength = 0.4;
             enter(s, CaptionEntrance::pop);
             s.position = 0.7;
           }),
      make("pill-box", "Pill Box",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("Montserrat-Bold");
             s.fontSize = 54;
             s.maxWordsPerLine = 5;
             s.highlightColor = rgb(125, 211, 252);
             // Outline and shadow are both off, leaving the pill to set the words off from the
             // picture.
             s.outlineWidth = 0;
             s.shadow = false;
             s.shadowStrength = 0;
             s.pill = true;
             s.pillColor = rgb(17, 17, 17);
             s.pillOpacity = 0.78;
             s.pillRadius = 18;
             s.position = 0.76;
           }),
      make("karaoke-pop", "Karaoke Pop",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("Nunito-Black");
             s.fontSize = 74;
             s.textCase = TextCase::upper;
             s.maxWordsPerLine = 3;
             s.maxCharactersPerLine = 16;
             s.highlightColor = rgb(255, 225, 77);
             s.outlineWidth = 6;
             s.outlineColor = rgb(26, 26, 26);
             s.shadowStrength = 0.35;
             wordEffect(s, WordEffect::pop);
             s.position = 0.66;
           }),
      make("heavy-outline", "Heavy Outline",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("Anton-Regular");
             s.fontSize = 88;
             s.textCase = TextCase::upper;
             s.maxWordsPerLine = 3;
             s.maxCharactersPerLine = 16;
             s.highlightColor = rgb(74, 222, 128);
             s.outlineWidth = 10;
             s.shadow = false;
             s.shadowStrength = 0;
             wordEffect(s, WordEffect::bounce);
             s.position = 0.68;
           }),
      make("soft-shadow", "Soft Shadow",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("NunitoSans-Medium");
             s.fontSize = 58;
             s.maxWordsPerLine = 6;
             s.maxCharactersPerLine = 32;
             s.highlightColor = white;
             s.outlineWidth = 0;
             s.shadowStrength = 0.9;
             enter(s, CaptionEntrance::fade);
             wordEffect(s, WordEffect::none);
             s.position = 0.78;
           }),
      make("lower-third", "Editorial Lower-Third",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("Merriweather-Bold");
             s.fontSize = 50;
             s.textCase = TextCase::sentence;
             s.maxWordsPerLine = 7;
             s.maxCharactersPerLine = 38;
             // The same colour as the highlight below, so highlighting a word brings no change of
             // colour.
             s.textColor = rgb(245, 241, 232);
             s.highlightColor = rgb(245, 241, 232);
             s.outlineWidth = 0;
             s.shadow = false;
             s.shadowStrength = 0;
             s.pill = true;
             s.pillColor = rgb(20, 17, 15);
             s.pillOpacity = 0.62;
             s.pillRadius = 4;
             enter(s, CaptionEntrance::slideUp);
             wordEffect(s, WordEffect::none);
             s.position = 0.84;
           }),
      make("mono", "High-Contrast Mono",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("DejaVuSansMono-Bold");
             s.fontSize = 54;
             s.textCase = TextCase::upper;
             s.maxCharactersPerLine = 22;
             s.highlightColor = rgb(255, 214, 10);
             s.outlineWidth = 0;
             s.shadow = false;
             s.shadowStrength = 0;
             s.pill = true;
             s.pillOpacity = 1;
             s.pillRadius = 0;
             s.position = 0.76;
           }),
      make("one-word", "One Word",
           [&](CaptionStyle& s) {
             s.fontSize = 104;
             s.textCase = TextCase::upper;
             // One word per line and one line leave room for a single word at a time.
             s.maxWordsPerLine = 1;
             s.maxCharactersPerLine = 14;
             s.maxLines = 1;
             s.highlightColor = white;
             s.outlineWidth = 6;
             enter(s, CaptionEntrance::pop);
             s.position = 0.62;
           }),
      make("headline", "Headline",
           [&](CaptionStyle& s) {
             s.fontName = QStringLiteral("BebasNeue-Regular");
             s.fontSize = 96;
             s.textCase = TextCase::upper;
             s.maxCharactersPerLine = 22;
             s.highlightColor = rgb(255, 225, 77);
             s.outlineWidth = 0;
             s.shadowStrength = 0.85;
             wordEffect(s, WordEffect::reveal);
             s.position = 0.7;
           }),
  };
}

}  // namespace

const QList<CaptionPreset>& CaptionPreset::builtIn() {
  // A function-local static is initialised once, even when several threads make the first call,
  // and the returned reference stays good until static objects are destroyed at exit.
  static const QList<CaptionPreset> presets = makeBuiltIn();
  return presets;
}

// Index 1 must stay "bold-highlight": a preset inserted before it or a reordered list would
// silently change the standard style.
const CaptionPreset& CaptionPreset::standard() { return builtIn()[1]; }

QJsonObject toJson(const CaptionPreset& preset) {
  return {{QStringLiteral("id"), preset.id},
          {QStringLiteral("name"), preset.name},
          {QStringLiteral("style"), toJson(preset.style)},
          {QStringLiteral("custom"), preset.custom}};
}

CaptionPreset captionPresetFromJson(const QJsonObject& o) {
  // Braces evaluate left to right, so with several bad fields the error concerns the first in the
  // order id, name, style, custom.
  return {JsonFields::string(o, u"id"), JsonFields::string(o, u"name"),
          captionStyleFromJson(JsonFields::object(o, u"style")), JsonFields::boolean(o, u"custom")};
}
