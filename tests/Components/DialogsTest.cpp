/*
 * Drives dialogs over a shown host window and checks what cancels or confirms them, how the card
 * is sized and painted, and where the keyboard focus goes. Most tests build a Host and a Counts,
 * open a dialog through confirm, send it events and read the counters. The reduced-motion setting
 * is shared by the whole process, so the tests that switch it on switch it off again at their end.
 */
#include "Components/ConfirmDialog.h"
#include "Components/StatusLine.h"
#include "Components/TessikButton.h"
#include "Components/TessikSpinner.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Pixels.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>

#include <memory>

namespace {

// The member initialiser creates the window before the constructor body runs, so the body can
// already size and show it.
struct Host {
  Host() {
    window->resize(800, 600);
    window->show();
  }
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// Two counters, so that a callback that fires twice or in place of the other shows up.
struct Counts {
  int confirms = 0;
  int cancels = 0;
};

// Without an error argument the dialog starts with no error.
ConfirmDialog* confirm(Host& host, Counts& counts, bool busy, std::optional<QString> error = std::nullopt,
                       QString text = "Every finished export will be removed from the list. The files stay.") {
  // The callbacks hold a reference to counts, which must therefore outlive the last event sent to
  // the dialog.
  auto* dialog = new ConfirmDialog(host.window.get(), "Clear history?", text, "Clear", busy, std::move(error),
                                   [&counts] { ++counts.confirms; }, [&counts] { ++counts.cancels; });
  dialog->show();
  return dialog;
}

}

TEST(DialogsTest, BackdropEscapeAndCancelEachCancelOnceButTheCardDoesNot) {
  Host host;
  Counts counts;
  ConfirmDialog* dialog = confirm(host, counts, false);
  // The dialog covers the whole host, so a click on the dialog itself outside the card is a click
  // on the backdrop.
  EXPECT_EQ(dialog->geometry(), host.window->rect());
  const QRect card = dialog->cardRect();
  EXPECT_EQ(card.width(), 300);
  // QRect rounds its centre down: a card 300 wide in a host of 800 spans x 250 to 549, whose
  // centre is 399, or 400 - 1 + 0. An odd width would give 400.
  EXPECT_EQ(card.center().x(), 400 - 1 + card.width() % 2);

  // The three ways to cancel are counted one after another; the dialog stays open in between,
  // since the callback only counts.
  KitEvents::click(dialog, {20, 20});
  EXPECT_EQ(counts.cancels, 1);
  KitEvents::key(dialog, Qt::Key_Escape);
  EXPECT_EQ(counts.cancels, 2);
  KitEvents::click(dialog->cancelButton());
  EXPECT_EQ(counts.cancels, 3);
  // Escape from a focused button inside the card reaches the dialog too.
  dialog->cancelButton()->setFocus();
  KitEvents::key(dialog->cancelButton(), Qt::Key_Escape);
  EXPECT_EQ(counts.cancels, 4);

  // Positions are relative to the card and include its outermost corner and its last row, so the
  // whole rectangle has to keep clicks from the backdrop.
  for (QPointF at : {QPointF(150, 10), QPointF(0.5, 0.5), QPointF(150, card.height() - 1.0)}) {
    KitEvents::click(dialog->card(), at);
  }
  EXPECT_EQ(counts.cancels, 4);
  // A press that starts on the card and ends on the backdrop is no tap on the backdrop.
  KitEvents::press(dialog->card(), {150, 10});
  // The release goes straight to the dialog, so the dialog has to know that the press did not
  // start on it.
  KitEvents::release(dialog, {20, 20});
  EXPECT_EQ(counts.cancels, 4);
  KitEvents::click(dialog->actionButton());
  EXPECT_EQ(counts.confirms, 1);
}

TEST(DialogsTest, BusyConfirmationIgnoresEveryCancelAndKeepsTheButtonSize) {
  Host host;
  Counts counts;
  ConfirmDialog* dialog = confirm(host, counts, false);
  // Taken before the busy state, so that the same button can be compared with and without its
  // spinner.
  const QSize idle = dialog->actionButton()->size();
  dialog->setBusy(true);
  KitEvents::click(dialog, {20, 20});
  KitEvents::key(dialog, Qt::Key_Escape);
  KitEvents::click(dialog->cancelButton());
  KitEvents::click(dialog->actionButton());
  EXPECT_EQ(counts.cancels, 0);
  EXPECT_EQ(counts.confirms, 0);
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  EXPECT_FALSE(dialog->actionButton()->isEnabled());
  EXPECT_EQ(dialog->actionButton()->size(), idle);
  ASSERT_TRUE(dialog->spinner()->isVisible());
  EXPECT_EQ(dialog->spinner()->size(), QSize(14, 14));
  // The spinner's geometry is relative to its parent and the button's rect to the button itself,
  // so this expects the spinner to sit inside the button, at its centre.
  EXPECT_EQ(dialog->spinner()->geometry().center(), dialog->actionButton()->rect().center());
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(dialog->actionButton());
  // The accessible name must still say what the button does while the spinner shows.
  EXPECT_EQ(a11y->text(QAccessible::Name), "Clear");

  dialog->setBusy(false);
  EXPECT_FALSE(dialog->spinner()->isVisible());
  KitEvents::key(dialog, Qt::Key_Escape);
  // Exactly one: Escape works again, and the cancels tried while busy were dropped, not kept for
  // later.
  EXPECT_EQ(counts.cancels, 1);
  // Return has no meaning here.
  KitEvents::key(dialog, Qt::Key_Return);
  EXPECT_EQ(counts.confirms, 0);
}

// The dialogs are compared with a plain one that has a short text and no error, so differences in
// height come from the longer text or the error line alone.
TEST(DialogsTest, ErrorLineAndLongTextGrowTheCardNotItsWidth) {
  Host host;
  Counts counts;
  ConfirmDialog* plain = confirm(host, counts, false, std::nullopt, "Short.");
  const int base = plain->card()->height();
  ConfirmDialog* longer = confirm(host, counts, false, std::nullopt,
                                  "Every finished export will be removed from the list. The files themselves stay where "
                                  "they are, in the save folder or next to their videos, and nothing else changes.");
  // The margin of 30 asks for clearly more height, not a difference of a few pixels.
  EXPECT_GT(longer->card()->height(), base + 30);
  EXPECT_EQ(longer->card()->width(), 300);

  ConfirmDialog* failed = confirm(host, counts, false, QString("Tessik couldn't clear the history."), "Short.");
  ASSERT_TRUE(failed->errorLine()->isVisible());
  EXPECT_EQ(failed->errorLine()->tone(), StatusLine::Tone::failure);
  const int withError = failed->card()->height();
  // The error line brings its own height and a gap of at least 12: with a base of 150 and a line
  // of 18 the card must reach 180.
  EXPECT_GE(withError, base + 12 + failed->errorLine()->height());
  failed->setError(std::nullopt);
  // Lets pending layout events run, so that the height is read after the card has shrunk.
  QCoreApplication::processEvents();
  EXPECT_EQ(failed->card()->height(), base);
}

TEST(DialogsTest, CardGrowsIntoPlaceUnlessMotionIsReduced) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    // Set before the dialog is built, because the starting scale is checked right after
    // construction.
    Motion::setReducesMotion(reduced);
    Host host;
    auto* dialog = new TessikDialog(host.window.get(), 320, [] {}, new QLabel("content"));
    EXPECT_EQ(dialog->cardScale(), reduced ? 1.0 : 0.96);
    dialog->show();
    // The dialog counts as arrived as soon as it is shown, while its scale may still be growing.
    EXPECT_TRUE(dialog->arrived());
    if (!reduced) {
      // The first wait shows that the scale moves at all, the second that it ends at exactly 1.0.
      // With reduced motion it starts there, so only the second applies.
      ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog->cardScale() > 0.96; }, 2000));
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog->cardScale() == 1.0; }, 2000));
    Motion::setReducesMotion(false);
  }
}

