/*
 * Paints the caption style panel's tiles: a name drawn in a style, with a thin border, a selection
 * ring and, on preset tiles, a fading badge. Resting pictures come from the shared still cache
 * during painting; a miss leaves the last picture up, and the cache's ready signal repaints the
 * tile so that it asks again. State setters and hover events only move targets or times, and
 * paintContent reads the current values. A hovered animation tile leaves the cache aside and
 * renders a fresh frame for its latest tick.
 */
#include "Features/Captions/Views/StylePanel/PresetTile.h"

#include "Components/FrameClock.h"
#include "Components/TextView.h"
#include "Core/Allo.h"
#include "Core/AlloText.h"
#include "Core/Theme.h"
#include "Features/Captions/Views/StylePanel/PresetPreview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The selection ring lives in this strip: its 2 px stroke covers the outer two pixels, which
// leaves one pixel free between ring and picture.
constexpr double margin = 3;

class TileAccessible : public QAccessibleWidget {
public:
  explicit TileAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) { addControllingSignal("clicked()"); }

  // The two tile classes are siblings, so each cast is tried in turn. Roles other than Name and
  // Value fall through to the widget's own answer.
  QString text(QAccessible::Text t) const override {
    if (const auto* tile = qobject_cast<const PresetTile*>(widget())) {
      if (t == QAccessible::Name) return tile->preset().name;
      if (t == QAccessible::Value) return tile->edited() ? PresetTile::tr("Edited") : QString();
    } else if (const auto* tile = qobject_cast<const AnimationTile*>(widget())) {
      if (t == QAccessible::Name) return tile->preset().name;
      if (t == QAccessible::Value) return QString();
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    if (const auto* tile = qobject_cast<const PresetTile*>(widget())) s.selected = tile->selected();
    else if (const auto* tile = qobject_cast<const AnimationTile*>(widget())) s.selected = tile->selected();
    return s;
  }
};

// Qt asks with the meta-object class name, so these strings must match the Q_OBJECT class names
// exactly. Returning null leaves any other object to the remaining factories.
QAccessibleInterface* tileFactory(const QString& className, QObject* object) {
  if ((className == QLatin1String("PresetTile") || className == QLatin1String("AnimationTile")) && object &&
      object->isWidgetType())
    return new TileAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

void installAccessibility() {
  // The static's initializer runs once per process, on the first tile built; later tiles pass
  // straight through.
  static const bool installed = [] {
    QAccessible::installFactory(tileFactory);
    return true;
  }();
  (void)installed;
}

// The picture's rectangle: the tile inset by the ring's margin.
QRectF pictureRect(const QRectF& rect) { return rect.adjusted(margin, margin, -margin, -margin); }

// The clip is undone before the border is stroked. A 1 px pen straddles its path, so the
// half-pixel inset keeps the whole line inside the picture's edge.
void drawPicture(QPainter& painter, const QRectF& area, double radius, const QImage& image, double border) {
  const QPainterPath shape = Theme::continuous(area, radius);
  painter.save();
  painter.setClipPath(shape);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(area, image);
  painter.restore();
  painter.strokePath(Theme::continuous(area.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                     QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(border)), 1));
}

void drawRing(QPainter& painter, const QRectF& rect, double radius, double opacity) {
  if (opacity <= 0) return;
  QColor ink = Theme::ink;
  ink.setAlphaF(static_cast<float>(opacity));
  painter.strokePath(Theme::continuous(rect.adjusted(1, 1, -1, -1), radius - 1), QPen(ink, 2));
}

// The aspect applies to the picture, not to the tile, so the margins come off first and go back on
// afterwards. A width of 166 at 16:9 gives 160 / (16 / 9) + 6 = 96.
int heightFor(int width, double aspect) {
  return static_cast<int>(std::round((width - 2 * margin) / aspect + 2 * margin));
}

// What both tiles set up alike: accessibility, hover events, the name as tooltip and
// accessible name, a height that follows the width and the selection ring at rest.
void setUpTile(QWidget& tile, const QString& name, AnimatedValue& ring, bool selected) {
  installAccessibility();
  tile.setAttribute(Qt::WA_Hover);
  tile.setToolTip(name);
  tile.setAccessibleName(name);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  tile.setSizePolicy(policy);
  ring.jumpTo(selected ? 1.0 : 0.0);
}

}

