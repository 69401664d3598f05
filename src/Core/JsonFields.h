#pragma once

#include "Core/Errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// A stored record that cannot be read: wrong JSON type, unknown enumeration
// name, missing required key. The whole record is refused.
class JsonReadError : public TessikError {
public:
  using TessikError::TessikError;
};

// A record that JSON cannot express (NaN or infinity): nothing is written.
class JsonWriteError : public TessikError {
public:
  using TessikError::TessikError;
};

namespace JsonFields {

[[noreturn]] void fail(QStringView key, QStringView what);

// Optional readers: a missing key or null gives no value; any other type fails.
std::optional<double> optionalNumber(const QJsonObject& object, QStringView key);
std::optional<int> optionalInteger(const QJsonObject& object, QStringView key);
std::optional<bool> optionalBool(const QJsonObject& object, QStringView key);
std::optional<QString> optionalString(const QJsonObject& object, QStringView key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, QStringView key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, QStringView key);

double number(const QJsonObject& object, QStringView key);
int integer(const QJsonObject& object, QStringView key);
bool boolean(const QJsonObject& object, QStringView key);
QString string(const QJsonObject& object, QStringView key);
QJsonObject object(const QJsonObject& object, QStringView key);
QJsonArray array(const QJsonObject& object, QStringView key);
QUuid uuid(const QJsonObject& object, QStringView key);
QJsonObject asObject(const QJsonValue& value, QStringView what);

// Fails on NaN and infinity, which QJsonValue would silently write as null.
QJsonValue finite(double value, QStringView key);

// Upper-case hyphenated form, as the stored files have it.
QString uuidText(const QUuid& id);

// An enumeration value read by name; an unknown name fails the whole record.
template <class E, class From>
std::optional<E> optionalEnum(const QJsonObject& object, QStringView key, From from) {
  const auto text = optionalString(object, key);
  if (!text) return std::nullopt;
  const std::optional<E> value = from(*text);
  if (!value) fail(key, u"holds an unknown name");
  return value;
}

}  // namespace JsonFields

// Case names of a small enumeration, in declaration order.
template <class E, std::size_t N>
struct EnumNames {
  std::array<QStringView, N> names;

  QString name(E value) const { return names[static_cast<std::size_t>(value)].toString(); }
  std::optional<E> from(QStringView text) const {
    for (std::size_t i = 0; i < N; ++i)
      if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
  }
};
