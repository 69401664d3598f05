#pragma once

#include "Core/Theme.h"

#include <QFont>
#include <QString>

#include <optional>

// The UI typeface, read from Fonts/Allo.ttf of the resource folder once per
// process. Qt 6.4 reaches the variable font's weights through its named
// instances only; optical size and roundness keep the face's defaults, and
// tabular figures are laid out by AlloText, not by the font.
namespace Allo {

struct Key {
  double size;
  double weight;
  bool tabular;

  auto operator<=>(const Key&) const = default;
};

// Starts reading the system's font configuration on a thread of its own; it
// may run before the application object exists. base() waits for it, so the
// start does not wait twice as long for the same reading.
void warmUp();

// The family registered from the font file, or none when it is missing or unreadable.
const std::optional<QString>& base();

// The cached instance for (size, weight, tabular); null when the face is missing.
// Sizes are points of the interface, set as pixels.
const QFont* ctFont(double size, double weight, bool tabular = false);

// ctFont, else the system font of that size at regular, medium or semibold.
QFont font(double size, double weight, bool tabular = false);
QFont font(TypeStyle style);

QFont systemFont(double size, double weight);

// Forgets the face and the instances so the next use reads the resource folder again.
void resetForTesting();

}