PresetTile::PresetTile(CaptionPreset preset, bool selected, bool edited, QWidget* parent)
    : TessikPressButton(parent), preset_(std::move(preset)), selected_(selected), edited_(edited) {
  // The name is read from the member, because the parameter has already been moved from.
  setUpTile(*this, preset_.name, ring_, selected_);
  badge_.jumpTo(edited_ ? 1.0 : 0.0);
  border_.jumpTo(borderOpacity(false, selected_));
  for (AnimatedValue* value : {&border_, &ring_, &badge_})
    connect(value, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  // The signal does not say which still arrived, so every tile repaints and looks up its own.
  connect(&PresetPreviews::shared(), &PresetPreviews::ready, this, qOverload<>(&QWidget::update));
}

void PresetTile::setPreset(const CaptionPreset& preset) {
  if (preset_ == preset) return;
  preset_ = preset;
  setToolTip(preset_.name);
  setAccessibleName(preset_.name);
  update();
}

// The hover flag takes part in the border's target, so selecting a tile under the pointer takes
// the border from 0.22 to 0.06. A tile that is not visible gets its new state without a
// transition.
void PresetTile::setState(bool selected, bool edited) {
  selected_ = selected;
  edited_ = edited;
  const bool instant = !isVisible();
  ring_.setTarget(selected_ ? 1.0 : 0.0, Motion::hover(), instant);
  badge_.setTarget(edited_ ? 1.0 : 0.0, Motion::hover(), instant);
  border_.setTarget(borderOpacity(hovering_, selected_), Motion::hover(), instant);
}

// Only looks into the cache; unlike painting, it does not start a drawing.
bool PresetTile::pictureReady() const { return PresetPreviews::shared().contains(PresetPreviews::presetKey(preset_)); }

int PresetTile::heightForWidth(int width) const { return heightFor(width, 16.0 / 9); }

QSize PresetTile::sizeHint() const { return {166, heightForWidth(166)}; }

void PresetTile::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  border_.setTarget(borderOpacity(true, selected_), Motion::hover());
  TessikPressButton::enterEvent(event);
}

void PresetTile::leaveEvent(QEvent* event) {
  hovering_ = false;
  border_.setTarget(borderOpacity(false, selected_), Motion::hover());
  TessikPressButton::leaveEvent(event);
}

QPainterPath PresetTile::focusShape(const QRectF& rect) const { return Theme::continuous(rect, 13); }

void PresetTile::paintContent(QPainter& painter, const QRectF& rect) {
  // Asking for the image also starts its drawing on a miss.
  const QRectF area = pictureRect(rect);
  // Until a new picture arrives the last one stays, so a tile never blinks to the plain background.
  if (const std::optional<QImage> picture = PresetPreviews::shared().image(preset_)) shown_ = *picture;
  // The background is stored as the shown picture, so it is made once and then replaced by the
  // first still.
  if (shown_.isNull()) shown_ = PresetPreview::background(PresetPreview::presetPixels);
  drawPicture(painter, area, 10, shown_, border_.toDouble());
  if (const double badge = badge_.toDouble(); badge > 0) {
    AlloText text(tr("Edited"), Allo::font(11, 600), {});
    text.layout();
    // The pill is the text's width rounded up plus 6 px on each side: 33.4 px of text gives 34 +
    // 12 = 46.
    const QRectF pill(area.left() + 5, area.top() + 5, std::ceil(text.size().width()) + 12, 18);
    painter.save();
    painter.setOpacity(painter.opacity() * badge);
    QColor back = Theme::inverse;
    back.setAlphaF(0.7f);
    painter.fillPath(Theme::pill(pill), back);
    text.draw(painter, QPointF(pill.left() + 6, pill.center().y() - text.size().height() / 2), Theme::ink);
    painter.restore();
  }
  // The ring's radius of 13 less the margin of 3 is the picture's 10, so both curves run parallel.
  // The animation tile does the same with 11 and 8.
  drawRing(painter, rect, 13, ring_.toDouble());
}

