/*
 * Runs the popover rules through short rows of user actions and timer events, then checks which
 * popover is left open and how often the list was acknowledged. No real time passes: the rules
 * receive a hand-worked timer that records the waits they ask for, and a step fires one of them.
 * Each row builds its own timer, counter and rules, so nothing carries over.
 */
#include "Features/Activity/Views/ActivityPopoverRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using P = ActivityPopoverRules::Popover;

// A timer that fires only when told; cancelled waits stay in the list but do nothing.
struct ManualTimer {
  struct Wait {
    int ms;
    std::function<void()> fn;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Wait>> waits;

  ActivityPopoverRules::Timer timer() {
    // The returned function points back at this object, so a ManualTimer must stay where it is and
    // outlive the rules; the tests declare it first.
    return [this](int ms, std::function<void()> fn) {
      auto wait = std::make_shared<Wait>(Wait{ms, std::move(fn)});
      waits.push_back(wait);
      // The list and the cancel function share one Wait, so the flag set here is the one fire()
      // reads, even after the vector has grown.
      return std::function<void()>([wait] { wait->cancelled = true; });
    };
  }
  // Runs a wait even when it was cancelled, as a late timer would.
  void fire(size_t index, bool evenCancelled = false) {
    auto wait = waits.at(index);
    if (!wait->cancelled || evenCancelled) wait->fn();
  }
};

}

TEST(ActivityPopoverRulesTest, OpensClosesAndAcknowledgesAsTheRulesSay) {
  enum class Do { click, clickClosed, dismiss, notice, noCanOpen, row, fireLast, fireFirstLate };
  const struct {
    const char* name;
    std::vector<Do> steps;
    P end;
    int acknowledged;
  } rows[] = {
      {"a click opens the list", {Do::click}, P::list, 0},
      {"a second click closes and acknowledges", {Do::click, Do::click}, P::none, 1},
      {"a click while nothing can open does nothing", {Do::clickClosed}, P::none, 0},
      {"dismissing the list acknowledges", {Do::click, Do::dismiss}, P::none, 1},
      {"a notice opens by itself", {Do::notice}, P::notice, 0},
      {"the notice closes after 4 s without acknowledging", {Do::notice, Do::fireLast}, P::none, 0},
      {"dismissing the notice does not acknowledge", {Do::notice, Do::dismiss}, P::none, 0},
      {"a notice over the open list is not shown", {Do::click, Do::notice}, P::list, 0},
      {"a click on the notice shows the list", {Do::notice, Do::click}, P::list, 0},
      {"a stale 4 s wait closes nothing", {Do::notice, Do::click, Do::fireFirstLate}, P::list, 0},
      {"canOpen turning false closes without acknowledging", {Do::click, Do::noCanOpen}, P::none, 0},
      {"opening a row acknowledges and closes", {Do::click, Do::row}, P::none, 1},
      {"opening a row from the notice does not acknowledge", {Do::notice, Do::row}, P::none, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ManualTimer timer;
    int acknowledged = 0;
    ActivityPopoverRules rules(timer.timer(), [&] { ++acknowledged; });
    for (Do step : row.steps) {
      switch (step) {
        case Do::click: rules.click(true); break;
        case Do::clickClosed: rules.click(false); break;
        case Do::dismiss: rules.dismissed(); break;
        case Do::notice: rules.noticeChanged(true); break;
        case Do::noCanOpen: rules.cannotOpen(); break;
        case Do::row: rules.rowOpened(); break;
        // Needs an earlier step that started a wait: with none, size() - 1 wraps to a huge index
        // and at() throws.
        case Do::fireLast: timer.fire(timer.waits.size() - 1); break;
        // Wait 0 belongs to the notice that the click has already replaced with the list. Running
        // it despite its cancellation must leave the list open, so the rules can't depend on
        // cancelling alone.
        case Do::fireFirstLate: timer.fire(0, true); break;
      }
    }
    EXPECT_EQ(rules.popover(), row.end);
    EXPECT_EQ(acknowledged, row.acknowledged);
  }
}

TEST(ActivityPopoverRulesTest, TheNoticeWaitsFourSeconds) {
  ManualTimer timer;
  ActivityPopoverRules rules(timer.timer(), [] {});
  rules.noticeChanged(true);
  ASSERT_EQ(timer.waits.size(), 1u);
  EXPECT_EQ(timer.waits[0]->ms, 4000);
  rules.click(true);
  EXPECT_TRUE(timer.waits[0]->cancelled);
}
