/*
 * Formats numbers for the panel's controls, tells whether groups of style fields differ from their
 * standard values, and rewrites the fields that belong together when an easing or a word effect is
 * chosen. Nothing is kept between calls: the functions read their arguments and the built-in
 * presets, or edit the style passed in. A reset must restore at least the fields its matching
 * edited check tests, or the section would still count as edited afterwards.
 */
#include "Features/Captions/Views/StylePanel/StyleRules.h"

#include <algorithm>
#include <cmath>

namespace StyleRules {

QString percent(double value) {
  const double whole = std::round(value * 100);
  // NaN, infinity and sizes past 9e15 read 0%, which keeps the cast to long long within range.
  if (!std::isfinite(whole) || std::fabs(whole) > 9e15) return QStringLiteral("0%");
  return QString::number(static_cast<long long>(whole)) + QLatin1Char('%');
}

QString seconds(double value) { return QString::asprintf("%.2fs", value); }

QString oneDecimal(double value) { return QString::asprintf("%.1f", value); }

// One word gives 7, raised to 10; five give 35; seven give 49, cut to 42.
int charactersForWords(int words) { return std::clamp(7 * words, 10, 42); }

std::optional<QString> basePreset(const CaptionStyle& style, const std::optional<QString>& stored,
                                  const QList<CaptionPreset>& custom) {
  for (const QList<CaptionPreset>* list : {&CaptionPreset::builtIn(), &custom})
    for (const CaptionPreset& preset : *list)
      if (preset.style == style) return preset.id;
  return stored;
}

bool textEdited(const CaptionStyle& s) { return s.letterSpacing != 0 || s.lineSpacing != 1; }

void resetText(CaptionStyle& s) {
  s.letterSpacing = 0;
  s.lineSpacing = 1;
}

bool colorsEdited(const CaptionStyle& s) { return s.colorsSpokenWords || s.upcomingOpacity != 1; }

void resetWordColors(CaptionStyle& s) {
  const CaptionStyle standard;
  s.colorsSpokenWords = false;
  // colorsEdited ignores this colour, so changing it alone does not count as an edit.
  s.spokenColor = standard.spokenColor;
  s.upcomingOpacity = 1;
}

bool effectsEdited(const CaptionStyle& s) {
  return s.shadowColor != RGBA::black() || s.shadowBlur != 1 || s.shadowDistance != 1 || s.pillPadding != 1;
}

bool effectsAvailable(const CaptionStyle& s) { return s.shadow || s.pill; }

void resetEffects(CaptionStyle& s) {
  s.shadowColor = RGBA::black();
  s.shadowBlur = 1;
  s.shadowDistance = 1;
  s.pillPadding = 1;
}

bool animationAvailable(const CaptionStyle& s) {
  return s.entrance != CaptionEntrance::none || s.exit != CaptionExit::none || moves(s.words);
}

std::optional<EasingCurve> namedCurve(CaptionEasing easing) {
  switch (easing) {
    case CaptionEasing::linear: return EasingCurve{0, 0, 1, 1};
    case CaptionEasing::easeOut: return EasingCurve{0.33, 1, 0.68, 1};
    case CaptionEasing::easeInOut: return EasingCurve{0.65, 0, 0.35, 1};
    case CaptionEasing::overshoot: return EasingCurve{0.34, 1.56, 0.64, 1};
    case CaptionEasing::spring:
    case CaptionEasing::custom: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<EasingCurve> handles(const CaptionStyle& s) {
  if (s.entranceEasing == CaptionEasing::spring) return std::nullopt;
  if (s.entranceEasing == CaptionEasing::custom) return s.entranceCurve;
  return namedCurve(s.entranceEasing);
}

void chooseEasing(CaptionStyle& s, CaptionEasing easing) {
  if (easing == CaptionEasing::custom) {
    // A spring has no curve to start from, so Custom begins at overshoot. Custom chosen again
    // finds no named curve and keeps the stored one.
    if (s.entranceEasing == CaptionEasing::spring) s.entranceCurve = *namedCurve(CaptionEasing::overshoot);
    else if (const std::optional<EasingCurve> named = namedCurve(s.entranceEasing)) s.entranceCurve = *named;
  } else {
    s.entranceCurve = EasingCurve{};
  }
  s.springBounce = 0.2;
  s.springStiffness = 3;
  s.entranceEasing = easing;
}

void chooseWords(CaptionStyle& s, WordEffect effect) {
  // resetMotion runs on a copy, so the entrance and exit settings in s stay as they are.
  CaptionStyle standard = s;
  standard.words = effect;
  standard.resetMotion();
  s.words = effect;
  s.wordDuration = standard.wordDuration;
  s.wordAmount = standard.wordAmount;
}

}
