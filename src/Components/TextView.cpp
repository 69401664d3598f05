/*
 * Lays out one text through AlloText and paints it, shrunk if need be. For wrapping text, fit
 * picks the scale and lays out for the widget's width, again whenever the text, the minimum scale
 * or the size changes. The size hints and heightForWidth only measure, so paintEvent draws the
 * layout that the last fit left.
 */
#include "Components/TextView.h"

#include "Components/KitAccessibility.h"
#include "Core/Allo.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// The slack keeps rounding noise from costing a pixel: 20.0000001 gives 20, while 20.1 gives 21.
int up(double v) { return static_cast<int>(std::ceil(v - 1e-6)); }
}

TextView::TextView(const QString& text, TypeStyle style, QColor color, AlloText::Options options, QWidget* parent)
    : QWidget(parent), text_(text, Allo::font(style), options), color_(std::move(color)), options_(options) {
  KitAccessibility::install();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextView::setText(const QString& text) {
  if (text == text_.text()) return;
  text_ = AlloText(text, text_.font(), options_);
  if (wraps_) fit(width());
  updateGeometry();
  update();
}

void TextView::setColor(const QColor& color) {
  color_ = color;
  update();
}

void TextView::setWraps(bool wraps, double maxWidth) {
  wraps_ = wraps;
  maxWidth_ = maxWidth;
  // A fixed vertical policy would cap the height at the one-line size hint.
  QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                     wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  policy.setHeightForWidth(wraps);
  setSizePolicy(policy);
  updateGeometry();
}

void TextView::setMinimumScale(double scale) {
  minimumScale_ = std::clamp(scale, 0.01, 1.0);
  if (wraps_) fit(width());
  update();
}

void TextView::fit(double available) {
  const double w = layoutWidth(available);
  scale_ = 1;
  if (minimumScale_ < 1 && w > 0) {
    const double ideal = text_.idealSize().width();
    // An ideal width of 200 in 160 gives scale 0.8, and the layout below then gets 160 / 0.8 = 200
    // to fill. With a minimum of 0.9 it gets only about 178, so the text still has to wrap or be
    // shortened.
    if (ideal > w) scale_ = std::max(minimumScale_, w / ideal);
  }
  // A hair of room, so a text scaled to fit exactly is not cut by rounding.
  text_.layout(w > 0 && scale_ < 1 ? w / scale_ + 0.01 : w);
}

double TextView::layoutWidth(double available) const {
  if (!wraps_) return -1;
  double w = available > 0 ? available : text_.idealSize().width();
  if (maxWidth_ > 0) w = std::min(w, maxWidth_);
  return w;
}

QSize TextView::sizeHint() const {
  QSizeF ideal = text_.idealSize();
  if (wraps_ && maxWidth_ > 0 && ideal.width() > maxWidth_) ideal = QSizeF(maxWidth_, text_.measure(maxWidth_).height());
  return {up(ideal.width()), up(ideal.height())};
}

QSize TextView::minimumSizeHint() const {
  if (!wraps_) return sizeHint();
  return {0, sizeHint().height()};
}

int TextView::heightForWidth(int width) const { return up(text_.measure(layoutWidth(width)).height()); }

void TextView::resizeEvent(QResizeEvent*) {
  if (wraps_) fit(width());
}

void TextView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // AlloText aligns the lines within their layout width, so only that box is placed in the widget
  // here.
  const double w = wraps_ ? layoutWidth(width()) : text_.size().width();
  double x = 0;
  if (options_.alignment & Qt::AlignHCenter) x = (width() - w) / 2;
  else if (options_.alignment & Qt::AlignRight) x = width() - w;
  if (!wraps_) {
    if (options_.alignment & Qt::AlignHCenter) x = (width() - text_.size().width()) / 2;
  }
  // The layout's height is unscaled, so it is scaled before centring. Text taller than the widget
  // starts at the top.
  const double y = (height() - text_.size().height() * scale_) / 2;
  painter.translate(x, std::max(0.0, y));
  painter.scale(scale_, scale_);
  text_.draw(painter, QPointF(0, 0), color_);
}
