#pragma once

#include <QWidget>

class QHBoxLayout;

// A list row that lights up under the pointer at once (no fade). Buttons
// inside it switch their hover fills at once too.
class HoverRow : public QWidget {
  Q_OBJECT

public:
  explicit HoverRow(Qt::Alignment alignment = Qt::AlignVCenter, QWidget* parent = nullptr);

  void addWidget(QWidget* item, int stretch = 0);
  void addStretch(int stretch = 1);
  bool hovering() const { return hovering_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void hideEvent(QHideEvent*) override;

private:
  QHBoxLayout* layout_;
  Qt::Alignment alignment_;
  bool hovering_ = false;
};
