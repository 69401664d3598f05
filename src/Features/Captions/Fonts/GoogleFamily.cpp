/*
 * Describes one catalog family as a value that can be hashed, written to JSON and read back, with
 * strict checks on reading so that a damaged record is refused whole.
 */
#include "Features/Captions/Fonts/GoogleFamily.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <cmath>
#include <cstdlib>

namespace {

// A JSON number that is a whole signed 64-bit value.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing. 1.5 fails the
  // first test, infinity the second, and NaN the first because it never equals itself.
  if (std::floor(d) != d || std::abs(d) > 9.0e15) return std::nullopt;
  return qint64(d);
}

}

qint64 GoogleFamily::previewWeight() const {
  if (weights.isEmpty()) return 400;
  qint64 best = weights.first();
  // Strictly nearer is required, so the earlier weight wins a tie: 600 and 800 are both 100 away
  // and give 600, while 400 and 900 give 900.
  for (qint64 w : weights)
    if (std::llabs(w - 700) < std::llabs(best - 700)) best = w;
  return best;
}

QJsonObject toJson(const GoogleFamily& family) {
  QJsonArray weights;
  for (qint64 w : family.weights) weights.append(w);
  return {{QStringLiteral("name"), family.name},
          {QStringLiteral("category"), family.category},
          {QStringLiteral("popularity"), family.popularity},
          {QStringLiteral("weights"), weights}};
}

std::optional<GoogleFamily> googleFamilyFromJson(const QJsonObject& object) {
  const QJsonValue name = object.value(QStringLiteral("name"));
  const QJsonValue category = object.value(QStringLiteral("category"));
  const auto popularity = wholeNumber(object.value(QStringLiteral("popularity")));
  const QJsonValue weights = object.value(QStringLiteral("weights"));
  if (!name.isString() || !category.isString() || !popularity || !weights.isArray()) return std::nullopt;
  GoogleFamily family{name.toString(), category.toString(), *popularity, {}};
  // One unusable weight rejects the family instead of shortening its list.
  for (const QJsonValue& w : weights.toArray()) {
    const auto weight = wholeNumber(w);
    if (!weight) return std::nullopt;
    family.weights.append(*weight);
  }
  return family;
}

size_t qHash(const GoogleFamily& family, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, family.name);
  seed = combine(seed, family.category);
  seed = combine(seed, family.popularity);
  // The count goes in ahead of the weights, so lists of different length differ in the hashed
  // sequence from the start.
  seed = combine(seed, family.weights.size());
  for (qint64 w : family.weights) seed = combine(seed, w);
  return seed;
}
