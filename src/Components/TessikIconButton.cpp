/*
 * Builds fixed-size round buttons whose content comes from a paint function; the icon button
 * supplies one that draws its current icon.
 */
#include "Components/TessikIconButton.h"

#include "Components/Icon.h"
#include "Core/Theme.h"

#include <QPainter>

#include <cmath>

TessikIconButtonShell::TessikIconButtonShell(double frame, QColor rest, const QString& help, Painter content,
                                             QWidget* parent)
    : FilledPressButton(circle(), std::move(rest), Theme::fillHover, parent), frame_(frame), content_(std::move(content)) {
  // Rounding up keeps a fractional frame from being cut: 28.5 gives a side of 29.
  const int side = static_cast<int>(std::ceil(frame));
  setFixedSize(side, side);
  setToolTip(help);
  setAccessibleName(help);
}

QSize TessikIconButtonShell::sizeHint() const {
  const int side = static_cast<int>(std::ceil(frame_));
  return {side, side};
}

void TessikIconButtonShell::paintLabel(QPainter& painter, const QRectF& rect) {
  if (content_) content_(painter, rect);
}

// The lambda reads icon_ through this at each paint, while size is fixed at construction. That is
// why setIcon needs only a repaint.
TessikIconButton::TessikIconButton(IconName icon, double size, double frame, const QString& help, QWidget* parent)
    : TessikIconButtonShell(
          frame, Qt::transparent, help,
          [this, size](QPainter& painter, const QRectF& rect) {
            Icon::draw(painter, rect, icon_, size, Theme::textSecondary);
          },
          parent),
      icon_(icon) {}

void TessikIconButton::setIcon(IconName icon) {
  icon_ = icon;
  update();
}
