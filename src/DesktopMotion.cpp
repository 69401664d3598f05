/*
 * Mirrors the desktop's animation setting, inverted, into the reduce-motion flag. The constructor
 * subscribes to changes and then asks for the current value; both answers pass through
 * animationsEnabled, and one that isn't a Boolean leaves the flag as it was.
 */
#include "DesktopMotion.h"

#include "Core/Motion.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");

}

std::optional<bool> DesktopMotion::animationsEnabled(const QVariant& value) {
  QVariant v = value;
  // Each pass peels one layer, either a decoded QDBusVariant or a raw QDBusArgument. Four passes
  // bound the loop, and a value still wrapped after them fails the Boolean check below.
  for (int depth = 0; depth < 4; ++depth) {
    if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
      v = v.value<QDBusVariant>().variant();
      continue;
    }
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
      const QDBusArgument argument = v.value<QDBusArgument>();
      if (argument.currentType() != QDBusArgument::VariantType) return std::nullopt;
      QDBusVariant inner;
      argument >> inner;
      v = inner.variant();
      continue;
    }
    break;
  }
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

DesktopMotion::DesktopMotion(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribed before the read, so a change made while the read is under way is still reported.
  bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
              SLOT(settingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
  read << group << key;
  // Asked without waiting: the window does not hold its first frame for the portal.
  bus.callWithCallback(read, this, SLOT(settingRead(QDBusMessage)));
}

void DesktopMotion::settingChanged(const QString& changedGroup, const QString& changedKey, const QDBusVariant& value) {
  // The signal covers the portal's other settings too.
  if (changedGroup != group || changedKey != key) return;
  if (const auto on = animationsEnabled(value.variant())) Motion::setReducesMotion(!*on);
}

void DesktopMotion::settingRead(const QDBusMessage& reply) {
  // An error reply, as when no portal answers, leaves the flag untouched.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  if (const auto on = animationsEnabled(reply.arguments().constFirst())) Motion::setReducesMotion(!*on);
}
