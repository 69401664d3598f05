/*
 * Paints a short text over a filled pill. sizeHint and paintEvent each build the text anew from
 * text_, so both must use the same type style for the label to fit.
 */
#include "Components/TessikBadge.h"

#include "Core/AlloText.h"
#include "Core/Theme.h"

#include <QPainter>

#include <cmath>

TessikBadge::TessikBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TessikBadge::setText(const QString& text) {
  text_ = text;
  updateGeometry();
  update();
}

QSize TessikBadge::sizeHint() const {
  const AlloText text(text_, TypeStyle::micro, {});
  // A text 20.4 wide gives 21 + 12 = 33, the 12 being twice the left offset in paintEvent.
  return {static_cast<int>(std::ceil(text.size().width()) + 12), 18};
}

void TessikBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::pill(rect()), Theme::fillHover);
  const AlloText text(text_, TypeStyle::micro, {});
  const QSizeF s = text.size();
  text.draw(painter, QPointF(6, (height() - s.height()) / 2), Theme::textSecondary);
}
