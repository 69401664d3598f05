#pragma once

class QFocusEvent;
class QPainter;
class QPainterPath;
class QWidget;

// The ring a kit control shows while it holds focus that came from the
// keyboard (Tab, Shift-Tab, a shortcut); pointer clicks and focus moved by the
// program show none.
namespace FocusRing {

// Called from a control's focusInEvent and focusOutEvent.
void follow(QWidget* control, const QFocusEvent* event);
bool shown(const QWidget* control);
// A brand ring 2 pt wide just inside the shape's outline, lined inside with a
// dark band 1.5 pt wide.
void draw(QPainter& painter, const QPainterPath& shape);

}
