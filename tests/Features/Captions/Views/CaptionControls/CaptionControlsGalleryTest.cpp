/*
 * Draws the caption controls into two pictures for looking at. The first test goes through
 * StateSheet, which builds a new control for each state, sends it input events, renders it and
 * places only the resulting image. The second places live widgets and leaves them in the state to
 * be shown until the gallery is saved. The expectations cover the window becoming active and the
 * save returning a path, so a changed look fails nothing here. Reduced motion and the frame clock
 * are set through static calls and have to be put back before a test ends.
 */
#include "Features/Captions/Views/CaptionControls/ColorWell.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/ControlSection.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Features/Captions/Views/CaptionControls/StepperPill.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Features/Captions/Views/EasingEditor/EasingEditor.h"
#include "Features/Captions/Views/StylePanel/PositionPad.h"

#include "Components/FrameClock.h"
#include "Components/KitEvents.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Core/Motion.h"
#include "Core/Theme.h"
#include "Support/Gallery.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

using TestSupport::Gallery;
using TestSupport::Picture;

enum class State { rest, hover, pressed, disabled, focused };

const char* name(State state) {
  switch (state) {
    case State::rest: return "rest";
    case State::hover: return "hover";
    case State::pressed: return "pressed";
    case State::disabled: return "disabled";
    case State::focused: return "focused";
  }
  return "";
}

// Puts a control into a state inside the gallery's window and takes its
// picture at once, so states that only one control can hold at a time (focus,
// a pressed button) all show side by side.
class StateSheet {
public:
  // Keeps a reference only, so the gallery must outlive the sheet.
  explicit StateSheet(Gallery& gallery) : gallery_(gallery) {}

  // Calls make once per state, so it must return a new widget every time; the row takes that
  // widget over and deletes it. The optional target picks the child that receives the state, while
  // the picture still shows the whole control. Without a target the control itself is acted on.
  void row(const QString& title, const std::function<QWidget*()>& make, QSize size,
           const std::function<QWidget*(QWidget*)>& target = {}) {
    gallery_.caption(title);
    gallery_.newRow();
    for (State state : {State::rest, State::hover, State::pressed, State::disabled, State::focused}) {
      QWidget* control = make();
      control->setParent(gallery_.host());
      // A size passed as {} is a default QSize, which is invalid (-1 by -1), so the control falls
      // back to its own size hint.
      control->resize(size.isValid() ? size : control->sizeHint());
      control->move(0, 3900);
      // Has to come before apply: a widget holds keyboard focus only while it is visible.
      control->show();
      QWidget* acted = target ? target(control) : control;
      apply(acted, state);
      // Lets the events caused by the new state be handled before the picture is taken.
      QCoreApplication::processEvents();
      const QImage image = TestSupport::renderWidget(control, Theme::panel);
      // Let go outside, so the press clicks nothing (a colour well would open its dialog).
      if (state == State::pressed) KitEvents::release(acted, QPointF(-500, -500));
      // The acted widget may be a child of the control and dies with it, so the release above has
      // to come first and nothing may use either pointer afterwards.
      delete control;
      gallery_.place(new Picture(image), 10);
      gallery_.caption(name(state));
    }
    gallery_.newRow();
  }

private:
  // Leaves the widget in the state and undoes nothing. Only a press needs letting go, which the
  // caller does once the picture is taken; the other states end when the control is deleted.
  static void apply(QWidget* w, State state) {
    const QPointF centre = QRectF(w->rect()).center();
    switch (state) {
      case State::rest: break;
      case State::hover: KitEvents::hover(w, centre); break;
      case State::pressed:
        // A real pointer is over a widget before it presses it, so the hover goes first.
        KitEvents::hover(w, centre);
        KitEvents::press(w, centre);
        break;
      case State::disabled: w->setEnabled(false); break;
      case State::focused:
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        break;
    }
  }

  Gallery& gallery_;
};