TEST(DialogsTest, BackdropDimsThePageAndTheCardCastsAShadow) {
  // Without the growing animation the card has its final size at once, and the pixels below can be
  // read at fixed places.
  Motion::setReducesMotion(true);
  Host host;
  // A white page makes the dimming measurable: the backdrop is the shell colour at 60 % over
  // white.
  host.window->setAutoFillBackground(true);
  QPalette p;
  p.setColor(QPalette::Window, Qt::white);
  host.window->setPalette(p);
  Counts counts;
  ConfirmDialog* dialog = confirm(host, counts, false);
  QCoreApplication::processEvents();
  QImage image(host.window->size(), QImage::Format_ARGB32_Premultiplied);
  host.window->render(&image);
  QColor dim = Theme::shell;
  dim.setAlphaF(0.6f);
  // Near the host's corner, far from the card and its shadow, so only the dimming counts; the
  // tolerance absorbs blending error.
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(10, 10), TestSupport::composited(Qt::white, dim), 2));
  const QRect card = dialog->cardRect();
  // Three pixels below the top edge is inside the card but above its content, so the plain card
  // colour must show.
  EXPECT_EQ(image.pixel(card.center().x(), card.top() + 3), Theme::card.rgb());
  // Below the card the shadow darkens the backdrop more than above it.
  EXPECT_LT(qRed(image.pixel(card.center().x(), card.bottom() + 12)), qRed(image.pixel(card.center().x(), card.top() - 12)));
  Motion::setReducesMotion(false);
}

TEST(DialogsTest, DialogFollowsItsHostsSize) {
  Host host;
  auto* dialog = new TessikDialog(host.window.get(), 300, [] {}, new QLabel("x"));
  dialog->show();
  host.window->resize(1000, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->geometry(), QRect(0, 0, 1000, 700));
  // The centre of 1000 by 700 is (500, 350); the tolerance of 1 covers the rounding of integer
  // rectangles.
  EXPECT_NEAR(dialog->cardRect().center().x(), 500, 1);
  EXPECT_NEAR(dialog->cardRect().center().y(), 350, 1);
}

TEST(DialogsTest, TabGoesRoundTheCardWithoutReachingThePage) {
  Host host;
  // A second focusable button in the same window gives Tab somewhere to escape to if the dialog
  // does not hold the focus.
  auto* behind = new TessikButton("Behind", TessikButton::Variant::secondary, TessikButton::Size::md, host.window.get());
  behind->show();
  Counts counts;
  ConfirmDialog* dialog = confirm(host, counts, false);
  dialog->cancelButton()->setFocus();
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    QWidget* expected;
  } rows[] = {{Qt::Key_Tab, Qt::NoModifier, dialog->actionButton()},
              {Qt::Key_Tab, Qt::NoModifier, dialog->cancelButton()},
              {Qt::Key_Backtab, Qt::ShiftModifier, dialog->actionButton()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    // The key goes to whichever widget has the focus now, so the rows form a chain: cancel to
    // action, round to cancel, then backwards past the start to action. Their order matters.
    KitEvents::key(host.window->focusWidget(), row.key, row.modifiers);
    EXPECT_EQ(host.window->focusWidget(), row.expected);
  }
  EXPECT_FALSE(behind->hasFocus());
}
