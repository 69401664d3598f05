#include "Core/Motion.h"

#include <QPointF>
#include <QVariantAnimation>

#include <atomic>
#include <cmath>
#include <numbers>

namespace {

std::atomic<bool> reduced{false};

// The spring runs until it is within a thousandth of its target.
constexpr double settled = 0.001;

double settleTime(double response) {
  // x(t) = 1 - (1 + wt) e^(-wt); solve (1 + u) e^(-u) = settled for u = wt.
  double u = 1;
  for (int i = 0; i < 60; ++i) {
    const double f = (1 + u) * std::exp(-u) - settled;
    const double df = -u * std::exp(-u);
    u -= f / df;
  }
  return u / (2 * std::numbers::pi / response);
}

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

}

int MotionPreset::milliseconds() const { return static_cast<int>(std::lround(duration * 1000)); }

double MotionPreset::progress(double fraction) const {
  return easing.valueForProgress(std::clamp(fraction, 0.0, 1.0));
}

namespace Motion {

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
  if (animation_) animation_->stop();
  target_ = value;
  if (value_ == value) return;
  value_ = value;
  emit changed();
}

void AnimatedValue::setTarget(const QVariant& target, const MotionPreset& preset, bool instant) {
  if (target == target_ && (animating() || value_ == target)) return;
  if (instant || (honoursReduced_ && Motion::reducesMotion()) || preset.milliseconds() <= 0) {
    jumpTo(target);
    return;
  }
  target_ = target;
  if (!animation_) {
    animation_ = new QVariantAnimation(this);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      value_ = v;
      emit changed();
    });
    // Interpolation may round (colours step in bytes): the end is the target itself.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
      if (value_ == target_) return;
      value_ = target_;
      emit changed();
    });
  }
  animation_->stop();
  Motion::configure(*animation_, preset);
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->start();
}
