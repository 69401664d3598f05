#pragma once

#include <QUuid>

// One unit of work as the activity model sees it: a document's opening or
// transcription, or an export job.
struct ActivityStep {
  struct State {
    enum class Kind { active, done, failed, canceled };
    Kind kind = Kind::active;
    double progress = 0;  // 0...1, active only

    static State active(double progress) { return {Kind::active, progress}; }
    static State done() { return {Kind::done, 0}; }
    static State failed() { return {Kind::failed, 0}; }
    static State canceled() { return {Kind::canceled, 0}; }
    bool operator==(const State&) const = default;
  };

  QUuid id;  // a document id or a job id
  State state;

  bool operator==(const ActivityStep&) const = default;
};
