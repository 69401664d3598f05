/*
 * Provides the motion presets and the machinery that moves a value to a target over time. A preset
 * pairs a duration with an easing curve; springs get theirs from a critically damped formula cut
 * off where it has nearly settled. AnimatedValue::setTarget picks one of three paths: a jump, a
 * plain QVariantAnimation or, for springs on types made of numbers, a Glide. A glide shows the
 * target plus a sum of shrinking offsets, so a new target in mid-flight adds an offset instead of
 * restarting the motion. While gliding_ is set, the animation serves just as a clock.
 */
#include "Core/Motion.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantAnimation>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cmath>
#include <numbers>

namespace {

std::atomic<bool> reduced{false};

// The spring runs until it is within a thousandth of its target.
constexpr double settled = 0.001;

double settleTime(double response) {
  // x(t) = 1 - (1 + wt) e^(-wt); solve (1 + u) e^(-u) = settled for u = wt.
  double u = 1;
  // Newton's method. Starting at 1 avoids the zero slope at u = 0, and from there the steps
  // approach the root from below, to about 9.23. A response of 0.24 s then settles after 9.23 /
  // 26.18 = 0.353 s.
  for (int i = 0; i < 60; ++i) {
    const double f = (1 + u) * std::exp(-u) - settled;
    const double df = -u * std::exp(-u);
    u -= f / df;
  }
  return u / (2 * std::numbers::pi / response);
}

// QEasingCurve takes a plain function pointer that receives nothing but the fraction, so the
// response is built in as a template argument. It must match the response given to spring(), as
// 240 does 0.24, or curve and duration disagree.
template <int ResponseMs>
qreal springCurve(qreal fraction) {
  const double response = ResponseMs / 1000.0;
  const double t = fraction * settleTime(response);
  // Normalised so that the curve ends exactly on its target.
  return Motion::springProgress(t, response) / (1 - settled);
}

MotionPreset spring(double response, QEasingCurve::EasingFunction curve) {
  MotionPreset preset;
  preset.kind = MotionPreset::Kind::spring;
  preset.response = response;
  preset.duration = settleTime(response);
  preset.easing.setCustomType(curve);
  return preset;
}

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

MotionPreset timed(double duration, QEasingCurve curve) {
  MotionPreset preset;
  preset.duration = duration;
  preset.easing = std::move(curve);
  return preset;
}

// The platform's standard ease-out.
QEasingCurve easeOutCurve() { return bezier(0, 0, 0.58, 1); }

// The numbers a value is made of, for the types a glide can move.
std::optional<std::vector<double>> components(const QVariant& value) {
  // The order of the numbers must match fromComponents(). A type not listed gives no value, and
  // setTarget() then animates it the ordinary way.
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return std::vector<double>{value.toDouble()};
    case QMetaType::QPointF: {
      const QPointF p = value.toPointF();
      return std::vector<double>{p.x(), p.y()};
    }
    case QMetaType::QSizeF: {
      const QSizeF s = value.toSizeF();
      return std::vector<double>{s.width(), s.height()};
    }
    case QMetaType::QRectF: {
      const QRectF r = value.toRectF();
      return std::vector<double>{r.x(), r.y(), r.width(), r.height()};
    }
    case QMetaType::QColor: {
      const QColor c = value.value<QColor>();
      return std::vector<double>{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    default: return std::nullopt;
  }
}

QVariant fromComponents(const std::vector<double>& c, int type) {
  switch (type) {
    case QMetaType::Double: return c[0];
    case QMetaType::Float: return static_cast<float>(c[0]);
    case QMetaType::QPointF: return QPointF(c[0], c[1]);
    case QMetaType::QSizeF: return QSizeF(c[0], c[1]);
    case QMetaType::QRectF: return QRectF(c[0], c[1], c[2], c[3]);
    default: {
      // A target plus several offsets need not stay within 0..1, so channels are clamped before
      // the colour is built.
      const auto unit = [&](int i) { return static_cast<float>(std::clamp(c[i], 0.0, 1.0)); };
      return QVariant::fromValue(QColor::fromRgbF(unit(0), unit(1), unit(2), unit(3)));
    }
  }
}

}

// Each part runs for the whole milliseconds its preset's animations run.
void Glide::add(std::vector<double> offset, double at, const MotionPreset& preset) {
  parts_.push_back({std::move(offset), at, preset.milliseconds() / 1000.0, preset});
}

// Sums what is left of each part at time t, in seconds on the glide's clock. A part starts with
// its full offset and shrinks to nothing: an offset of -100 at progress 0.6 counts as -40.
std::vector<double> Glide::offset(double t) const {
  std::vector<double> sum;
  for (const Part& part : parts_) {
    if (sum.size() < part.offset.size()) sum.resize(part.offset.size(), 0.0);
    const double left = part.duration > 0 ? 1 - part.preset.progress((t - part.start) / part.duration)
                                          : (t < part.start ? 1.0 : 0.0);
    for (size_t i = 0; i < part.offset.size(); ++i) sum[i] += part.offset[i] * left;
  }
  return sum;
}

double Glide::end() const {
  double end = -std::numeric_limits<double>::infinity();
  for (const Part& part : parts_) end = std::max(end, part.start + part.duration);
  return end;
}

// Moves the clock's zero to the given time: a part begun at 0 and rebased at 0.1 starts at -0.1,
// so its progress carries on unbroken.
void Glide::rebase(double at) {
  for (Part& part : parts_) part.start -= at;
}

void Glide::prune(double t) {
  std::erase_if(parts_, [t](const Part& part) { return part.start + part.duration <= t; });
}

int MotionPreset::milliseconds() const { return static_cast<int>(std::lround(duration * 1000)); }

double MotionPreset::progress(double fraction) const {
  return easing.valueForProgress(std::clamp(fraction, 0.0, 1.0));
}

namespace Motion {

// Motion from 0 to 1 that starts at rest and nears 1 without overshooting. It never quite arrives,
// which is why springCurve() rescales it.
double springProgress(double t, double response) {
  if (t <= 0) return 0;
  const double w = 2 * std::numbers::pi / response;
  return 1 - (1 + w * t) * std::exp(-w * t);
}

const MotionPreset& dock() {
  static const MotionPreset preset = spring(0.24, &springCurve<240>);
  return preset;
}

const MotionPreset& swap() {
  static const MotionPreset preset = spring(0.18, &springCurve<180>);
  return preset;
}

const MotionPreset& enter() {
  static const MotionPreset preset = timed(0.15, easeOutCurve());
  return preset;
}

const MotionPreset& exit() {
  static const MotionPreset preset = timed(0.10, easeOutCurve());
  return preset;
}

const MotionPreset& hover() {
  static const MotionPreset preset = timed(0.08, easeOutCurve());
  return preset;
}

const MotionPreset& press() {
  static const MotionPreset preset = timed(0.10, easeOutCurve());
  return preset;
}

const MotionPreset& screen() {
  static const MotionPreset preset = timed(0.35, bezier(0.23, 1.0, 0.32, 1.0));
  return preset;
}

const MotionPreset& follow() {
  static const MotionPreset preset = spring(0.45, &springCurve<450>);
  return preset;
}

MotionPreset easeOut(double seconds) { return timed(seconds, easeOutCurve()); }

bool reducesMotion() { return reduced.load(); }
void setReducesMotion(bool on) { reduced.store(on); }

void configure(QVariantAnimation& animation, const MotionPreset& preset) {
  animation.setDuration(preset.milliseconds());
  animation.setEasingCurve(preset.easing);
}

}

AnimatedValue::AnimatedValue(QVariant initial, QObject* parent)
    : QObject(parent), value_(initial), target_(std::move(initial)) {}

bool AnimatedValue::animating() const {
  return animation_ && animation_->state() == QAbstractAnimation::Running;
}

QVariantAnimation* AnimatedValue::animation() const {
  return animation_ && animation_->state() != QAbstractAnimation::Stopped ? animation_ : nullptr;
}

void AnimatedValue::jumpTo(const QVariant& value) {
  // Stopping partway emits no finished signal, so the glide state is cleared here as well.
  if (animation_) animation_->stop();
  glide_.clear();
  gliding_ = false;
  target_ = value;
  if (value_ == value) return;
  value_ = value;
  emit changed();
}

void AnimatedValue::ensureAnimation() {
  if (animation_) return;
  animation_ = new QVariantAnimation(this);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (gliding_) return showGlide();
    value_ = v;
    emit changed();
  });
  // Interpolation may round (colours step in bytes): the end is the target itself.
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    glide_.clear();
    gliding_ = false;
    if (value_ == target_) return;
    value_ = target_;
    emit changed();
  });
}

