/*
 * Lays out a panel's title, a count in a capsule and an optional trailing widget in a bar of fixed
 * height. setCount passes the number to the capsule, which measures its text anew and asks the
 * layout for a new width, and then decides whether the capsule shows.
 */
#include "Components/PanelHeader.h"

#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

class CountCapsule : public QWidget {
public:
  explicit CountCapsule(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  void setCount(int count) {
    text_ = AlloText(QString::number(count), TypeStyle::footnoteMedium, {.tabular = true});
    // The size policy is fixed, so the layout gives a longer number more room only after being
    // told that the size hint changed.
    updateGeometry();
    update();
  }

  QSize sizeHint() const override {
    // Text 6 wide or less gives a round 20 by 20 capsule; text 15.3 wide gives 16 + 14 = 30.
    const double width = std::max(20.0, std::ceil(text_.size().width()) + 14);
    return {static_cast<int>(width), 20};
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::pill(rect()), Theme::fill);
    const QSizeF s = text_.size();
    text_.draw(painter, QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), Theme::textSecondary);
  }

private:
  AlloText text_;
};

}

PanelHeader::PanelHeader(const QString& title, int count, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      title_(new TextView(title, TypeStyle::headline, Theme::ink, {.maxLines = 1}, this)),
      capsule_(new CountCapsule(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 9, 0);
  row->setSpacing(8);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addWidget(capsule_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  setFixedHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Runs last because it needs the capsule, and it hides the capsule from the start when the count
  // is below 1.
  setCount(count);
}

void PanelHeader::setTitle(const QString& title) { title_->setText(title); }

void PanelHeader::setCount(int count) {
  count_ = count;
  // The cast holds because the constructor creates capsule_ as a CountCapsule.
  static_cast<CountCapsule*>(capsule_)->setCount(count);
  capsule_->setVisible(count >= 1);
}

// Visibility is judged relative to the header, so the answer is right even before the window is
// shown; a hidden capsule gives an empty rectangle.
QRect PanelHeader::capsuleGeometry() const { return capsule_->isVisibleTo(this) ? capsule_->geometry() : QRect(); }
