/*
 * Checks the buttons as shown widgets: pointer events go in, and sizes, fills, click counts and
 * rendered pixels are compared with the expected values. Fills can animate, so a test that needs
 * the final colour waits for it with settle before it renders. Theme colours may be translucent,
 * so the expected pixel is the colour composited over the shell on which the button is rendered.
 */
#include "Components/InstantHover.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Pixels.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHBoxLayout>

#include <cmath>

namespace {

// A point on the fill that the label never covers: just inside the left cap.
QPoint onFill(const QWidget& w) { return {6, w.height() / 2}; }


// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on
// with its next line.
void settle(FilledPressButton& button, const QColor& target) {
  ASSERT_TRUE(TestSupport::waitUntil([&] { return button.currentFill() == target; }, 2000));
}

}

// The ghost rests transparent, so its resting pixel must equal the bare shell. Each row goes from
// rest to hover and back, which also shows that leaving restores the first fill.
TEST(ButtonsTest, VariantsFillAtRestAndUnderThePointer) {
  const struct {
    TessikButton::Variant variant;
    QColor label, rest, hover;
  } rows[] = {
      {TessikButton::Variant::primary, Theme::inverse, Theme::ink, QColor(255, 255, 255)},
      {TessikButton::Variant::secondary, Theme::ink, Theme::fill, Theme::fillHover},
      {TessikButton::Variant::ghost, Theme::textSecondary, Qt::transparent, Theme::fill},
      {TessikButton::Variant::destructive, Theme::inverse, Theme::danger, Theme::dangerText},
  };
  for (const auto& row : rows) {
    // Names the row in a failure message by the number of its variant.
    SCOPED_TRACE(static_cast<int>(row.variant));
    TessikButton button("Export", row.variant);
    button.resize(button.sizeHint());
    button.show();
    EXPECT_EQ(TessikButton::colors(row.variant).label, row.label);
    // Read before any pointer event, so no animation can be under way.
    EXPECT_EQ(KitEvents::render(&button, Theme::shell).pixel(onFill(button)), TestSupport::composited(Theme::shell, row.rest));
    KitEvents::hover(&button, QRectF(button.rect()).center());
    EXPECT_TRUE(button.hovering());
    settle(button, row.hover);
    EXPECT_EQ(KitEvents::render(&button, Theme::shell).pixel(onFill(button)), TestSupport::composited(Theme::shell, row.hover));
    KitEvents::leave(&button);
    settle(button, row.rest);
  }
}

// The sides value is the padding of both sides together, added after the text width is rounded up:
// a text 61.2 wide at the md step gives 62 + 32 = 94, by 36 high.
TEST(ButtonsTest, SizeFollowsTheLabelAndTheSizeStep) {
  const struct {
    TessikButton::Size size;
    int height;
    int sides;
  } rows[] = {{TessikButton::Size::sm, 30, 24}, {TessikButton::Size::md, 36, 32}};
  for (const QString label : {"OK", "Show in File Manager and keep going with a very long label"}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(label.toStdString() + " " + std::to_string(row.height));
      TessikButton button(label, TessikButton::Variant::secondary, row.size);
      const AlloText text(label, TypeStyle::calloutMedium, {});
      EXPECT_EQ(button.sizeHint(), QSize(static_cast<int>(std::ceil(text.size().width())) + row.sides, row.height));
      // Squeezed by its container, a button that does not expand keeps its whole label.
      QWidget host;
      auto* layout = new QHBoxLayout(&host);
      layout->addWidget(&button);
      host.resize(40, 60);
      host.show();
      EXPECT_EQ(button.width(), button.sizeHint().width());
      // The host is declared after the button and so destroyed first. Without detaching, it would
      // delete a child that lives on the stack.
      layout->removeWidget(&button);
      button.setParent(nullptr);
    }
  }
}

TEST(ButtonsTest, ExpandingButtonTakesTheOfferedWidth) {
  QWidget host;
  auto* layout = new QHBoxLayout(&host);
  // Without margins the full 300 is on offer, so the width can be compared exactly.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = new TessikButton("Cancel", TessikButton::Variant::secondary);
  button->setExpands(true);
  layout->addWidget(button);
  host.resize(300, 50);
  host.show();
  EXPECT_EQ(button->width(), 300);
  // The host is 50 high, yet expanding affects the width alone; the height stays at the default
  // step.
  EXPECT_EQ(button->height(), 36);
}

