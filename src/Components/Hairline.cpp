/*
 * Fixes only the height, so the parent's layout decides the line's length and painting fills the
 * whole rectangle.
 */
#include "Components/Hairline.h"

#include "Components/KitAccessibility.h"
#include "Core/Theme.h"

#include <QPainter>

Hairline::Hairline(QWidget* parent) : QWidget(parent) {
  KitAccessibility::install();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::hairline); }
