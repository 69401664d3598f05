/*
 * Draws a colour swatch button and runs the colour dialog behind it. A click reaches openDialog,
 * which remembers the starting colour; changes in the dialog are collected in pending_ and go from
 * a zero-length timer through flushPending to picked, which calls onChange_. When the dialog ends,
 * finish delivers what is still waiting, then reports the final colour or the starting one. After
 * construction color_ changes only in setColor, so the owner has to pass a reported colour back
 * before the swatch shows it.
 */
#include "Features/Captions/Views/CaptionControls/ColorWell.h"

#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Core/Theme.h"

#include <QColorDialog>
#include <QPainter>

#include <utility>

namespace {

constexpr double radius = 6;

// The border is stroked 1 px wide, half on each side of the path, so the half-pixel inset keeps it
// inside the widget.
QPainterPath wellShape(const QRectF& rect) { return Theme::continuous(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius); }

}

ColorWell::ColorWell(const QString& label, RGBA color, OnChange onChange, QWidget* parent)
    : QAbstractButton(parent), label_(label), color_(color), onChange_(std::move(onChange)) {
  setAccessibleName(label_);
  setToolTip(label_);
  setFixedSize(44, 24);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
  flush_.setSingleShot(true);
  connect(&flush_, &QTimer::timeout, this, &ColorWell::flushPending);
}

ColorWell::~ColorWell() {
  // The dialog's parent is the window, so it would outlive the well. Disconnecting first keeps its
  // signals from reaching a well that is being destroyed.
  if (dialog_) {
    disconnect(dialog_, nullptr, this, nullptr);
    delete dialog_;
  }
}

void ColorWell::setColor(const RGBA& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

QColor ColorWell::opaque(const RGBA& color) {
  RGBA solid = color;
  solid.alpha = 1;
  return solid.toColor();
}

void ColorWell::openDialog() {
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  // Kept with its alpha, so that cancelling can give back a translucent colour although the dialog
  // shows an opaque one.
  started_ = color_;
  reported_ = false;
  dialog_ = new QColorDialog(window());
  // Closing deletes the dialog and the QPointer turns null, so the next click builds a new one.
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  // No opacity control: a pick is opaque, whatever the swatch showed.
  dialog_->setOptions(QColorDialog::DontUseNativeDialog);
  dialog_->setWindowTitle(label_);
  // The starting colour goes in before anything listens, so opening reports nothing.
  dialog_->setCurrentColor(opaque(color_));
  // The dialog moves through several colours for one pick (one channel after
  // another); the last one of each event-loop pass is reported.
  connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
    pending_ = color;
    if (!flush_.isActive()) flush_.start(0);
  });
  connect(dialog_, &QDialog::finished, this, [this](int result) { finish(result == QDialog::Accepted); });
  emit began();
  dialog_->open();
}

void ColorWell::picked(const QColor& color) {
  // The dialog keeps 16 bits a channel: the colour it started from comes back
  // rounded, and must not count as a change.
  const QColor start = opaque(started_);
  // The starting colour counts as a pick only once another colour was reported: going from red to
  // blue and back to red must tell the owner about red.
  if (color == start && !reported_) return;
  RGBA value = started_;
  value.alpha = 1;
  // Back at the start, the stored channels are reported instead of the dialog's rounded copy.
  if (color != start) value = RGBA::fromColor(color);
  reported_ = true;
  if (onChange_) onChange_(value);
}

void ColorWell::flushPending() {
  flush_.stop();
  // The exchange empties pending_ before the callback runs, so one pick is not delivered twice.
  if (pending_) picked(*std::exchange(pending_, std::nullopt));
}

void ColorWell::finish(bool accepted) {
  // The order matters: no new signals come in, then a waiting pick goes out, and only then the
  // starting colour on cancel, so that it is the last one the owner hears.
  if (dialog_) disconnect(dialog_, nullptr, this, nullptr);
  flushPending();
  if (accepted && dialog_) picked(dialog_->currentColor());
  else if (!accepted && reported_ && onChange_) onChange_(started_);
  reported_ = false;
  emit ended();
}

void ColorWell::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ColorWell::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

bool ColorWell::event(QEvent* event) {
  return KitKeys::buttonEvent(this, event) || QAbstractButton::event(event);
}

void ColorWell::focusInEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusInEvent(event);
}

void ColorWell::focusOutEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusOutEvent(event);
}

void ColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.4);
  const QRectF bounds = rect();
  const QPainterPath shape = wellShape(bounds);
  if (color_.alpha < 1) {
    // A checkerboard shows through a translucent colour.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(bounds, QColor(0x5A, 0x5A, 0x5A));
    const double cell = 6;
    // Odd rows start one cell in: across 44 px, row 0 fills columns 0, 2, 4 and 6, row 1 fills 1,
    // 3, 5 and 7.
    for (int row = 0; row * cell < bounds.height(); ++row)
      for (int column = row % 2; column * cell < bounds.width(); column += 2)
        painter.fillRect(QRectF(column * cell, row * cell, cell, cell), QColor(0x9A, 0x9A, 0x9A));
    painter.restore();
  }
  painter.fillPath(shape, color_.toColor());
  const QColor border = QColor::fromRgbF(1, 1, 1, isDown() ? 0.4f : (hovering_ ? 0.28f : 0.14f));
  painter.strokePath(shape, QPen(border, 1));
  if (FocusRing::shown(this)) FocusRing::draw(painter, shape);
}
