#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One family of the Google Fonts catalog.
struct GoogleFamily {
  QString name;  // as the service spells it ("Bebas Neue"); the identity in lists
  QString category;
  qint64 popularity = 99999;  // rank, lower is more popular
  QList<qint64> weights;      // upright weights, ascending
  bool operator==(const GoogleFamily&) const = default;

  // The weight nearest 700, the first (lighter) on a tie; 400 without weights.
  qint64 previewWeight() const;
};

QJsonObject toJson(const GoogleFamily& family);
// Needs all four keys with values of the right type; anything else gives none.
std::optional<GoogleFamily> googleFamilyFromJson(const QJsonObject& object);

size_t qHash(const GoogleFamily& family, size_t seed = 0);
