/*
 * Puts a wrapping text view beside an icon that the widget paints itself. The tone decides through
 * marks whether there is an icon and which colours apply. textLeft turns that into the text's
 * offset, which the size methods and resizeEvent share, so a new tone also means placing the text
 * again.
 */
#include "Components/StatusLine.h"

#include "Components/Icon.h"
#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QPainter>

namespace {
constexpr double iconSize = 13;
constexpr double gap = 5;
}

StatusLine::Marks StatusLine::marks(Tone tone) {
  switch (tone) {
    case Tone::plain: return {std::nullopt, {}, Theme::textSecondary};
    case Tone::success: return {IconName::check, Theme::success, Theme::textSecondary};
    case Tone::failure: return {IconName::alertCircle, Theme::danger, Theme::dangerText};
    case Tone::note: return {IconName::info, Theme::iconMuted, Theme::textSecondary};
  }
  return {std::nullopt, {}, Theme::textSecondary};
}

StatusLine::StatusLine(const QString& text, Tone tone, QWidget* parent)
    : QWidget(parent),
      tone_(tone),
      text_(new TextView(text, TypeStyle::footnote, marks(tone).textColor, {.tabular = true, .maxLines = 3}, this)) {
  text_->setWraps(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusLine::setText(const QString& text) {
  text_->setText(text);
  updateGeometry();
}

void StatusLine::setTone(Tone tone) {
  tone_ = tone;
  text_->setColor(marks(tone).textColor);
  // Going from plain to another tone moves the text by 18 without resizing the widget, so no
  // resize event would come by itself. Passing null works because resizeEvent ignores its
  // argument, and it has to stay that way.
  resizeEvent(nullptr);
  updateGeometry();
  update();
}

double StatusLine::textLeft() const { return marks(tone_).icon ? iconSize + gap : 0; }

QSize StatusLine::sizeHint() const {
  const QSize text = text_->sizeHint();
  // The 14 is the icon's 13 plus the 1 by which paintEvent lowers it.
  return {static_cast<int>(textLeft()) + text.width(), std::max(text.height(), static_cast<int>(iconSize) + 1)};
}

// Leaves at least 40 for the text, so the minimum is 58 with an icon and 40 without.
QSize StatusLine::minimumSizeHint() const { return {static_cast<int>(textLeft()) + 40, sizeHint().height()}; }

int StatusLine::heightForWidth(int width) const {
  // The text wraps in what the icon leaves: 182 of 200. The floor of 1 keeps very narrow widths
  // from going negative.
  const int textHeight = text_->heightForWidth(std::max(1, width - static_cast<int>(textLeft())));
  return std::max(textHeight, marks(tone_).icon ? static_cast<int>(iconSize) + 1 : 0);
}

void StatusLine::resizeEvent(QResizeEvent*) {
  const int left = static_cast<int>(textLeft());
  const int w = std::max(1, width() - left);
  text_->setGeometry(left, 0, w, text_->heightForWidth(w));
}

void StatusLine::paintEvent(QPaintEvent*) {
  const Marks m = marks(tone_);
  if (!m.icon) return;
  QPainter painter(this);
  // One point down, so the icon sits on the first line of text.
  Icon::draw(painter, QRectF(0, 1, iconSize, iconSize), *m.icon, iconSize, m.iconColor);
}
