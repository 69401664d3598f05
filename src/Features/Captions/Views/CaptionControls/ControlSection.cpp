/*
 * Builds a side panel section with a heading, its content and a folding advanced panel, and draws
 * the toggle that opens the panel. The section holds three flags (expanded, edited, available); a
 * setter that changes one calls refresh, which hands all three to the toggle and shows or hides
 * the panel and its Reset row. A click on the toggle changes no flag by itself: it calls
 * onExpandedChange_, and the panel moves once setExpanded is called in answer. AdvancedToggle
 * turns the flags into animated values whose changes repaint it.
 */
#include "Features/Captions/Views/CaptionControls/ControlSection.h"

#include "Components/ColorMix.h"
#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Components/Icon.h"
#include "Components/InstantHover.h"
#include "Components/RoundedFill.h"
#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Core/Theme.h"
#include "Features/Captions/Views/CaptionControls/Reveal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double dotSide = 5;
constexpr double chevron = 11;
constexpr double gap = 4;
constexpr double sidePadding = 6;
constexpr double toggleHeight = 20;
// The advanced panel reaches this far past the content column on each side.
constexpr int panelOverhang = 10;

class ToggleAccessible : public QAccessibleWidget {
public:
  // Declaring clicked as a controlling signal lets Qt report the objects connected to it as
  // controlled by this button.
  explicit ToggleAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) { addControllingSignal("clicked()"); }

  QString text(QAccessible::Text t) const override {
    // The cast holds because toggleFactory creates this interface only for the class name
    // AdvancedToggle.
    const auto* toggle = static_cast<const AdvancedToggle*>(widget());
    if (t == QAccessible::Name) return AdvancedToggle::tr("Advanced");
    if (t == QAccessible::Value) return toggle->expanded() ? AdvancedToggle::tr("Shown") : AdvancedToggle::tr("Hidden");
    if (t == QAccessible::Help) return toggle->edited() ? AdvancedToggle::tr("Changed from the default") : QString();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* toggleFactory(const QString& className, QObject* object) {
  // Returning null leaves other classes to the remaining accessibility factories.
  if (className == QLatin1String("AdvancedToggle") && object && object->isWidgetType())
    return new ToggleAccessible(static_cast<QWidget*>(object));
  return nullptr;
}


}

AdvancedToggle::AdvancedToggle(QWidget* parent) : QAbstractButton(parent) {
  // A static initialiser runs once per process, so many toggles still install a single factory.
  static const bool installed = [] {
    QAccessible::installFactory(toggleFactory);
    return true;
  }();
  (void)installed;
  text_ = AlloText(tr("Advanced"), TypeStyle::footnote, {});
  text_.layout();
  setAccessibleName(tr("Advanced"));
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (AnimatedValue* value : {&dot_, &turn_, &tint_})
    connect(value, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

// Takes the three flags together, because the dot depends on two of them and the chevron on
// another pair. An unavailable toggle turns its chevron back even while expanded stays true,
// matching the panel, which is hidden then as well.
void AdvancedToggle::setState(bool expanded, bool edited, bool available) {
  expanded_ = expanded;
  edited_ = edited;
  available_ = available;
  setEnabled(available);
  dot_.setTarget(showsDot() ? 1.0 : 0.0, Motion::enter(), !isVisible());
  turn_.setTarget(expanded && available ? 1.0 : 0.0, Motion::swap(), !isVisible());
  tint_.setTarget(hovering_ && available_ ? 1.0 : 0.0, Motion::hover(), InstantHover::of(this) || !isVisible());
  // The dot is part of sizeHint, so a change of flags can change the width and the header layout
  // has to ask again.
  updateGeometry();
  update();
}

QSize AdvancedToggle::sizeHint() const {
  // Two paddings of 6, the gap of 4 and the chevron of 11 make 27 around the text, and the dot
  // with its gap adds 9: a text 50 wide gives 77 without the dot and 86 with it.
  double width = 2 * sidePadding + std::ceil(text_.size().width()) + gap + chevron;
  if (showsDot()) width += dotSide + gap;
  return {static_cast<int>(std::ceil(width)), static_cast<int>(toggleHeight)};
}

void AdvancedToggle::enterEvent(QEnterEvent* event) {
  // Recorded even while unavailable, so that setState can tint the toggle if it becomes available
  // under the pointer.
  hovering_ = true;
  tint_.setTarget(available_ ? 1.0 : 0.0, Motion::hover(), InstantHover::of(this));
  QAbstractButton::enterEvent(event);
}

void AdvancedToggle::leaveEvent(QEvent* event) {
  hovering_ = false;
  tint_.setTarget(0.0, Motion::hover(), InstantHover::of(this));
  QAbstractButton::leaveEvent(event);
}

bool AdvancedToggle::event(QEvent* event) {
  return KitKeys::buttonEvent(this, event) || QAbstractButton::event(event);
}

void AdvancedToggle::focusInEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusInEvent(event);
}

void AdvancedToggle::focusOutEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusOutEvent(event);
}

void AdvancedToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!available_) painter.setOpacity(0.4);
  const QColor color = mixColor(Theme::textTertiary, Theme::ink, tint_.toDouble());
  const double mid = height() / 2.0;
  double x = sidePadding;
  // The dot is still painted while it animates out after showsDot has turned false.
  if (showsDot() || dot_.animating()) {
    painter.save();
    // setOpacity replaces the current value, so it is multiplied in; otherwise the dot would lose
    // the dimming of an unavailable toggle.
    painter.setOpacity(painter.opacity() * dot_.toDouble());
    QPainterPath dot;
    dot.addEllipse(QRectF(x, mid - dotSide / 2, dotSide, dotSide));
    painter.fillPath(dot, Theme::brand);
    painter.restore();
    // Uses the same condition as sizeHint, so the text and chevron stay within the width the
    // layout was given.
    if (showsDot()) x += dotSide + gap;
  }
  text_.draw(painter, QPointF(x, mid - text_.size().height() / 2), color);
  x += std::ceil(text_.size().width()) + gap;
  const QRectF square(x, mid - chevron / 2, chevron, chevron);
  painter.save();
  // Turns the chevron about its own centre instead of the widget's corner. At turn_ 0 it points
  // right, at 0.5 it stands at 45 degrees and at 1 it points down.
  painter.translate(square.center());
  painter.rotate(90 * turn_.toDouble());
  painter.translate(-square.center());
  Icon::draw(painter, square, IconName::chevronRight, chevron, color);
  painter.restore();
  if (FocusRing::shown(this)) FocusRing::draw(painter, Theme::pill(QRectF(rect())));
}

ControlSection::ControlSection(const QString& title, QWidget* content, QWidget* advanced, QWidget* parent)
    : QWidget(parent), title_(title), content_(content), advanced_(advanced) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* layout = new QVBoxLayout(this);
  // The side margin is 16 - 10 = 6. The header and the content holder add 10 of their own and so
  // start at 16, while the tinted panel starts at 6; its inner margin of 10 brings the advanced
  // controls back to 16.
  layout->setContentsMargins(16 - panelOverhang, 14, 16 - panelOverhang, 14);
  layout->setSpacing(8);

  auto* header = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(panelOverhang, 0, panelOverhang, 0);
  headerLayout->setSpacing(8);
  auto* heading = new TextView(title, TypeStyle::footnoteMedium, Theme::textTertiary, {.maxLines = 1}, header);
  heading->setAccessibleName(title);
  heading->setAccessibleDescription(tr("Heading"));
  headerLayout->addWidget(heading, 0, Qt::AlignVCenter);
  headerLayout->addStretch(1);
  header->setMinimumHeight(18);
  layout->addWidget(header);

  if (content_) {
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(panelOverhang, 0, panelOverhang, 0);
    holderLayout->addWidget(content_);
    layout->addWidget(holder);
  }

  // The toggle, panel and Reset row exist only with an advanced widget. Without one their pointers
  // stay null, which is why advancedShown and refresh check first.
  if (advanced_) {
    toggle_ = new AdvancedToggle(header);
    headerLayout->addWidget(toggle_, 0, Qt::AlignVCenter);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
      // Passes on the state being asked for and leaves expanded_ alone; without a handler a click
      // does nothing.
      if (available_ && onExpandedChange_) onExpandedChange_(!expanded_);
    });

    // The tinted panel behind a section's advanced part.
    block_ = new RoundedFill(QColor::fromRgbF(1, 1, 1, 0.03f), 10, this);
    auto* blockLayout = new QVBoxLayout(block_);
    blockLayout->setContentsMargins(panelOverhang, panelOverhang, panelOverhang, panelOverhang);
    blockLayout->setSpacing(8);
    blockLayout->addWidget(advanced_);
    resetRow_ = new QWidget(block_);
    auto* resetLayout = new QHBoxLayout(resetRow_);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addStretch(1);
    reset_ = new TessikButton(tr("Reset"), TessikButton::Variant::ghost, TessikButton::Size::sm, resetRow_);
    resetLayout->addWidget(reset_);
    blockLayout->addWidget(resetRow_);
    connect(reset_, &QAbstractButton::clicked, this, [this] {
      if (onReset_) onReset_();
    });
    layout->addSpacing(2);
    layout->addWidget(block_);
  }
  refresh();
}

// isHidden looks at the panel itself and not at its ancestors, so an open panel counts as shown
// even while its window is hidden.
bool ControlSection::advancedShown() const { return block_ && !block_->isHidden(); }

bool ControlSection::resetShown() const { return advancedShown() && resetRow_ && !resetRow_->isHidden(); }

void ControlSection::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  refresh();
}

// A missing key reads as closed. This takes the place of a handler set through
// setOnExpandedChange, and a later call to that one replaces the binding, after which toggles are
// no longer stored.
void ControlSection::bindSetting(const QString& key) {
  setExpanded(QSettings().value(key, false).toBool());
  setOnExpandedChange([this, key](bool open) {
    QSettings().setValue(key, open);
    setExpanded(open);
  });
}

void ControlSection::setEdited(bool edited) {
  if (edited_ == edited) return;
  edited_ = edited;
  refresh();
}

void ControlSection::setAvailable(bool available) {
  if (available_ == available) return;
  available_ = available;
  refresh();
}

// Brings the widgets in line with the flags. The setters return early when nothing changes, so the
// constructor calls this once to apply the initial values.
void ControlSection::refresh() {
  if (!advanced_) return;
  toggle_->setState(expanded_, edited_, available_);
  // The advanced panel and its Reset row grow into place rather than fade: a
  // graphics effect would leave them out of QWidget::render and grabs.
  Reveal::setShown(block_, expanded_ && available_, Motion::dock());
  // Follows edited_ alone, even while the panel is closed, so resetShown has to test the panel as
  // well.
  Reveal::setShown(resetRow_, edited_, Motion::enter());
  updateGeometry();
}

void ControlSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Only the top edge gets a line, so stacked sections are divided without a doubled border.
  painter.fillRect(QRectF(0, 0, width(), 1), Theme::hairline);
}
