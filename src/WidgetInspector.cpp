/*
 * Walks the visible widgets from the top-level windows down and flattens them into one JSON array,
 * in which an entry points to its parent by id. A connection to the local socket triggers the
 * walk; the reply is written and the connection closed without reading anything from the client.
 * Widgets are described from their own Qt properties with accessibility data added, while items
 * that are not widgets come from the accessibility tree alone.
 */
#include "WidgetInspector.h"

#include "Components/TextView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// The address is unique among live objects, so ids cannot clash within one snapshot; a later
// snapshot may reuse the id of a destroyed widget.
QString id(const void* pointer) { return QString::number(reinterpret_cast<quintptr>(pointer), 16); }

void putRect(QJsonObject& o, const QRect& r) {
  o["x"] = r.x();
  o["y"] = r.y();
  o["w"] = r.width();
  o["h"] = r.height();
}

QString widgetText(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
  if (const auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
  if (const auto* t = qobject_cast<const TextView*>(w)) return t->text();
  return {};
}

QString roleName(QAccessible::Role role) {
  // A value without an enumerator makes valueToKey return null, which fromLatin1 turns into an
  // empty string.
  return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

void putAccessible(QJsonObject& o, QAccessibleInterface* a) {
  if (!a || !a->isValid()) return;
  o["role"] = roleName(a->role());
  o["accessible"] = a->text(QAccessible::Name);
  const QString value = a->text(QAccessible::Value);
  if (!value.isEmpty()) o["value"] = value;
  const QAccessible::State state = a->state();
  // The key is left out for items that cannot be checked, so its absence differs from false.
  if (state.checkable) o["checked"] = bool(state.checked);
  if (state.selected) o["selected"] = true;
}

// Items inside a widget that are not widgets themselves: cue rows, menu
// entries, list items.
void addItems(QJsonArray& out, QAccessibleInterface* parent, const QString& parentId, int depth) {
  // The widget's own items come in at depth 0, so at most seven levels are listed.
  if (!parent || depth > 6) return;
  const int n = parent->childCount();
  for (int i = 0; i < n; ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (!child || !child->isValid()) continue;
    // addWidget reaches child widgets through the QObject tree; taking them here as well would
    // list them twice.
    if (child->object() && child->object()->isWidgetType()) continue;
    if (child->state().invisible) continue;
    QJsonObject o;
    // The index counts skipped children too: under widget 5f, the item at index 1 is 5f.1 and its
    // child at index 2 is 5f.1.2.
    const QString childId = parentId + "." + QString::number(i);
    o["id"] = childId;
    o["parent"] = parentId;
    o["class"] = child->object() ? QString::fromLatin1(child->object()->metaObject()->className()) : QString();
    o["name"] = child->object() ? child->object()->objectName() : QString();
    o["enabled"] = !child->state().disabled;
    putRect(o, child->rect());
    putAccessible(o, child);
    out.append(o);
    addItems(out, child, childId, depth + 1);
  }
}

void addWidget(QJsonArray& out, QWidget* w, const QString& parentId) {
  if (!w->isVisible()) return;
  QJsonObject o;
  const QString self = id(w);
  o["id"] = self;
  o["parent"] = parentId;
  o["class"] = QString::fromLatin1(w->metaObject()->className());
  o["name"] = w->objectName();
  o["text"] = widgetText(w);
  o["enabled"] = w->isEnabled();
  if (w->hasFocus()) o["focus"] = true;
  if (w->isWindow()) o["title"] = w->windowTitle();
  // Global coordinates match the screen rectangles that accessible items report.
  putRect(o, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  putAccessible(o, a);
  // Runs after putAccessible, so the button's own state replaces the accessible one.
  if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable()) o["checked"] = b->isChecked();
  out.append(o);
  addItems(out, a, self, 0);
  for (QObject* child : w->children())
    if (child->isWidgetType()) addWidget(out, static_cast<QWidget*>(child), self);
}

}

WidgetInspector::WidgetInspector(const QString& socketName, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
  // A socket file left by a crashed process would make listen fail.
  QLocalServer::removeServer(socketName);
  // The tree holds the user's transcript: only this user may connect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->listen(socketName);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      socket->write(snapshot());
      // Closing waits until the pending bytes are written, so the client can read to the end of
      // the stream.
      socket->disconnectFromServer();
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

WidgetInspector* WidgetInspector::fromEnvironment(QObject* parent) {
  const QString name = qEnvironmentVariable("TESSIK_INSPECT");
  // An unset variable and an empty one both give no inspector.
  return name.isEmpty() ? nullptr : new WidgetInspector(name, parent);
}

QByteArray WidgetInspector::snapshot() {
  QJsonArray out;
  for (QWidget* w : QApplication::topLevelWidgets()) addWidget(out, w, {});
  return QJsonDocument(out).toJson(QJsonDocument::Compact);
}
