/*
 * Shows one stored value as a checked button and a highlight painted behind it. A press, or a
 * RovingFocus move turned into a click, only calls onChange_; the choice itself changes when
 * setValue is called. followValue then derives the checked states, the roving position and the
 * highlight from the value. layoutSegments has to run before it, because the highlight takes its
 * rectangle from the selected segment's geometry.
 */
#include "Components/SegmentedSwitch.h"

#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Components/Icon.h"
#include "Core/AlloText.h"
#include "Core/Theme.h"

#include <QAbstractButton>
#include <QPainter>

#include <cmath>

namespace {

constexpr double inset = 3;
constexpr double gap = 2;
constexpr double segmentHeight = 28;
constexpr double segmentIcon = 14;

class Segment : public QAbstractButton {
public:
  Segment(const SegmentOption& option, QWidget* parent)
      : QAbstractButton(parent), icon_(option.icon), text_(option.label, TypeStyle::calloutMedium, {}) {
    setText(option.label);
    setCheckable(true);
    // An auto-exclusive button that is checked refuses to be unchecked, which would block both
    // followValue's loop and the state with no selection.
    setAutoExclusive(false);
    setFocusPolicy(Qt::TabFocus);
  }

  // Signals are blocked because the state follows the value here, and must not look like a user's
  // toggle.
  void setSelected(bool on) {
    // Checked carries the selected state to assistive technologies; clicks never toggle it.
    QSignalBlocker block(this);
    setChecked(on);
    update();
  }

  QSize sizeHint() const override {
    // A label 40.3 wide gives 10 + 14 + 6 + 41 + 12 = 83 with an icon and 12 + 41 + 12 = 65
    // without. paintEvent repeats the left-hand offsets, so the two have to change together.
    double width = (icon_ ? 10 + segmentIcon + 6 : 12) + std::ceil(text_.size().width()) + 12;
    return {static_cast<int>(width), static_cast<int>(segmentHeight)};
  }

protected:
  // QAbstractButton calls this on a click; leaving it empty keeps the old choice checked until
  // setSelected runs.
  void nextCheckState() override {}
  bool event(QEvent* event) override { return KitKeys::buttonEvent(this, event) || QAbstractButton::event(event); }
  void focusInEvent(QFocusEvent* event) override {
    FocusRing::follow(this, event);
    QAbstractButton::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    FocusRing::follow(this, event);
    QAbstractButton::focusOutEvent(event);
  }
  // Tests the centre of the pressed pixel against the pill, so a press inside the rectangle but
  // outside that shape does not count.
  bool hitButton(const QPoint& pos) const override { return Theme::pill(rect()).contains(QPointF(pos) + QPointF(0.5, 0.5)); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isChecked() ? Theme::ink : Theme::textSecondary;
    double x = icon_ ? 10 : 12;
    if (icon_) {
      Icon::draw(painter, QRectF(x, (height() - segmentIcon) / 2, segmentIcon, segmentIcon), *icon_, segmentIcon, color);
      x += segmentIcon + 6;
    }
    text_.draw(painter, QPointF(x, (height() - text_.size().height()) / 2), color);
    if (FocusRing::shown(this)) FocusRing::draw(painter, Theme::pill(QRectF(rect())));
  }

private:
  std::optional<IconName> icon_;
  AlloText text_;
};

}

SegmentedSwitch::SegmentedSwitch(std::vector<SegmentOption> options, QVariant value, OnChange onChange, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), value_(std::move(value)), onChange_(std::move(onChange)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (const SegmentOption& option : options_) {
    auto* segment = new Segment(option, this);
    const QVariant v = option.value;
    connect(segment, &QAbstractButton::clicked, this, [this, v] {
      if (onChange_) onChange_(v);
    });
    // segments_ keeps the order of options_, which lets an index from selectedIndex or RovingFocus
    // serve for both.
    segments_.push_back(segment);
  }
  roving_ = new RovingFocus(this);
  roving_->setControls(QList<QWidget*>(segments_.begin(), segments_.end()), static_cast<int>(segments_.size()));
  connect(roving_, &RovingFocus::moved, this, [this](int index) { segments_[index]->click(); });
  connect(&highlight_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  layoutSegments();
  followValue(false);
}

// The first match wins when two options hold equal values; -1 means that no option has the value.
int SegmentedSwitch::selectedIndex() const {
  for (size_t i = 0; i < options_.size(); ++i)
    if (options_[i].value == value_) return static_cast<int>(i);
  return -1;
}

void SegmentedSwitch::setValue(const QVariant& value) {
  // An equal value returns early, so a repeated call leaves a slide in progress alone.
  if (value_ == value) return;
  value_ = value;
  followValue(true);
}

void SegmentedSwitch::followValue(bool animate) {
  const int selected = selectedIndex();
  roving_->setCurrent(selected);
  for (size_t i = 0; i < segments_.size(); ++i)
    static_cast<Segment*>(segments_[i])->setSelected(static_cast<int>(i) == selected);
  if (selected < 0) {
    // A null rectangle is the mark for no highlight: highlight() turns it into nullopt, and the
    // next selection sees it and appears in place.
    highlight_.jumpTo(QRectF());
    update();
    return;
  }
  const QRectF target = segments_[selected]->geometry();
  // From no highlight there is nothing to slide from.
  const bool fromNothing = highlight_.value().toRectF().isNull();
  highlight_.setTarget(target, Motion::swap(), !animate || fromNothing);
  update();
}

std::optional<QRectF> SegmentedSwitch::highlight() const {
  const QRectF r = highlight_.value().toRectF();
  if (r.isNull()) return std::nullopt;
  return r;
}

std::optional<QRectF> SegmentedSwitch::highlightTarget() const {
  const QRectF r = highlight_.target().toRectF();
  if (r.isNull()) return std::nullopt;
  return r;
}

QSize SegmentedSwitch::sizeHint() const {
  double width = 2 * inset;
  // Segments 60 and 80 wide give 6 + 60 + 2 + 80 = 148; the first one has no gap before it.
  for (size_t i = 0; i < segments_.size(); ++i) width += segments_[i]->sizeHint().width() + (i ? gap : 0);
  return {static_cast<int>(std::ceil(width)), static_cast<int>(segmentHeight + 2 * inset)};
}

void SegmentedSwitch::layoutSegments() {
  // Filling the width, the room beyond the natural size is shared out equally.
  const double extra = fillsWidth_ && !segments_.empty()
                           ? std::max(0, width() - sizeHint().width()) / double(segments_.size())
                           : 0;
  // With a natural width of 148 stretched to 168, two segments gain 10 each and start at 3 and 75.
  // The position stays a double and is cut to whole pixels only in setGeometry, so lost fractions
  // do not add up along the row.
  double x = inset;
  for (QAbstractButton* segment : segments_) {
    const QSize s = segment->sizeHint();
    const double w = s.width() + extra;
    segment->setGeometry(static_cast<int>(x), static_cast<int>(inset), static_cast<int>(w), s.height());
    x += w + gap;
  }
}

void SegmentedSwitch::setFillsWidth(bool fills) {
  fillsWidth_ = fills;
  setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  layoutSegments();
  followValue(false);
}

void SegmentedSwitch::resizeEvent(QResizeEvent*) {
  layoutSegments();
  // The selected segment may have moved, so the highlight jumps to it; a slide would trail behind
  // the resize.
  followValue(false);
}

void SegmentedSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::pill(QRectF(rect())), Theme::rowHover);
  // Child widgets paint after their parent, so the labels and icons end up on top of the
  // highlight.
  if (const auto h = highlight()) painter.fillPath(Theme::pill(*h), Theme::fillHover);
}