TEST(ButtonsTest, DisabledButtonIgnoresClicksAndHoverAndIsFaded) {
  TessikButton button("Clear", TessikButton::Variant::secondary);
  button.resize(button.sizeHint());
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
  // The enabled button is clicked first to prove that a simulated click arrives; otherwise an
  // unchanged count below would mean nothing.
  KitEvents::click(&button);
  EXPECT_EQ(clicks, 1);

  // A primary button shows the fade plainly: its ink fill at 40 % over the shell.
  TessikButton faded("Clear", TessikButton::Variant::primary);
  faded.resize(faded.sizeHint());
  faded.setEnabled(false);
  faded.show();
  KitEvents::hover(&faded, QRectF(faded.rect()).center());
  KitEvents::click(&faded);
  QObject::connect(&faded, &QAbstractButton::clicked, [&] { ++clicks; });
  KitEvents::click(&faded);
  EXPECT_EQ(clicks, 1);
  // The fill itself stays at full ink: hover has not changed it, and the fade appears only in the
  // rendered pixels.
  EXPECT_EQ(faded.currentFill(), Theme::ink);
  QColor ink40 = Theme::ink;
  ink40.setAlphaF(0.4f);
  const QRgb px = KitEvents::render(&faded, Theme::shell).pixel(onFill(faded));
  // The tolerance of 2 absorbs rounding when the alpha is blended.
  EXPECT_NEAR(qRed(px), qRed(TestSupport::composited(Theme::shell, ink40)), 2);
}

TEST(ButtonsTest, InstantHoverSwitchesTheFillAtOnceButPressStillAnimates) {
  for (bool instant : {true, false}) {
    SCOPED_TRACE(instant);
    QWidget row;
    // Set on the parent, not on the button, so the button has to find the setting further up the
    // tree.
    InstantHover::set(&row, instant);
    auto* button = new TessikButton("Retry", TessikButton::Variant::ghost);
    button->setParent(&row);
    button->resize(button->sizeHint());
    row.show();
    KitEvents::hover(button, QRectF(button->rect()).center());
    // Read straight after the hover, without waiting: the instant fill must be there already and
    // the animated one must not, so one comparison covers both passes.
    EXPECT_EQ(button->currentFill() == Theme::fill, instant);
    KitEvents::press(button, QRectF(button->rect()).center());
    // The press has only begun, so the scale still has its resting value; it then has to arrive at
    // 0.97 in both passes.
    EXPECT_DOUBLE_EQ(button->pressScale(), 1.0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return std::abs(button->pressScale() - 0.97) < 1e-9; }, 2000));
    KitEvents::release(button, QRectF(button->rect()).center());
  }
  // Nothing set anywhere up the tree reads as false.
  QWidget plain;
  EXPECT_FALSE(InstantHover::of(&plain));
}

TEST(ButtonsTest, IconButtonIsRoundAndNamedByItsHelp) {
  TessikIconButton button(IconName::pencil, 13, 24, "Rename");
  button.show();
  EXPECT_EQ(button.size(), QSize(24, 24));
  EXPECT_EQ(button.toolTip(), "Rename");
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&button);
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Rename");

  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
  // The points lie inside the square of 24, so only a round hit area tells them apart. From the
  // centre (12, 12) with radius 12, (2, 12) and (12, 22) are 10 away and hit; (1, 1) is about 15.6
  // away and (22.5, 22.5) about 14.8, and both miss.
  const struct {
    QPointF at;
    bool hits;
  } rows[] = {{{12, 12}, true}, {{2, 12}, true}, {{1, 1}, false}, {{22.5, 22.5}, false}, {{12, 22}, true}};
  for (const auto& row : rows) {
    // Packs the point into one number for the failure message: (2, 12) reads as 212.
    SCOPED_TRACE(row.at.x() * 100 + row.at.y());
    const int before = clicks;
    KitEvents::click(&button, row.at);
    // Compared with the count before this click, so one failed row does not spoil the next.
    EXPECT_EQ(clicks - before, row.hits ? 1 : 0);
    KitEvents::hover(&button, row.at);
    EXPECT_EQ(button.hovering(), row.hits);
  }

  // The hover fill is a disc of the button's diameter, the icon at its centre.
  KitEvents::hover(&button, {12, 12});
  settle(button, Theme::fillHover);
  const QImage image = KitEvents::render(&button, Theme::shell);
  // The point (12, 1) lies just inside the top of the disc, clear of the icon; the corner (0, 0)
  // lies outside it and keeps the shell colour.
  EXPECT_EQ(image.pixel(12, 1), TestSupport::composited(Theme::shell, Theme::fillHover));
  EXPECT_EQ(image.pixel(0, 0), Theme::shell.rgb());
}