AnimationTile::AnimationTile(AnimationPreset preset, CaptionStyle style, bool selected, QWidget* parent)
    : TessikPressButton(parent),
      preset_(std::move(preset)),
      style_(std::move(style)),
      selected_(selected),
      ticker_(new FrameTicker(this, 0, [this](double now) {
        // The tick time must come from the same clock as the hover start, since momentAt subtracts
        // one from the other.
        lastTick_ = now;
        update();
      })) {
  ticker_->setActive(false);
  setUpTile(*this, preset_.name, ring_, selected_);
  connect(&ring_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  connect(&PresetPreviews::shared(), &PresetPreviews::ready, this, qOverload<>(&QWidget::update));
}

// The hover start stays as it is, so a running loop carries on in the new style instead of
// starting over.
void AnimationTile::setStyle(const CaptionStyle& style) {
  if (style_ == style) return;
  style_ = style;
  update();
}

void AnimationTile::setSelected(bool selected) {
  selected_ = selected;
  ring_.setTarget(selected ? 1.0 : 0.0, Motion::hover(), !isVisible());
}

double AnimationTile::loopPeriod(const QString& name) {
  return PresetPreview::duration(static_cast<int>(PresetPreview::words(name).size()));
}

bool AnimationTile::animating() const { return hoverStart_ && !Motion::reducesMotion(); }

std::optional<double> AnimationTile::momentAt(double now) const {
  if (!animating()) return std::nullopt;
  const double period = loopPeriod(preset_.name);
  double t = std::fmod(now - *hoverStart_, period);
  if (t < 0) t += period;
  return t;
}

int AnimationTile::heightForWidth(int width) const { return heightFor(width, 1.25); }

QSize AnimationTile::sizeHint() const { return {81, heightForWidth(81)}; }

void AnimationTile::enterEvent(QEnterEvent* event) {
  // The start must be set before animating() is asked, because that reads it. Setting the last
  // tick to the same time makes the first paint show moment 0 rather than a tick from an earlier
  // hover. With reduced motion the ticker stays off, yet the start still brightens the border.
  hoverStart_ = FrameClock::steadyNow();
  lastTick_ = *hoverStart_;
  ticker_->setActive(animating());
  update();
  TessikPressButton::enterEvent(event);
}

void AnimationTile::endHover() {
  hoverStart_.reset();
  ticker_->setActive(false);
  update();
}

void AnimationTile::leaveEvent(QEvent* event) {
  endHover();
  TessikPressButton::leaveEvent(event);
}

// A tile hidden under the pointer stops its ticker here, without depending on a leave event.
void AnimationTile::hideEvent(QHideEvent* event) {
  endHover();
  TessikPressButton::hideEvent(event);
}

QPainterPath AnimationTile::focusShape(const QRectF& rect) const { return Theme::continuous(rect, 11); }

void AnimationTile::paintContent(QPainter& painter, const QRectF& rect) {
  const QRectF area = pictureRect(rect);
  QImage picture;
  if (const std::optional<double> moment = momentAt(lastTick_)) {
    // Loop frames are not kept in shown_, so the resting still is back as soon as the hover ends.
    picture = PresetPreview::animation(style_, preset_.name, *moment);
  } else {
    if (const std::optional<QImage> still = PresetPreviews::shared().animationStill(style_, preset_.name)) shown_ = *still;
    if (shown_.isNull()) shown_ = PresetPreview::background(PresetPreview::animationPixels);
    picture = shown_;
  }
  drawPicture(painter, area, 8, picture, PresetTile::borderOpacity(hoverStart_.has_value(), selected_));
  drawRing(painter, rect, 11, ring_.toDouble());
}

MotionGroup::MotionGroup(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(6);
  auto* heading = new TextView(title, TypeStyle::footnote, Theme::textTertiary, {.maxLines = 1}, this);
  heading->setAccessibleName(title);
  heading->setAccessibleDescription(tr("Heading"));
  layout->addWidget(heading);
  // A null content leaves a heading on its own; otherwise the layout makes this widget the
  // content's parent.
  if (content) layout->addWidget(content);
}
