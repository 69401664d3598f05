#pragma once

#include <QByteArray>
#include <QObject>

class QLocalServer;

// Answers a local socket with a picture of the window as data: every visible
// widget and every item assistive technology sees inside it (class, object
// name, text, accessible name and role, global rectangle, enabled and checked
// states), one JSON array per connection. It only reads; it never acts.
// Started only when TESSIK_INSPECT names the socket, for driving the real
// window from outside (an X pointer and keyboard) in end-to-end tests.
class WidgetInspector : public QObject {
  Q_OBJECT

public:
  explicit WidgetInspector(const QString& socketName, QObject* parent = nullptr);

  // Starts one when the environment asks for it; none otherwise.
  static WidgetInspector* fromEnvironment(QObject* parent);

  // The whole visible tree as a JSON array.
  static QByteArray snapshot();

private:
  QLocalServer* server_;
};
