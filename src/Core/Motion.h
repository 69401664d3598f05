#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariant>

#include <optional>
#include <vector>

class QVariantAnimation;

// The shared animation presets. Springs are critically damped: they settle
// without overshoot, so each one runs as a fixed-length curve that reaches
// its target exactly at the end.
struct MotionPreset {
  enum class Kind { spring, curve };

  Kind kind = Kind::curve;
  double response = 0;  // seconds; springs only
  double duration = 0;  // seconds the animation runs
  QEasingCurve easing;

  int milliseconds() const;
  // Progress 0...1 of the animated value at a fraction 0...1 of the duration.
  double progress(double fraction) const;
};

namespace Motion {

const MotionPreset& dock();
const MotionPreset& swap();
const MotionPreset& enter();
const MotionPreset& exit();
const MotionPreset& hover();
const MotionPreset& press();
const MotionPreset& screen();
// A critically damped spring of response 0.45 s, for a view leaning after the pointer.
const MotionPreset& follow();

// A plain ease-out over a duration, for values that follow a changing number.
MotionPreset easeOut(double seconds);

// The critically damped spring's progress at t seconds for a response time.
double springProgress(double t, double response);

// The application-wide reduce-motion flag: animated changes happen at once.
bool reducesMotion();
void setReducesMotion(bool on);

// Runs an animation with a preset's duration and curve.
void configure(QVariantAnimation& animation, const MotionPreset& preset);

}

// A movement made of displacements from a target, each easing away along its
// preset from the moment it was added. Re-aiming a moving value adds the step
// from the old target to the new one, so the movement in flight carries on: a
// spring keeps its speed and heads for the new target. Times are seconds.
class Glide {
public:
  // Adds a displacement (one number per component) at time `at`.
  void add(std::vector<double> offset, double at, const MotionPreset& preset);
  // What is left of the displacements at time t.
  std::vector<double> offset(double t) const;
  // When the last displacement has eased away; minus infinity when empty.
  double end() const;
  // Moves the time origin to `at`: what was at time `at` is now at 0.
  void rebase(double at);
  // Forgets the displacements that have eased away by time t.
  void prune(double t);
  void clear() { parts_.clear(); }
  bool empty() const { return parts_.empty(); }

private:
  struct Part {
    std::vector<double> offset;
    double start;
    double duration;
    MotionPreset preset;
  };
  std::vector<Part> parts_;
};

// One animated value (a double, QColor, QRectF, QPointF...): setTarget moves it
// along a preset, or at once when `instant` is set or motion is reduced. A
// spring re-aimed in flight keeps its speed (a Glide); a curve starts again
// from the value shown.
class AnimatedValue : public QObject {
  Q_OBJECT

public:
  explicit AnimatedValue(QVariant initial, QObject* parent = nullptr);

  QVariant value() const { return value_; }
  QVariant target() const { return target_; }
  double toDouble() const { return value_.toDouble(); }
  bool animating() const;

  void setTarget(const QVariant& target, const MotionPreset& preset, bool instant = false);
  void jumpTo(const QVariant& value);
  // A short fade that moves nothing may run even where motion is reduced.
  void setHonoursReducedMotion(bool on) { honoursReduced_ = on; }
  // The running animation, for stepping it; none when the value rests.
  QVariantAnimation* animation() const;

signals:
  void changed();

private:
  void ensureAnimation();
  bool glideTo(const QVariant& target, const MotionPreset& preset);
  void showGlide();

  QVariant value_;
  QVariant target_;
  QVariantAnimation* animation_ = nullptr;
  // Springs over numeric values: the value is the target plus the glide's offset.
  Glide glide_;
  bool gliding_ = false;
  bool honoursReduced_ = true;
};
