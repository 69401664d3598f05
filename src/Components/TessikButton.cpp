/*
 * Gives a FilledPressButton its fills by variant and a measured, centred label. setLabel stores
 * the string and relayout builds text_ from it, so sizeHint and paintLabel work from the same
 * measured text.
 */
#include "Components/TessikButton.h"

#include "Core/Theme.h"

#include <QPainter>

#include <cmath>

TessikButton::Colors TessikButton::colors(Variant variant) {
  switch (variant) {
    case Variant::primary: return {Theme::inverse, Theme::ink, QColor(255, 255, 255)};
    case Variant::secondary: return {Theme::ink, Theme::fill, Theme::fillHover};
    case Variant::ghost: return {Theme::textSecondary, Qt::transparent, Theme::fill};
    case Variant::destructive: return {Theme::inverse, Theme::danger, Theme::dangerText};
  }
  return {Theme::ink, Theme::fill, Theme::fillHover};
}

double TessikButton::heightFor(Size size) { return size == Size::md ? 36 : 30; }
double TessikButton::sidePaddingFor(Size size) { return size == Size::md ? 16 : 12; }

TessikButton::TessikButton(const QString& label, Variant variant, Size size, QWidget* parent)
    : FilledPressButton(pill(), colors(variant).rest, colors(variant).hover, parent), variant_(variant), size_(size) {
  setLabel(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TessikButton::setVariant(Variant variant) {
  variant_ = variant;
  // The base is handed only the fills; paintLabel looks the label colour up from variant_ at each
  // paint.
  setFills(colors(variant).rest, colors(variant).hover);
}

void TessikButton::setExpands(bool expands) {
  expands_ = expands;
  setSizePolicy(expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
}

// Change the label through here: calling setText alone would leave text_, and with it the size and
// the drawn label, at the old string.
void TessikButton::setLabel(const QString& label) {
  setText(label);
  relayout();
}

void TessikButton::setLabelOpacity(double opacity) {
  labelOpacity_ = opacity;
  update();
}

void TessikButton::relayout() {
  text_ = AlloText(text(), TypeStyle::calloutMedium, {});
  updateGeometry();
  update();
}

QSize TessikButton::sizeHint() const {
  // A label 50.2 wide gives 51 + 32 = 83 in md and 51 + 24 = 75 in sm.
  const double width = std::ceil(text_.size().width()) + 2 * sidePaddingFor(size_);
  return {static_cast<int>(width), static_cast<int>(heightFor(size_))};
}

void TessikButton::paintContent(QPainter& painter, const QRectF& rect) {
  // Set before the base paints, so the dimming applies to what it draws with this painter.
  if (!isEnabled()) painter.setOpacity(0.4);
  FilledPressButton::paintContent(painter, rect);
}

void TessikButton::paintLabel(QPainter& painter, const QRectF& rect) {
  if (labelOpacity_ <= 0) return;
  painter.save();
  // Multiplied so that dimming already on the painter is kept: 0.4 with a label opacity of 0.5
  // gives 0.2. The restore below hands the painter back unchanged.
  painter.setOpacity(painter.opacity() * labelOpacity_);
  const QSizeF s = text_.size();
  const QPointF origin(rect.center().x() - s.width() / 2, rect.center().y() - s.height() / 2);
  text_.draw(painter, origin, colors(variant_).label);
  painter.restore();
}
