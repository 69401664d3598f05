/*
 * Draws a value text between a minus and a plus button on a capsule and passes presses on to the
 * owner's callbacks. It never changes the value itself: a press runs a callback, and the owner
 * answers with a new text and new limits, which lead to a fresh measurement and repaint. Screen
 * readers meet the whole pill as one spin box whose actions take the same path as the buttons.
 */
#include "Features/Captions/Views/CaptionControls/StepperPill.h"

#include "Components/TessikIconButton.h"
#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace {

constexpr double padding = 1;
constexpr double buttonFrame = 28;
constexpr double minimumValueWidth = 40;

// A stepper end: dimmed to 35 % while it cannot act.
class StepperButton : public TessikIconButton {
public:
  StepperButton(IconName icon, const QString& help, QWidget* parent) : TessikIconButton(icon, 13, buttonFrame, help, parent) {}

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override {
    if (!isEnabled()) painter.setOpacity(0.35);
    TessikIconButton::paintContent(painter, rect);
  }
};

class StepperAccessible : public QAccessibleWidget {
public:
  explicit StepperAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::SpinBox) {}

  // Reporting no children hides the two buttons, so the pill reads as a single control.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const auto* pill = static_cast<const StepperPill*>(widget());
    if (t == QAccessible::Name) return pill->label();
    if (t == QAccessible::Value) return pill->value();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    auto* pill = static_cast<StepperPill*>(widget());
    if (name == increaseAction()) pill->increment();
    else if (name == decreaseAction()) pill->decrement();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks every installed factory in turn; returning null leaves other classes to the rest.
QAccessibleInterface* stepperFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("StepperPill") && object && object->isWidgetType())
    return new StepperAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

StepperPill::StepperPill(const QString& label, const QString& value, bool canDecrease, bool canIncrease,
                         Action onDecrease, Action onIncrease, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      canDecrease_(canDecrease),
      canIncrease_(canIncrease),
      onDecrease_(std::move(onDecrease)),
      onIncrease_(std::move(onIncrease)),
      minus_(new StepperButton(IconName::minus, tr("Less"), this)),
      plus_(new StepperButton(IconName::plus, tr("More"), this)) {
  // A static initialiser runs once per process, so many pills still install one factory.
  static const bool installed = [] {
    QAccessible::installFactory(stepperFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(label_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(minus_, &QAbstractButton::clicked, this, &StepperPill::decrement);
  connect(plus_, &QAbstractButton::clicked, this, &StepperPill::increment);
  setLimits(canDecrease, canIncrease);
  relayout();
}

void StepperPill::setValue(const QString& value) {
  if (value_ == value) return;
  value_ = value;
  relayout();
}

void StepperPill::setLimits(bool canDecrease, bool canIncrease) {
  canDecrease_ = canDecrease;
  canIncrease_ = canIncrease;
  minus_->setEnabled(canDecrease);
  plus_->setEnabled(canIncrease);
}

void StepperPill::increment() {
  // The limit is tested here as well as on the button, because the accessibility actions call this
  // directly. The same holds for decrement().
  if (canIncrease_ && onIncrease_) onIncrease_();
}

void StepperPill::decrement() {
  if (canDecrease_ && onDecrease_) onDecrease_();
}

// The text has to be measured before the geometry calls, since sizeHint() goes through valueRect()
// to the measured width.
void StepperPill::relayout() {
  valueText_ = AlloText(value_, TypeStyle::calloutMedium, {.tabular = true});
  valueText_.layout();
  updateGeometry();
  resize(sizeHint());
  update();
}

QRectF StepperPill::valueRect() const {
  // The value column does not shrink below 40, so short values leave the plus button in place. The
  // pill is then 1 + 28 + 40 + 28 + 1 = 98 wide; a text 52.3 wide rounds up to 53 and makes it
  // 111.
  const double w = std::max(minimumValueWidth, std::ceil(valueText_.size().width()));
  return {padding + buttonFrame, padding, w, buttonFrame};
}

QSize StepperPill::sizeHint() const {
  const QRectF value = valueRect();
  return {static_cast<int>(std::ceil(value.right() + buttonFrame + padding)),
          static_cast<int>(buttonFrame + 2 * padding)};
}

void StepperPill::resizeEvent(QResizeEvent*) {
  const QRectF value = valueRect();
  // Centres the buttons vertically should a parent give the pill another height.
  const int top = static_cast<int>((height() - buttonFrame) / 2);
  minus_->move(static_cast<int>(padding), top);
  plus_->move(static_cast<int>(value.right()), top);
}

void StepperPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::pill(QRectF(rect())), Theme::fill);
  const QRectF value = valueRect();
  valueText_.draw(painter,
                  QPointF(value.center().x() - valueText_.size().width() / 2,
                          value.center().y() - valueText_.size().height() / 2),
                  Theme::ink);
}
