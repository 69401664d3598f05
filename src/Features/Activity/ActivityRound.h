#pragma once

#include "Features/Activity/ActivityStep.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

// One round of work, from the first update that sees an active step to the
// first that sees none. Each active step holds a share that never moves back
// and never passes 0.95; finished steps count as whole.
struct ActivityRound {
  enum class Outcome {
    ongoing,      // some step is still active
    succeeded,    // nothing active any more, something finished well, nothing failed
    unsuccessful  // nothing active any more, and nothing finished well or something failed
  };

  QHash<QUuid, double> shares;  // every step active now
  QSet<QUuid> done;             // active in this round, since finished well
  bool failed = false;          // a step active in this round has failed

  bool operator==(const ActivityRound&) const = default;

  // Folds the steps of now into the round; an ended round resets to empty.
  Outcome update(const QList<ActivityStep>& steps);
  // (shares + finished steps) / (active steps + finished steps); 0 for an empty round.
  double progress() const;
  bool isEmpty() const { return shares.isEmpty() && done.isEmpty() && !failed; }
};
