/*
 * Checks how the kit's controls answer the keyboard: which keys press them and which stay with the
 * window or dialog, how arrows move inside a segmented switch, where the focus returns after a
 * popover or dialog, and whether the focus ring can be seen. The tests build a hidden window, add
 * controls, call activate() and then give the focus with an explicit reason, because that reason
 * decides both the ring and who gets Return. Keys go through QTest::keyClick, so window shortcuts
 * compete for them as in real use.
 */
#include "Components/KitKeys.h"

#include "Components/FocusRing.h"
#include "Components/Popover.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikDialog.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSwitch.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Gallery.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A window to hold the controls, and a call that shows it and makes it active.
std::unique_ptr<QWidget> activeWindow(QSize size = {420, 200}) {
  auto window = std::make_unique<QWidget>();
  window->resize(size);
  // Still hidden and not yet active, whatever the name says: controls are added first, then
  // activate() shows the window.
  return window;
}

void activate(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QCoreApplication::processEvents();
  // Activation focuses the first control; the tests give the focus themselves.
  if (QWidget* first = QApplication::focusWidget()) first->clearFocus();
}

// Relative luminance, from 0 for black to 1 for white. Each channel is made linear before
// weighting, since stored values don't grow evenly with light. Alpha is ignored.
double luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours give
// 1; black and white give 1.05 / 0.05 = 21, the largest value possible.
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}

TEST(KitKeysTest, SpaceReturnAndEnterPressAFocusedControlAheadOfTheWindowsShortcuts) {
  struct Row {
    const char* name;
    std::function<QAbstractButton*(QWidget*)> make;
  };
  const Row rows[] = {
      {"pill button", [](QWidget* p) { return new TessikButton("Export", TessikButton::Variant::primary, TessikButton::Size::md, p); }},
      {"icon button", [](QWidget* p) { return new TessikIconButton(IconName::trash, 14, 28, "Delete", p); }},
      {"switch", [](QWidget* p) { return new TessikSwitch("Cut pauses", false, p); }},
      {"check box", [](QWidget* p) { return new TessikCheckToggle("SRT", false, p); }},
      {"segment",
       [](QWidget* p) {
         auto* tabs = new SegmentedSwitch({{0, "One"}, {1, "Two"}}, 0, nullptr, p);
         // The row loop resizes only direct children of the window. The segment isn't one, so the
         // switch gets its size here.
         tabs->resize(tabs->sizeHint());
         return tabs->segments()[0];
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = activeWindow();
    // The window's own keys, as the player's Space: they must not fire while a control holds the focus.
    int windowKeys = 0;
    // One action for each key the control should take, all counted together, so a single shortcut
    // getting through shows in windowKeys.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
      auto* action = new QAction(window.get());
      action->setShortcut(keys);
      QObject::connect(action, &QAction::triggered, [&] { ++windowKeys; });
      window->addAction(action);
    }
    QAbstractButton* control = row.make(window.get());
    if (control->parentWidget() == window.get()) control->resize(control->sizeHint());
    activate(window.get());
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    QSignalSpy clicked(control, &QAbstractButton::clicked);
    QTest::keyClick(control, Qt::Key_Space);
    QTest::keyClick(control, Qt::Key_Return);
    QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
    // One click each for Space, Return and the keypad's Enter.
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(windowKeys, 0);
    // With a modifier the key is the window's again.
    QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 3);
    // Focus from a click leaves Return to the window's default; Space still presses.
    control->clearFocus();
    // The focus was cleared just before, because setFocus on a control that already has it would
    // keep the Tab reason.
    control->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(control, Qt::Key_Return);
    // Also shows that Ctrl+Return above set off none of these shortcuts: the count goes from 0 to
    // 1 with this Return alone.
    EXPECT_EQ(windowKeys, 1);
    EXPECT_EQ(clicked.count(), 3);
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 4);
    // A disabled control takes nothing.
    control->setEnabled(false);
    // Asked directly, since a disabled widget can't hold the focus and QTest would have nothing to
    // deliver to. The temporary event lives until the end of the whole expression.
    EXPECT_FALSE(KitKeys::focusTakes(control, std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier).get()));
  }
}

// In a dialog whose Return presses its default button, Space toggles a check
// box, switch or segment and Return reaches the dialog; a push button keeps Return.
TEST(KitKeysTest, InADialogWithADefaultActionTogglesLeaveReturnToIt) {
  // Stands in for a dialog with a default button. A key press that the focused control leaves
  // unhandled goes up to its parent, so returns counts the ones that got past the control.
  struct Dialog : QWidget {
    int returns = 0;
    void keyPressEvent(QKeyEvent* event) override {
      if (event->key() == Qt::Key_Return) ++returns;
    }
  };
  auto window = activeWindow();
  auto* dialog = new Dialog;
  dialog->setParent(window.get());
  // This mark makes the difference: without it a check box or switch focused by Tab takes Return
  // itself, as in the test above.
  KitKeys::setHasDefaultAction(dialog);
  auto* check = new TessikCheckToggle("SRT", false, dialog);
  auto* toggle = new TessikSwitch("Cut pauses", false, dialog);
  auto* button = new TessikButton("Cancel", TessikButton::Variant::secondary, TessikButton::Size::md, dialog);
  activate(window.get());
  for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{check, toggle}) {
    control->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(control, &QAbstractButton::clicked);
    // The dialog's count runs on from one control to the next, so each round compares with where
    // it started.
    const int before = dialog->returns;
    QTest::keyClick(control, Qt::Key_Space);
    QTest::keyClick(control, Qt::Key_Return);
    // One click, from Space; Return adds none and shows up in the dialog's count instead.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(dialog->returns, before + 1);
  }
  button->setFocus(Qt::TabFocusReason);
  QSignalSpy pressed(button, &QAbstractButton::clicked);
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 1);
}

