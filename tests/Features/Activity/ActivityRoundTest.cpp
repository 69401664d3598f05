/*
 * Feeds ActivityRound lists of steps and checks the outcome and the progress after each update.
 * One round lives through a whole list of updates, because the shares reached and the failures met
 * carry over. Once no step is active any more, the update returns how the round ended and the
 * round is empty again, with progress 0.
 */
#include "Features/Activity/ActivityRound.h"

#include <gmock/gmock.h>

#include <limits>

namespace {

using State = ActivityStep::State;
using Outcome = ActivityRound::Outcome;

const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000a}"));
const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-00000000000b}"));

struct Update {
  QList<ActivityStep> steps;
  Outcome outcome;
  double progress;
};

// Plays the updates on one new round; the two traces put the case's name and the update's index
// into a failure message.
void play(const char* name, const std::vector<Update>& updates) {
  SCOPED_TRACE(name);
  ActivityRound round;
  for (std::size_t i = 0; i < updates.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(round.update(updates[i].steps), updates[i].outcome);
    EXPECT_NEAR(round.progress(), updates[i].progress, 1e-9);
  }
}

// Progress is the mean over the counted steps: an active step gives 0.95 of its highest share so
// far, a done one gives 1. One done and one at 0.5 make (1 + 0.475) / 2 = 0.7375.
TEST(ActivityRoundTest, SharesNeverMoveBackAndFinishedStepsCountWhole) {
  play("a transcription alone", {
      {{{a, State::active(0)}}, Outcome::ongoing, 0},
      {{{a, State::active(0.08 + 0.88 * 0.5)}}, Outcome::ongoing, 0.95 * 0.52},
      {{{a, State::active(0.97)}}, Outcome::ongoing, 0.95 * 0.97},
      {{{a, State::done()}}, Outcome::succeeded, 0},
  });
  play("a second size pass starting over keeps the share reached", {
      {{{a, State::active(0.8)}}, Outcome::ongoing, 0.76},
      {{{a, State::active(0.3)}}, Outcome::ongoing, 0.76},
      {{{a, State::active(0.9)}}, Outcome::ongoing, 0.855},
  });
  play("a step joining at 0 lowers the fraction; a done step counts as 1", {
      {{{a, State::active(0.5)}}, Outcome::ongoing, 0.475},
      {{{a, State::active(0.5)}, {b, State::active(0)}}, Outcome::ongoing, 0.2375},
      {{{a, State::done()}, {b, State::active(0.5)}}, Outcome::ongoing, (1 + 0.475) / 2},
      {{{a, State::done()}, {b, State::done()}}, Outcome::succeeded, 0},
  });
  // NaN and -1 count as 0, and 3 counts as 1.
  play("out-of-range progress", {
      {{{a, State::active(std::numeric_limits<double>::quiet_NaN())}, {b, State::active(-1)}}, Outcome::ongoing, 0},
      {{{a, State::active(3)}, {b, State::active(1)}}, Outcome::ongoing, 0.95},
  });
}

TEST(ActivityRoundTest, TheOutcomeTellsWhetherAnythingFinishedWellAndNothingFailed) {
  play("cancelling the only step", {
      {{{a, State::active(0.4)}}, Outcome::ongoing, 0.38},
      {{{a, State::canceled()}}, Outcome::unsuccessful, 0},
  });
  // The failed step leaves the mean, so b alone gives 0.95 * 0.5 = 0.475, but the failure still
  // decides the outcome.
  play("one failure spoils a success", {
      {{{a, State::active(0)}, {b, State::active(0)}}, Outcome::ongoing, 0},
      {{{a, State::failed()}, {b, State::active(0.5)}}, Outcome::ongoing, 0.475},
      {{{a, State::failed()}, {b, State::done()}}, Outcome::unsuccessful, 0},
  });
  play("a step that disappears leaves like a cancelled one", {
      {{{a, State::active(0.2)}, {b, State::active(0.2)}}, Outcome::ongoing, 0.19},
      {{{b, State::done()}}, Outcome::succeeded, 0},
  });
  // If a counted here, the second update would read 0.5 instead of 0.
  play("steps finished before the round began do not count", {
      {{{a, State::done()}, {b, State::failed()}}, Outcome::unsuccessful, 0},
      {{{a, State::done()}, {b, State::active(0)}}, Outcome::ongoing, 0},
      {{{a, State::done()}, {b, State::done()}}, Outcome::succeeded, 0},
  });
}

TEST(ActivityRoundTest, AnEndedRoundStartsOverEmpty) {
  ActivityRound round;
  round.update({{a, State::active(0.5)}, {b, State::active(0.5)}});
  round.update({{a, State::failed()}, {b, State::active(0.6)}});
  EXPECT_TRUE(round.failed);
  // a is gone from the list, yet its remembered failure still spoils the round.
  EXPECT_EQ(round.update({{b, State::done()}}), Outcome::unsuccessful);
  EXPECT_EQ(round, ActivityRound{});
  // The next round knows nothing of the failure before it.
  round.update({{a, State::active(0)}});
  EXPECT_EQ(round.update({{a, State::done()}}), Outcome::succeeded);
}

}  // namespace
