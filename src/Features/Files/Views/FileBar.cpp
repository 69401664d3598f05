/*
 * Lays out an icon, a prompt and a button in a row and paints the pill behind them. The prompt
 * takes the space the other two leave, and a click on the button goes straight to the callback
 * given at construction.
 */
#include "Features/Files/Views/FileBar.h"

#include "Components/Icon.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

FileBar::FileBar(bool prominent, const QString& prompt, const QString& choose, std::function<void()> onChoose,
                 QWidget* parent)
    : QWidget(parent) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 0, 8, 0);
  row->setSpacing(12);
  auto* icon = new Icon(IconName::files, 18, Theme::iconMuted);
  icon->setFixedWidth(20);
  row->addWidget(icon);
  prompt_ = new TextView(prompt, TypeStyle::body, Theme::textTertiary, {.maxLines = 1});
  prompt_->setWraps(true);
  prompt_->setMinimumWidth(0);
  // The prompt's own width is ignored, so a long text can't force the bar wider than its window.
  prompt_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(prompt_, 1);
  button_ = new TessikButton(choose, prominent ? TessikButton::Variant::primary : TessikButton::Variant::secondary,
                             TessikButton::Size::md);
  row->addWidget(button_);
  connect(button_, &TessikButton::clicked, this, [onChoose = std::move(onChoose)] {
    // An empty callback is allowed; calling it would throw, so the click then does nothing.
    if (onChoose) onChoose();
  });
}

QSize FileBar::sizeHint() const { return {600, barHeight}; }

void FileBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  painter.fillPath(Theme::pill(r), Theme::control);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.09f), 1));
  // Half a pixel inwards, the line of width 1 lies wholly inside the widget instead of being cut
  // at its edge.
  painter.drawPath(Theme::pill(r.adjusted(0.5, 0.5, -0.5, -0.5)));
}