void AnimatedValue::showGlide() {
  // Has a value whenever a glide runs, since glideTo() refuses targets without components.
  const auto target = components(target_);
  const std::vector<double> offset = glide_.offset(animation_->currentTime() / 1000.0);
  std::vector<double> shown = *target;
  for (size_t i = 0; i < shown.size() && i < offset.size(); ++i) shown[i] += offset[i];
  value_ = fromComponents(shown, target_.typeId());
  emit changed();
}

bool AnimatedValue::glideTo(const QVariant& target, const MotionPreset& preset) {
  const auto to = components(target);
  const bool inFlight = gliding_ && animation();
  // In flight the glide goes on from the old target; at rest it starts from the value shown.
  const QVariant& origin = inFlight ? target_ : value_;
  const auto from = components(origin);
  if (!to || !from || target.typeId() != origin.typeId()) return false;
  ensureAnimation();
  if (inFlight) {
    const double now = animation_->currentTime() / 1000.0;
    // Pruned first, because now is still on the old clock; rebasing then makes this moment 0,
    // where the new part begins.
    glide_.prune(now);
    glide_.rebase(now);
  } else {
    glide_.clear();
  }
  std::vector<double> offset(to->size());
  // Keeps the shown value continuous. On the way from 0 to 100 and now at 50, the old part
  // contributes -50; a new target of 40 adds 100 - 40 = 60, and 40 + 60 - 50 is still 50.
  for (size_t i = 0; i < offset.size(); ++i) offset[i] = (*from)[i] - (*to)[i];
  glide_.add(std::move(offset), 0, preset);
  target_ = target;
  gliding_ = true;
  animation_->stop();
  // Long enough for the part that ends last: a 661 ms spring retargeted after 100 ms by one of 353
  // ms still runs another 561 ms.
  animation_->setDuration(static_cast<int>(std::lround(glide_.end() * 1000)));
  // valueChanged fires when the interpolated number changes, so a plain run from 0 to 1 gives a
  // steady stream of ticks.
  animation_->setEasingCurve(QEasingCurve::Linear);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->start();
  return true;
}

void AnimatedValue::setTarget(const QVariant& target, const MotionPreset& preset, bool instant) {
  // Asking again for the same target does not restart a motion already under way.
  if (target == target_ && (animating() || value_ == target)) return;
  if (instant || (honoursReduced_ && Motion::reducesMotion()) || preset.milliseconds() <= 0) {
    jumpTo(target);
    return;
  }
  if (preset.kind == MotionPreset::Kind::spring && glideTo(target, preset)) return;
  glide_.clear();
  // Cleared before the animation is touched, so its reports take the plain path in
  // ensureAnimation() and not showGlide(). The motion then starts from the value now shown.
  gliding_ = false;
  target_ = target;
  ensureAnimation();
  animation_->stop();
  Motion::configure(*animation_, preset);
  // Rewound before the new end is set: a stopped animation sits at its end and
  // would report the new target for a moment.
  animation_->setStartValue(value_);
  animation_->setCurrentTime(0);
  animation_->setEndValue(target);
  animation_->start();
}