TEST(KitKeysTest, ArrowStepsStayInTheGridAndRowsGoByColumns) {
  // Positions count from 0 row by row, and -1 means no move. Down adds the number of columns: 1 of
  // 6 by 2 goes to 3, while 4 would go to 6, past the last index 5, so it gives -1. Left and Right
  // go by one and may cross into another row, as from 1 to 2 by 2. When everything fits in one
  // row, Up and Down act like Left and Right. Home and End give 0 and the last index, and Tab is
  // left alone.
  const struct {
    int index, count, columns, key, to;
  } rows[] = {
      {0, 3, 3, Qt::Key_Right, 1}, {2, 3, 3, Qt::Key_Right, -1}, {0, 3, 3, Qt::Key_Left, -1},
      {1, 3, 3, Qt::Key_Down, 2},  {1, 3, 3, Qt::Key_Up, 0},     {1, 6, 2, Qt::Key_Down, 3},
      {4, 6, 2, Qt::Key_Down, -1}, {3, 6, 2, Qt::Key_Up, 1},     {1, 6, 2, Qt::Key_Right, 2},
      {3, 6, 2, Qt::Key_Home, 0},  {0, 6, 2, Qt::Key_End, 5},    {0, 6, 2, Qt::Key_Tab, -1},
      {5, 7, 4, Qt::Key_Up, 1},    {2, 7, 4, Qt::Key_Down, 6},   {3, 7, 4, Qt::Key_Down, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.index << " of " << row.count << " by " << row.columns << ", key " << row.key);
    EXPECT_EQ(RovingFocus::step(row.index, row.count, row.columns, row.key), row.to);
  }
}

TEST(KitKeysTest, ASegmentedSwitchIsOneTabStopAndTheArrowsMoveItsChoice) {
  auto window = activeWindow();
  auto* layout = new QHBoxLayout(window.get());
  auto* before = new QLineEdit;
  std::vector<QVariant> picked;
  // Declared ahead of the switch because the callback captures the variable by reference. It is
  // null during construction and must be set before the first choice is reported.
  SegmentedSwitch* tabs = nullptr;
  tabs = new SegmentedSwitch({{0, "1×"}, {1, "1.5×"}, {2, "2×"}}, 1, [&](const QVariant& v) {
    picked.push_back(v);
    tabs->setValue(v);
  });
  auto* after = new QLineEdit;
  layout->addWidget(before);
  layout->addWidget(tabs);
  layout->addWidget(after);
  activate(window.get());
  before->setFocus(Qt::TabFocusReason);

  // Tab lands on the chosen segment only, then leaves the switch.
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), tabs->segments()[1]);
  EXPECT_TRUE(FocusRing::shown(tabs->segments()[1]));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), tabs->segments()[1]);

  // The arrows choose and take the focus with them; at the ends they stay.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  // Two presses of Right but one report: the first goes from segment 1 to 2, the second finds the
  // end and must not report the same choice again.
  EXPECT_EQ(picked, (std::vector<QVariant>{2}));
  EXPECT_EQ(QApplication::focusWidget(), tabs->segments()[2]);
  EXPECT_TRUE(FocusRing::shown(tabs->segments()[2]));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  EXPECT_EQ(picked.back(), QVariant(0));
  EXPECT_EQ(tabs->value(), QVariant(0));
  // The Tab stop follows the choice.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // Having left the switch forwards, the focus comes back from the other side and must land on
  // segment 0, chosen with Home, not on segment 1 where the test began.
  QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), tabs->segments()[0]);
}

