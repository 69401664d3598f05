#include "Components/FocusRing.h"

#include "Core/Theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* property = "tessikKeyboardFocus";
}

namespace FocusRing {

void follow(QWidget* control, const QFocusEvent* event) {
  // Leaving and coming back with the window keeps whatever the control showed.
  if (event->reason() == Qt::ActiveWindowFocusReason) return;
  const bool keyboard = event->gotFocus() && (event->reason() == Qt::TabFocusReason ||
                                              event->reason() == Qt::BacktabFocusReason ||
                                              event->reason() == Qt::ShortcutFocusReason);
  control->setProperty(property, keyboard);
  control->update();
}

bool shown(const QWidget* control) { return control->hasFocus() && control->property(property).toBool(); }

void draw(QPainter& painter, const QPainterPath& shape) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A 4 pt stroke clipped to the shape leaves its inner 2 pt.
  painter.setClipPath(shape, Qt::IntersectClip);
  painter.strokePath(shape, QPen(Theme::brand, 4));
  painter.restore();
}

}
