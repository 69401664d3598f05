#pragma once

#include "Features/Captions/Engine/CaptionEasing.h"
#include "Features/Captions/Engine/TextCase.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// An sRGB colour, components 0..1.
struct RGBA {
  double red = 1;
  double green = 1;
  double blue = 1;
  double alpha = 1;

  static constexpr RGBA white() { return {1, 1, 1, 1}; }
  static constexpr RGBA black() { return {0, 0, 0, 1}; }
  // A colour that has no sRGB form becomes opaque white.
  static RGBA fromColor(const QColor& color);
  QColor toColor() const;

  bool operator==(const RGBA&) const = default;
};

QJsonObject toJson(const RGBA& color);
RGBA rgbaFromJson(const QJsonObject& object);

enum class CaptionEntrance { none, fade, slideUp, pop, drop };
enum class CaptionExit { none, fade, slideDown, shrink };
enum class WordEffect { none, highlight, pop, bounce, reveal };

QString toString(CaptionEntrance value);
QString toString(CaptionExit value);
QString toString(WordEffect value);
std::optional<CaptionEntrance> captionEntranceFrom(QStringView name);
std::optional<CaptionExit> captionExitFrom(QStringView name);
std::optional<WordEffect> wordEffectFrom(QStringView name);

// Every case in declaration order, for menus.
QList<TextCase> allTextCases();
QList<CaptionEntrance> allEntrances();
QList<CaptionExit> allExits();
QList<CaptionEasing> allEasings();
QList<WordEffect> allWordEffects();

// `fade` for fade and slideUp, `none` otherwise.
CaptionExit impliedExit(CaptionEntrance entrance);
// The effects that move or scale the spoken word.
bool moves(WordEffect effect);

// How the captions of a document look and move. Sizes are pixels of a frame
// whose shorter side is 1080. No field is range-checked here; a style read from
// a file is brought within the safe ranges of `limited`.
struct CaptionStyle {
  QString fontName = QStringLiteral("Montserrat-Black");
  double fontSize = 64;
  TextCase textCase = TextCase::original;
  double letterSpacing = 0;
  double lineSpacing = 1;
  int maxWordsPerLine = 4;
  int maxCharactersPerLine = 28;
  int maxLines = 2;
  RGBA textColor = RGBA::white();
  RGBA highlightColor = {1, 212.0 / 255, 59.0 / 255, 1};
  bool highlightBox = false;
  bool colorsSpokenWords = false;
  RGBA spokenColor = {1, 212.0 / 255, 59.0 / 255, 1};
  double upcomingOpacity = 1;
  double outlineWidth = 4;
  RGBA outlineColor = RGBA::black();
  bool shadow = true;
  double shadowStrength = 0.5;
  RGBA shadowColor = RGBA::black();
  double shadowBlur = 1;
  double shadowDistance = 1;
  bool pill = false;
  RGBA pillColor = RGBA::black();
  double pillOpacity = 0.7;
  double pillRadius = 14;
  double pillPadding = 1;
  CaptionEntrance entrance = CaptionEntrance::none;
  double entranceDuration = 0.2;
  CaptionEasing entranceEasing = CaptionEasing::easeOut;
  double entranceAmount = 0;
  EasingCurve entranceCurve;
  double springBounce = 0.2;
  double springStiffness = 3;
  CaptionExit exit = CaptionExit::none;
  double exitDuration = 0.18;
  WordEffect words = WordEffect::highlight;
  double wordDuration = 0.25;
  double wordAmount = 0;
  double position = 0.72;
  double horizontal = 0.5;

  // Sets the entrance with its motion defaults, curve and spring; exit and word fields stay.
  void setEntrance(CaptionEntrance value);
  // Keeps entrance, exit and word effect; every motion number back to its default.
  void resetMotion();
  bool hasCustomMotion() const;
  // Word-level colouring or motion: the drawing changes with each spoken word.
  bool changesWithEachWord() const {
    return words != WordEffect::none || colorsSpokenWords || upcomingOpacity < 1;
  }
  // The eased entrance progress for a linear progress.
  double entranceEase(double progress) const noexcept;

  bool operator==(const CaptionStyle&) const = default;
};

size_t qHash(const CaptionStyle& style, size_t seed = 0) noexcept;

// The style with every number within a range that keeps layout and painting
// in bounds at any frame size: each range holds its control's range and more,
//   fontSize 1..1000, letterSpacing -1..2 em, lineSpacing 0..4,
//   maxWordsPerLine 1..100, maxCharactersPerLine 1..1000, maxLines 1..2,
//   colour components, upcomingOpacity, shadowStrength, pillOpacity,
//   position and horizontal 0..1, outlineWidth 0..100, pillRadius 0..1000,
//   shadowBlur, shadowDistance and pillPadding 0..10,
//   entranceDuration, exitDuration and wordDuration 0.01..10 s,
//   entranceAmount 0..4, wordAmount 0..2, springBounce 0..1,
//   springStiffness 0.5..20, curve x1, x2 0..1 and y1, y2 -1..2.
// A number outside its range takes the nearer end; NaN takes the default.
CaptionStyle limited(CaptionStyle style);

// All forty keys; throws JsonWriteError when a number is NaN or infinite.
QJsonObject toJson(const CaptionStyle& style);
// Missing keys take their defaults; throws JsonReadError on a wrong type or
// unknown name. The numbers are `limited`.
CaptionStyle captionStyleFromJson(const QJsonObject& object);

// One tile of the animation grid: an entrance and a word effect with their default motions.
struct AnimationPreset {
  QString id;
  QString name;
  CaptionEntrance entrance = CaptionEntrance::none;
  WordEffect words = WordEffect::none;

  static const QList<AnimationPreset>& all();
  void apply(CaptionStyle& style) const;

  bool operator==(const AnimationPreset&) const = default;
};
