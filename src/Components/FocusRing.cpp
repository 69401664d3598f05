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

constexpr double outerWidth = 2;
constexpr double innerWidth = 1.5;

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
  // Strokes clipped to the shape leave half their width inside it: a brand band
  // 2 pt wide at the edge, then a dark band 1.5 pt wide, so the ring stands out
  // on a brand or light fill as well as on the dark surfaces.
  painter.setClipPath(shape, Qt::IntersectClip);
  painter.strokePath(shape, QPen(Theme::shell, 2 * (outerWidth + innerWidth)));
  painter.strokePath(shape, QPen(Theme::brand, 2 * outerWidth));
  painter.restore();
}

}
