/*
 * Reads typed fields out of JSON objects and throws when a stored value does not fit. The optional
 * readers look a key up through present(), treat undefined and null alike, and check the type
 * before converting; the plain readers wrap them with required(), so both report a wrong type in
 * the same words. Failed reads end in fail(), while finite() guards the writing side with an
 * exception of its own.
 */
#include "Core/JsonFields.h"

#include <cmath>
#include <limits>

namespace JsonFields {

// Does not return, and callers rely on that: they use the value straight after their check.
void fail(QStringView key, QStringView what) {
  throw JsonReadError(QStringLiteral("The stored value “%1” %2.").arg(key, what));
}

namespace {
QJsonValue present(const QJsonObject& object, QStringView key) {
  const auto it = object.constFind(key);
  return it == object.constEnd() ? QJsonValue(QJsonValue::Undefined) : it.value();
}
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }
}  // namespace

std::optional<double> optionalNumber(const QJsonObject& object, QStringView key) {
  const QJsonValue v = present(object, key);
  if (absent(v)) return std::nullopt;
  if (!v.isDouble()) fail(key, u"is not a number");
  return v.toDouble();
}

std::optional<int> optionalInteger(const QJsonObject& object, QStringView key) {
  const auto value = optionalNumber(object, key);
  if (!value) return std::nullopt;
  const double d = *value;
  // JSON numbers arrive as doubles, so 3.0 reads as 3 while 3.5 fails. The range is checked before
  // the cast, because converting a double outside int's range is undefined; 2147483648 is refused
  // here.
  if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
    fail(key, u"is not a whole number");
  return static_cast<int>(d);
}

std::optional<bool> optionalBool(const QJsonObject& object, QStringView key) {
  const QJsonValue v = present(object, key);
  if (absent(v)) return std::nullopt;
  if (!v.isBool()) fail(key, u"is not true or false");
  return v.toBool();
}

std::optional<QString> optionalString(const QJsonObject& object, QStringView key) {
  const QJsonValue v = present(object, key);
  if (absent(v)) return std::nullopt;
  if (!v.isString()) fail(key, u"is not text");
  return v.toString();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& object, QStringView key) {
  const QJsonValue v = present(object, key);
  if (absent(v)) return std::nullopt;
  if (!v.isObject()) fail(key, u"is not an object");
  return v.toObject();
}

std::optional<QJsonArray> optionalArray(const QJsonObject& object, QStringView key) {
  const QJsonValue v = present(object, key);
  if (absent(v)) return std::nullopt;
  if (!v.isArray()) fail(key, u"is not a list");
  return v.toArray();
}

// A stored null counts as missing here, since the optional reader has already turned it into no
// value.
template <class T>
static T required(std::optional<T> value, QStringView key) {
  if (!value) fail(key, u"is missing");
  return std::move(*value);
}

double number(const QJsonObject& o, QStringView key) { return required(optionalNumber(o, key), key); }
int integer(const QJsonObject& o, QStringView key) { return required(optionalInteger(o, key), key); }
bool boolean(const QJsonObject& o, QStringView key) { return required(optionalBool(o, key), key); }
QString string(const QJsonObject& o, QStringView key) { return required(optionalString(o, key), key); }
QJsonObject object(const QJsonObject& o, QStringView key) { return required(optionalObject(o, key), key); }
QJsonArray array(const QJsonObject& o, QStringView key) { return required(optionalArray(o, key), key); }

QUuid uuid(const QJsonObject& o, QStringView key) {
  const QString text = string(o, key);
  const QUuid id = QUuid::fromString(text);
  // fromString() gives a null id for unreadable text as well as for the nil identifier, so the
  // text itself decides which it was. The length of 36 also refuses the braced form, which has 38
  // characters.
  const bool nil = text == u"00000000-0000-0000-0000-000000000000";
  if (text.size() != 36 || (id.isNull() && !nil)) fail(key, u"is not an identifier");
  return id;
}

// Stricter than optionalObject(): null and undefined fail too. The second argument just names the
// value in the message.
QJsonObject asObject(const QJsonValue& value, QStringView what) {
  if (!value.isObject()) fail(what, u"is not an object");
  return value.toObject();
}

QJsonValue finite(double value, QStringView key) {
  if (!std::isfinite(value))
    throw JsonWriteError(QStringLiteral("The value “%1” cannot be stored.").arg(key));
  return value;
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace JsonFields
