/*
 * Holds a single popover state that is changed only in set(), which also ends or starts the
 * notice's wait. The other methods decide the next state and whether the results are acknowledged
 * first.
 */
#include "Features/Activity/Views/ActivityPopoverRules.h"

ActivityPopoverRules::ActivityPopoverRules(Timer timer, std::function<void()> acknowledge)
    : timer_(std::move(timer)), acknowledge_(std::move(acknowledge)) {}

ActivityPopoverRules::~ActivityPopoverRules() {
  if (cancelWait_) cancelWait_();
}

void ActivityPopoverRules::click(bool canOpen) {
  if (!canOpen) return;
  if (popover_ == Popover::list) {
    acknowledge_();
    set(Popover::none);
  } else {
    set(Popover::list);
  }
}

void ActivityPopoverRules::dismissed() {
  if (popover_ == Popover::list) acknowledge_();
  set(Popover::none);
}

void ActivityPopoverRules::noticeChanged(bool present) {
  // A notice never takes the place of an open list.
  if (present && popover_ == Popover::none) set(Popover::notice);
}

void ActivityPopoverRules::cannotOpen() { set(Popover::none); }

void ActivityPopoverRules::rowOpened() { dismissed(); }

void ActivityPopoverRules::set(Popover popover) {
  // Every change replaces the pending wait, whatever the new value.
  if (cancelWait_) {
    cancelWait_();
    cancelWait_ = nullptr;
  }
  // A wait that fires in spite of its cancel carries an older number and is ignored.
  const int generation = ++generation_;
  const bool changed = popover_ != popover;
  popover_ = popover;
  if (popover == Popover::notice) {
    cancelWait_ = timer_(noticeMs, [this, generation] {
      if (generation != generation_ || popover_ != Popover::notice) return;
      // This wait has already run, so set() must not cancel it.
      cancelWait_ = nullptr;
      set(Popover::none);
    });
  }
  if (changed) onChange(popover_);
}
