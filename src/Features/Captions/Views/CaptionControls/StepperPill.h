#pragma once

#include "Core/AlloText.h"

#include <QWidget>

#include <functional>

class TessikIconButton;

// A minus/plus pair around a value text on a fill capsule. It shows what the
// owner gives it and reports the presses; each end is enabled by the owner.
class StepperPill : public QWidget {
  Q_OBJECT

public:
  using Action = std::function<void()>;

  StepperPill(const QString& label, const QString& value, bool canDecrease, bool canIncrease, Action onDecrease,
              Action onIncrease, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  const QString& value() const { return value_; }
  void setValue(const QString& value);
  void setLimits(bool canDecrease, bool canIncrease);
  bool canDecrease() const { return canDecrease_; }
  bool canIncrease() const { return canIncrease_; }

  // The accessibility adjustments; each does nothing at its closed end.
  void increment();
  void decrement();

  TessikIconButton* minusButton() const { return minus_; }
  TessikIconButton* plusButton() const { return plus_; }
  QRectF valueRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void relayout();

  QString label_;
  QString value_;
  bool canDecrease_;
  bool canIncrease_;
  Action onDecrease_;
  Action onIncrease_;
  TessikIconButton* minus_;
  TessikIconButton* plus_;
  AlloText valueText_;
};
