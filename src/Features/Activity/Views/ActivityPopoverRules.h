#pragma once

#include <functional>

// When the activity button's popover opens and closes, apart from any screen:
// a click opens the work list or the results (or closes them), a notice of
// finished exports opens by itself and closes after 4 s, and the results are
// acknowledged only when the list-or-results popover closes. The timer is
// injected; a wait that was replaced closes nothing.
class ActivityPopoverRules {
public:
  enum class Popover { none, notice, list };
  // Calls fn once after ms milliseconds unless the returned cancel runs first.
  using Timer = std::function<std::function<void()>(int ms, std::function<void()> fn)>;
  static constexpr int noticeMs = 4000;

  ActivityPopoverRules(Timer timer, std::function<void()> acknowledge);
  ~ActivityPopoverRules();

  Popover popover() const { return popover_; }

  // A click on the button.
  void click(bool canOpen);
  // Escape or a press outside closed the popover.
  void dismissed();
  // The model's notice changed to present or absent.
  void noticeChanged(bool present);
  // canOpen turned false: closes without acknowledging.
  void cannotOpen();
  // A row of the work list was opened.
  void rowOpened();

  // Told after every change of the popover.
  std::function<void(Popover)> onChange = [](Popover) {};

private:
  void set(Popover popover);

  Timer timer_;
  std::function<void()> acknowledge_;
  Popover popover_ = Popover::none;
  std::function<void()> cancelWait_;
  int generation_ = 0;
};

// "99+" from 100 items on.
inline const char* const activityCountCap = "99+";
