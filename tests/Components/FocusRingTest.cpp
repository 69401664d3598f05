/*
 * Gives focus to one control of several kinds for different reasons and reads a single pixel where
 * its ring runs. Mouse and other focus must leave that pixel exactly as it was; Tab focus must
 * turn it close to the brand colour. FocusRing::shown has to agree with the picture at each step.
 */
#include "Components/FocusRing.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSwitch.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Pixels.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHBoxLayout>

#include <functional>
#include <memory>

TEST(FocusRingTest, KeyboardFocusShowsTheBrandRingAndOtherFocusDoesNot) {
  struct Row {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    QPoint onRing;  // a pixel on the ring's path, inside the control
  };
  const Row rows[] = {
      {"button", [](QWidget* p) { return new TessikButton("Export", TessikButton::Variant::ghost, TessikButton::Size::md, p); }, {30, 1}},
      {"icon button", [](QWidget* p) { return new TessikIconButton(IconName::trash, 14, 28, "Delete", p); }, {14, 1}},
      {"switch", [](QWidget* p) { return new TessikSwitch("On", false, p); }, {19, 1}},
      {"check", [](QWidget* p) { return new TessikCheckToggle("Overlay", false, p); }, {9, 7}},
      {"segment",
       [](QWidget* p) {
         auto* tabs = new SegmentedSwitch({{0, "One"}, {1, "Two"}}, 1, nullptr, p);
         // Value 1 is the chosen one, so segment 0 is tested as an unchosen segment.
         return tabs->segments()[0];
       },
       {20, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = std::make_unique<QWidget>();
    window->resize(300, 100);
    QWidget* control = row.make(window.get());
    // A segment's parent is its switch, not the window, so its size is left to the switch.
    if (control->parentWidget() == window.get()) control->resize(control->sizeHint());
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    // Renders afresh at each call, so it shows the control as its focus stands at that moment.
    const auto pixel = [&] { return KitEvents::render(control, Theme::card).pixel(row.onRing); };
    const QRgb before = pixel();
    for (Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::OtherFocusReason}) {
      control->setFocus(reason);
      ASSERT_TRUE(control->hasFocus());
      EXPECT_FALSE(FocusRing::shown(control));
      EXPECT_EQ(pixel(), before);
      // Qt ignores setFocus on a widget that already has the focus, so the focus is dropped first;
      // otherwise the next reason would not reach the control.
      control->clearFocus();
    }
    control->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(FocusRing::shown(control));
    EXPECT_TRUE(TestSupport::nearPixel(pixel(), Theme::brand.rgb(), 40));
    control->clearFocus();
    EXPECT_FALSE(FocusRing::shown(control));
  }
}
