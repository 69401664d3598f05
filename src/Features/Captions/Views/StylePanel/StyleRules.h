#pragma once

#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionStyle.h"

#include <QString>

#include <optional>

// The style panel's rules as plain functions of a style.
namespace StyleRules {

// 0.05 reads "5%", 1.2 "120%", 0.005 "1%", -0.1 "-10%".
QString percent(double value);
// "%.2fs", "%.1f".
QString seconds(double value);
QString oneDecimal(double value);

// The line length that goes with n words per line: 7 n within 10...42.
int charactersForWords(int words);

// The preset the style counts as based on: the first preset (built-in, then the
// user's) whose style equals it, else the draft's stored preset id.
std::optional<QString> basePreset(const CaptionStyle& style, const std::optional<QString>& stored,
                                  const QList<CaptionPreset>& custom);

bool textEdited(const CaptionStyle& style);
void resetText(CaptionStyle& style);
bool colorsEdited(const CaptionStyle& style);
void resetWordColors(CaptionStyle& style);
bool effectsEdited(const CaptionStyle& style);
bool effectsAvailable(const CaptionStyle& style);
void resetEffects(CaptionStyle& style);
bool animationAvailable(const CaptionStyle& style);

// The Bezier curve an easing stands for; none for spring and custom.
std::optional<EasingCurve> namedCurve(CaptionEasing easing);
// The curve editor's handles: the named curve, the stored one for custom, none for spring.
std::optional<EasingCurve> handles(const CaptionStyle& style);
// The "Change Easing" edit.
void chooseEasing(CaptionStyle& style, CaptionEasing easing);
// The "Words" chooser: the effect with its standard duration and amount.
void chooseWords(CaptionStyle& style, WordEffect effect);

}