TEST(KitKeysTest, EscapeClosesThePopoverOpenedFromTheKeyboardAndTheFocusGoesBackToItsAnchor) {
  auto window = activeWindow({500, 400});
  auto* anchor = new TessikButton("Activity", TessikButton::Variant::secondary, TessikButton::Size::sm, window.get());
  anchor->move(20, 20);
  anchor->resize(anchor->sizeHint());
  auto* card = new QWidget;
  auto* column = new QVBoxLayout(card);
  auto* inside = new TessikButton("Clear", TessikButton::Variant::ghost, TessikButton::Size::sm);
  column->addWidget(inside);
  // Declared after the window, so it is destroyed first, while the anchor it was opened from still
  // exists.
  Popover popover(card);
  activate(window.get());
  anchor->setFocus(Qt::TabFocusReason);
  popover.open(anchor);
  // Opened from the keyboard, the card has the focus.
  EXPECT_EQ(QApplication::focusWidget(), inside);
  QTest::keyClick(inside, Qt::Key_Escape);
  EXPECT_FALSE(popover.isOpen());
  EXPECT_EQ(QApplication::focusWidget(), anchor);
  // The ring must return along with the focus, or a keyboard user would lose sight of where they
  // are.
  EXPECT_TRUE(FocusRing::shown(anchor));

  // A dialog gives the focus back to what held it when it came.
  auto* dialog = new TessikDialog(window.get(), 300, [] {}, new TessikButton("Close", TessikButton::Variant::primary, TessikButton::Size::md));
  dialog->show();
  QCoreApplication::processEvents();
  EXPECT_NE(QApplication::focusWidget(), anchor);
  delete dialog;
  // Gives a turn of the event loop before the check, so focus handed back by a queued call counts
  // too.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), anchor);
  EXPECT_TRUE(FocusRing::shown(anchor));
}

// The ring must stand out from what the control shows without it, whatever
// the control's state: along its whole edge, some band of the ring differs
// from the unfocused picture by at least 3:1.
TEST(KitKeysTest, TheFocusRingContrastsWithEveryControlInEveryState) {
  Motion::setReducesMotion(true);
  struct Row {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    QColor behind;
    // A default QSize is -1 by -1 and counts as empty, so rows that leave this out are measured by
    // the control's own size.
    QSize outline = {};  // the ring's shape when it is not the whole control
  };
  const Row rows[] = {
      {"primary pill", [](QWidget* p) { return new TessikButton("Export", TessikButton::Variant::primary, TessikButton::Size::md, p); }, Theme::card},
      {"secondary pill", [](QWidget* p) { return new TessikButton("Cancel", TessikButton::Variant::secondary, TessikButton::Size::md, p); }, Theme::card},
      {"destructive pill", [](QWidget* p) { return new TessikButton("Clear", TessikButton::Variant::destructive, TessikButton::Size::md, p); }, Theme::card},
      {"ghost pill", [](QWidget* p) { return new TessikButton("Skip", TessikButton::Variant::ghost, TessikButton::Size::sm, p); }, Theme::shell},
      {"icon button", [](QWidget* p) { return new TessikIconButton(IconName::trash, 14, 28, "Delete", p); }, Theme::card},
      {"switch off", [](QWidget* p) { return new TessikSwitch("Cut pauses", false, p); }, Theme::card},
      {"switch on", [](QWidget* p) { return new TessikSwitch("Cut pauses", true, p); }, Theme::card},
      {"check box on", [](QWidget* p) { return new TessikCheckToggle("SRT", true, p); }, Theme::card, {16, 16}},
      {"selected segment",
       [](QWidget* p) {
         auto* tabs = new SegmentedSwitch({{0, "Transcript"}, {1, "Style"}}, 0, nullptr, p);
         tabs->resize(tabs->sizeHint());
         return tabs->segments()[0];
       },
       Theme::shell},
  };
  // A strip 60 high for each row; the nine rows make a sheet of 420 by 540.
  QImage sheet(420, 60 * int(std::size(rows)), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Theme::shell);
  QPainter painter(&sheet);
  int line = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = activeWindow();
    QWidget* control = row.make(window.get());
    if (control->parentWidget() == window.get()) control->resize(control->sizeHint());
    // For a segment the whole switch is rendered, so the picture includes what the switch paints
    // around and behind it.
    QWidget* drawn = control->parentWidget() == window.get() ? control : control->parentWidget();
    activate(window.get());
    // activate() has cleared the focus, so this is the control without a ring. It must be taken
    // before setFocus, as every later comparison is against it.
    const QImage plain = KitEvents::render(drawn, row.behind);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(FocusRing::shown(control));
    const QImage ringed = KitEvents::render(drawn, row.behind);
    int standing = 0;
    // Compares the two pictures at the same place and adds 1 for each pixel whose contrast is at
    // least 3. Pixels the ring leaves alone give 1 and don't count.
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x) standing += contrast(plain.pixel(x, y), ringed.pixel(x, y)) >= 3.0;
    // A band 2 pt wide along the outline: about twice the perimeter of the shape.
    const QSize r = row.outline.isEmpty() ? control->size() : row.outline;
    // Four fifths of the outline's perimeter, well below the band's full area. The 16 by 16 check
    // box gives 2 × 32 × 0.8 = 51.2, so at least 52 pixels must stand out.
    const double perimeter = 2.0 * (r.width() + r.height()) * 0.8;
    EXPECT_GE(standing, perimeter) << "pixels at 3:1 or more: " << standing;
    // The control without its ring goes on the left and with it on the right, so the saved sheet
    // can be compared by eye when a row fails.
    painter.drawImage(10, 60 * line + 10, plain);
    painter.drawImage(210, 60 * line + 10, ringed);
    ++line;
  }
  painter.end();
  // Doubled in size to make the thin ring easier to see. The result isn't checked, so a picture
  // that can't be saved doesn't fail the test.
  TestSupport::savePicture(sheet.scaled(sheet.size() * 2), "kit-focus-rings.png");
  Motion::setReducesMotion(false);
}
