#pragma once

#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

// Follows the desktop's animation setting (org.gnome.desktop.interface
// enable-animations, read from the settings portal over D-Bus) into the kit's
// reduce-motion flag. Where the desktop has no such setting, animations stay on.
class DesktopMotion : public QObject {
  Q_OBJECT

public:
  explicit DesktopMotion(QObject* parent = nullptr);

  // The portal's answer unwrapped (it may come nested in D-Bus variants); none
  // when it is not a Boolean.
  static std::optional<bool> animationsEnabled(const QVariant& value);

private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);
  void settingRead(const QDBusMessage& reply);
};
