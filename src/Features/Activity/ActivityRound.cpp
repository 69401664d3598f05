/*
 * Folds successive step lists into one round: a step joins when active, counts as done only if the
 * previous update had it active, and the round resets itself once no step is active.
 */
#include "Features/Activity/ActivityRound.h"

#include <algorithm>
#include <cmath>

namespace {

double shareOf(double progress) {
  if (std::isnan(progress) || progress < 0) return 0;
  if (progress >= 1) return 0.95;
  return 0.95 * progress;
}

}  // namespace

ActivityRound::Outcome ActivityRound::update(const QList<ActivityStep>& steps) {
  QHash<QUuid, double> next;
  for (const ActivityStep& step : steps) {
    using Kind = ActivityStep::State::Kind;
    switch (step.state.kind) {
      case Kind::active:
        done.remove(step.id);
        // Taking the larger share keeps a step from falling back between updates.
        next[step.id] = std::max(shareOf(step.state.progress), shares.value(step.id, 0));
        break;
      case Kind::done:
        // A step that was already done when the round began does not count.
        if (shares.contains(step.id)) done.insert(step.id);
        break;
      case Kind::failed:
        if (shares.contains(step.id)) failed = true;
        break;
      case Kind::canceled:
        break;
    }
  }
  shares = std::move(next);
  if (!shares.isEmpty()) return Outcome::ongoing;
  // One failure makes the whole round unsuccessful, whatever else was done.
  const Outcome outcome = !done.isEmpty() && !failed ? Outcome::succeeded : Outcome::unsuccessful;
  *this = ActivityRound{};
  return outcome;
}

double ActivityRound::progress() const {
  const qsizetype count = shares.size() + done.size();
  if (count == 0) return 0;
  double sum = double(done.size());
  for (double share : shares) sum += share;
  // One step done and one at 0.5 give (1 + 0.475) / 2 = 0.7375.
  return sum / double(count);
}