TEST(CaptionControlsGalleryTest, WritesEveryControlInEachState) {
  Sandbox sandbox;
  // Each picture is taken right after its state is applied, which leaves no time for an animation
  // to finish.
  Motion::setReducesMotion(true);
  Gallery gallery(1720);
  gallery.host()->activateWindow();
  // Keyboard focus exists only in an active window, so the focused column depends on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(gallery.host()));
  StateSheet sheet(gallery);

  gallery.section("Slider");
  sheet.row("TessikSlider: size 72 of 24...160, readout column", [] {
    return new TessikSlider("Size", 72, {24, 160}, 1, nullptr, {});
  }, QSize(200, 22));
  gallery.section("Stepper");
  sheet.row("StepperPill: 2 lines (minus and plus buttons take the pointer)", [] {
    // The cast holds because the target receives exactly what the make function of the same row
    // returned.
    return new StepperPill("Lines", "2", true, true, {}, {});
  }, {}, [](QWidget* pill) { return static_cast<StepperPill*>(pill)->plusButton(); });
  gallery.section("Colour well");
  sheet.row("ColorWell: highlight yellow, then text white at 60 %", [] {
    // Channels run from 0 to 1, so the byte value 212 becomes 212 / 255, about 0.83.
    return new ColorWell("Highlight", {1, 212.0 / 255, 59.0 / 255, 1}, {});
  }, {});
  sheet.row("", [] { return new ColorWell("Text", {1, 1, 1, 0.6}, {}); }, {});
  gallery.section("Inline field");
  sheet.row("InlineField: empty shows its label; with text", [] {
    return new InlineField("Find in captions", "", {});
  }, QSize(200, 30));
  sheet.row("", [] { return new InlineField("Name", "Interview, take 2", {}); }, QSize(200, 30));
  gallery.section("Section with advanced part");
  // Returns a factory instead of a widget, since a row needs five separate sections. The two flags
  // are captured by value and so stay valid after this call returns.
  const auto section = [](bool expanded, bool edited) {
    return [expanded, edited] {
      auto* content = new QWidget;
      auto* rows = new QVBoxLayout(content);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->addWidget(new ControlRow("Size", new TessikSlider("Size", 72, {24, 160}, 1, nullptr, {})));
      rows->addWidget(new ControlRow("Lines", new StepperPill("Lines", "2", true, true, {}, {})));
      auto* advanced = new QWidget;
      auto* more = new QVBoxLayout(advanced);
      more->setContentsMargins(0, 0, 0, 0);
      more->addWidget(new ControlRow("Spacing", new TessikSlider("Spacing", 0.1, {-0.1, 0.5}, 0.01,
                                                                 [](double v) { return QString::number(v); }, {})));
      auto* s = new ControlSection("Layout", content, advanced);
      s->setExpanded(expanded);
      s->setEdited(edited);
      return static_cast<QWidget*>(s);
    };
  };
  sheet.row("ControlSection closed (the Advanced button takes the state)", section(false, false), QSize(270, 140),
            [](QWidget* s) { return static_cast<ControlSection*>(s)->toggle(); });
  sheet.row("ControlSection closed and edited: brand dot", section(false, true), QSize(270, 140),
            [](QWidget* s) { return static_cast<ControlSection*>(s)->toggle(); });
  // Reset is shown only while a section is both open and edited, so both flags are needed for the
  // target to be visible. The open part also needs more height than the 140 of the closed rows.
  sheet.row("ControlSection open and edited: advanced panel and Reset", section(true, true), QSize(270, 200),
            [](QWidget* s) { return static_cast<ControlSection*>(s)->resetButton(); });

  const QString path = gallery.save("caption-controls-gallery.png");
  // Put back so later tests in the same process run with normal motion.
  Motion::setReducesMotion(false);
  EXPECT_FALSE(path.isEmpty());
}

TEST(CaptionControlsGalleryTest, WritesThePadAndTheEasingEditor) {
  Sandbox sandbox;
  Gallery gallery(1100);
  gallery.section("Position pad");
  // The position is given as fractions of the frame: 0.5 and 0.72 are the 50 % and 72 % of the
  // caption below. The third number is width divided by height.
  gallery.place(new PositionPad(0.5, 0.72, 16.0 / 9, {{0.2, 0.2}, {0.8, 0.5}}, {}));
  gallery.caption("16:9, caption at 50 %, 72 %, two placed captions");
  auto* dragging = gallery.place(new PositionPad(0.05, 0.5, 9.0 / 16, {}, {}));
  // No release follows, so the pad is still being dragged when the gallery is saved.
  KitEvents::press(dragging, QPointF(2, 42));
  QTest::qWait(150);  // the bar turns brand
  gallery.caption("9:16 while dragging, at the left edge");
  gallery.place(new PositionPad(0.5, 0.5, 1, {}, {}));
  gallery.caption("1:1, centred");
  gallery.newRow();

  gallery.section("Easing editor");
  double clock = 10;
  // Replaces the time source with a local variable, so the preview's position depends on the test
  // and not on how fast it runs. The function refers to that local, so it must be taken out again
  // before the test returns.
  FrameClock::setSteadyClockForTesting([&clock] { return clock; });
  const EasingCurve curve{0.33, 1, 0.68, 1};
  const auto ease = [curve](double t) { return curve(t); };
  gallery.placeSized(new EasingEditor(curve, 0.4, ease, {}), QSize(300, 164));
  gallery.caption("ease-out curve at rest");
  auto* hovered = gallery.placeSized(new EasingEditor(curve, 0.4, ease, {}), QSize(300, 164));
  KitEvents::hover(hovered, QPointF(104, 56));
  clock += 0.2;  // halfway through a 0.4 s entrance
  // Changing the variable notifies nobody, so a repaint is requested by hand and the wait below
  // gives it time to happen.
  hovered->update();
  QTest::qWait(40);
  gallery.caption("hovering knob 0, preview dot mid-run");
  gallery.newRow();
  // Starts at 0 and ends at 1 but passes 1 on the way: at t = 0.5 it gives 1 - 0.338 + 0.425,
  // about 1.09.
  const auto overshoot = [](double t) { return 1 + 2.70158 * std::pow(t - 1, 3) + 1.70158 * std::pow(t - 1, 2); };
  // Without a curve the editor has only the easing function to draw from.
  gallery.placeSized(new EasingEditor(std::nullopt, 0.3, overshoot, {}), QSize(300, 164));
  gallery.caption("overshoot, no control points");

  const QString path = gallery.save("position-pad-and-easing-editor.png");
  // Must run before the clock variable goes out of scope.
  FrameClock::setSteadyClockForTesting({});
  EXPECT_FALSE(path.isEmpty());
}

}
