#pragma once

#include "Components/FilledPressButton.h"
#include "Core/Tab.h"
#include "Features/Activity/Activity.h"
#include "Features/Activity/Views/ActivityPopoverRules.h"

#include <functional>
#include <memory>

class CoalescedRefresh;
class FrameTicker;
class LayoutSlide;
class Popover;
class QScrollArea;
class QWidget;

// The header's activity ring: hidden while nothing runs; a spinner or
// progress ring with the item count while work runs; a check or an alert when
// the round ended. Its popover shows the work list with Cancel, the export
// results with "Show in File Manager" and "Retry", or, by itself for 4 s, the
// notice of files just exported. It drives the activity model: it hands it the
// steps whenever they change and acknowledges the results when they close.
class ActivityButton : public FilledPressButton {
  Q_OBJECT

public:
  using Timer = ActivityPopoverRules::Timer;

  ActivityButton(Activity& activity, CaptionStore& captions, std::function<void(Tab)> onOpen, Timer timer = {},
                 QWidget* parent = nullptr);
  ~ActivityButton() override;

  // The count inside the ring: the number, "99+" from 100 on.
  static QString countText(int count);
  // Whether a click opens anything: while running, or with result jobs.
  bool canOpen() const;
  ActivityPopoverRules::Popover popoverState() const { return rules_.popover(); }
  Popover* popover() const { return popover_; }
  // How far the ring has turned into the check or alert icon: 0 running, 1 finished.
  double finishedAmount() const { return finished_.toDouble(); }
  AnimatedValue& finishedValue() { return finished_; }
  // The work-list row of an item, while the list shows.
  QWidget* row(const QUuid& id) const;
  // Moves the rows into their new places as work comes and goes.
  LayoutSlide* rowSlide() const { return rowSlide_; }
  // The height of the list's scroll area, which follows its rows as they come and go.
  AnimatedValue& listHeight() { return listHeight_; }
  // Draws the ring of a state into a square.
  static void paintRing(QPainter& painter, const QRectF& square, const Activity::Phase& phase, int count, bool failed,
                        double seconds);

  QSize sizeHint() const override { return {32, 32}; }

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
  void watchProjects();
  void refresh();
  void showPopover(ActivityPopoverRules::Popover state);
  QWidget* makeContent(ActivityPopoverRules::Popover state);
  QScrollArea* listArea() const;

  Activity& activity_;
  CaptionStore& captions_;
  std::function<void(Tab)> onOpen_;
  ActivityPopoverRules rules_;
  Popover* popover_;
  FrameTicker* ticker_;
  LayoutSlide* rowSlide_;
  CoalescedRefresh* steps_ = nullptr;
  bool closingByRule_ = false;
  QList<QUuid> lastItemIDs_;
  bool listShown_ = false;
  AnimatedValue finished_{0.0};
  AnimatedValue listHeight_{0.0};
  // The running ring last shown, for fading it out as the round finishes.
  Activity::Phase lastRunning_;
  int lastCount_ = 0;
};
