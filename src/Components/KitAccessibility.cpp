/*
 * Registers a factory that Qt asks, by class name, for a widget's accessible interface. Text views
 * get one that takes its role and name from the widget; decorative classes get one that reports
 * itself invisible and childless. Other objects get null, which leaves them to Qt's other
 * factories.
 */
#include "Components/KitAccessibility.h"

#include "Components/TextView.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class TextAccessible : public QAccessibleWidget {
public:
  explicit TextAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

  QAccessible::Role role() const override {
    // The accessible description doubles as the heading marker, in upper or lower case, and is
    // read anew at each query.
    return widget()->accessibleDescription().compare(QStringLiteral("heading"), Qt::CaseInsensitive) == 0
               ? QAccessible::Heading
               : QAccessible::StaticText;
  }
  QString text(QAccessible::Text t) const override {
    // An explicit accessible name wins over the shown text. The cast holds because the factory
    // makes this interface only for a TextView.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<const TextView*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

class DecorationAccessible : public QAccessibleWidget {
public:
  explicit DecorationAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("TextView")) return new TextAccessible(widget);
  for (const char* decoration : {"Icon", "BirdMark", "LocalThumbnail", "PetSceneView", "Hairline"})
    if (className == QLatin1String(decoration)) return new DecorationAccessible(widget);
  return nullptr;
}

}

namespace KitAccessibility {

void install() {
  // The static initialiser runs once, so later calls from other views don't register the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}
