/*
 * Registers the bundled typeface and builds fonts from it, falling back to the system font. Face
 * keeps the outcome of the single attempt, even a failed one, along with the fonts made so far.
 * warmUp can start reading the font configuration early on another thread, and base waits for that
 * before it adds the font.
 */
#include "Core/Allo.h"

#include "Core/Bundle.h"

#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <future>
#include <map>
#include <system_error>

namespace {

// family is empty both before the attempt and after a failed one; decided tells the two apart.
struct Face {
  bool decided = false;
  std::optional<QString> family;
  std::map<Allo::Key, QFont> cache;
};

Face& face() {
  static Face instance;
  return instance;
}

// The configuration read ahead by warmUp(); its end is waited for at exit too.
std::future<void>& warming() {
  static std::future<void> reading;
  return reading;
}

std::optional<QString> loadFamily() {
  const auto file = Bundle::module().url(QStringLiteral("Allo"), QStringLiteral("ttf"), QStringLiteral("Fonts"));
  if (!file) return std::nullopt;
  const int id = QFontDatabase::addApplicationFont(*file);
  if (id < 0) return std::nullopt;
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return std::nullopt;
  return families.first();
}

// Steps down rather than to the nearest weight: 599 is still Medium.
QFont::Weight steppedWeight(double weight) {
  if (weight >= 600) return QFont::DemiBold;
  if (weight >= 500) return QFont::Medium;
  return QFont::Normal;
}

// QFont needs a whole pixel size above zero: 12.5 becomes 13, and 0.3 becomes 1.
void setSize(QFont& font, double size) { font.setPixelSize(std::max(1, static_cast<int>(std::lround(size)))); }

}

namespace Allo {

void warmUp() {
  // The future stays valid until base collects it, so repeated calls before then start only one
  // reading.
  if (warming().valid()) return;
  try {
    warming() = std::async(std::launch::async, [] { FcInit(); });
  } catch (const std::system_error&) {
    // Without a thread to spare, base() reads the configuration itself.
  }
}

const std::optional<QString>& base() {
  Face& f = face();
  if (!f.decided) {
    // Qt reads the configuration itself once the font is added; the reading
    // ahead is waited for, not repeated beside it.
    if (warming().valid()) warming().get();
    f.family = loadFamily();
    f.decided = true;
  }
  return f.family;
}

const QFont* ctFont(double size, double weight, bool tabular) {
  Face& f = face();
  const Key key{size, weight, tabular};
  if (auto hit = f.cache.find(key); hit != f.cache.end()) return &hit->second;
  const auto& family = base();
  if (!family) return nullptr;
  QFont font(*family);
  setSize(font, size);
  // QFont accepts weights from 1 to 1000 only.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(std::lround(weight)), 1, 1000)));
  font.setKerning(true);
  // A map keeps its nodes in place, so the pointer holds while other fonts are added;
  // resetForTesting ends it.
  return &f.cache.emplace(key, font).first->second;
}

QFont systemFont(double size, double weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  setSize(font, size);
  font.setWeight(steppedWeight(weight));
  return font;
}

QFont font(double size, double weight, bool tabular) {
  if (const QFont* f = ctFont(size, weight, tabular)) return *f;
  return systemFont(size, weight);
}

QFont font(TypeStyle style) {
  const TypeMetrics m = metrics(style);
  return font(m.size, m.weight);
}

void resetForTesting() { face() = Face{}; }

}
