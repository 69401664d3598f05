/*
 * Paints a rounded card background beneath its children and a hairline border above them. The
 * border is a separate child widget that ignores the mouse and is raised again on each resize and
 * each added child. The static helpers let other widgets paint the same look, or find their place
 * within the nearest enclosing panel.
 */
#include "Components/TessikPanel.h"

#include "Core/Theme.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

class Border : public QWidget {
public:
  explicit Border(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TessikPanel::paintBorder(painter, rect());
  }
};

QPainterPath rounded(const QRectF& rect, double radius) { return Theme::continuous(rect, radius); }

}

TessikPanel::TessikPanel(QWidget* parent) : QWidget(parent) {
  border_ = new Border(this);
  border_->raise();
}

void TessikPanel::paintBackground(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(rounded(rect, radius), Theme::card);
  painter.restore();
}

void TessikPanel::paintBorder(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A 1 pt stroke inside the edge: the panel does not grow by its border.
  painter.setPen(QPen(Theme::hairline, 1));
  painter.setBrush(Qt::NoBrush);
  // Half a point of inset puts the 1 pt stroke wholly inside the edge; the radius shrinks by the
  // same half, to 15.5, so the curves stay parallel.
  painter.drawPath(rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
  painter.restore();
}

namespace {

// The search starts at the parent, so a panel passed in is not taken as its own.
const TessikPanel* panelAround(const QWidget* child) {
  for (const QWidget* w = child->parentWidget(); w; w = w->parentWidget())
    if (const auto* panel = qobject_cast<const TessikPanel*>(w)) return panel;
  return nullptr;
}

}

QPainterPath TessikPanel::shapeAround(const QWidget* child) {
  const TessikPanel* panel = panelAround(child);
  QPainterPath path;
  if (!panel) {
    path.addRect(child->rect());
    return path;
  }
  // A child at (10, 20) in the panel gets the panel's shape moved by (-10, -20), which is the
  // panel's origin in the child's coordinates.
  return rounded(QRectF(panel->rect()), radius).translated(-QPointF(child->mapTo(panel, QPoint(0, 0))));
}

int TessikPanel::topInPanel(const QWidget* child) {
  const TessikPanel* panel = panelAround(child);
  return panel ? child->mapTo(panel, QPoint(0, 0)).y() : child->y();
}

void TessikPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBackground(painter, rect());
}

void TessikPanel::resizeEvent(QResizeEvent*) {
  border_->setGeometry(rect());
  border_->raise();
}

void TessikPanel::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // border_ is still null when the border itself is being added.
  if (event->type() == QEvent::ChildAdded && border_) border_->raise();
}
