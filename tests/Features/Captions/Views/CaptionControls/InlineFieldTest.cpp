/*
 * Exercises the inline text field in two roles. As a text field it reports each edit to an owner,
 * who hands the text back, and it submits on Return but not when focus leaves. As a number field
 * it parses, clamps and reformats what was typed. The fixture supplies the owner, a second field
 * to move focus to, and an active window, without which focus could not move.
 */
#include "Features/Captions/Views/CaptionControls/InlineField.h"

#include "Support/FocusMoves.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A field beside a second one to move focus to, in a shown window.
class InlineFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // Plays the owner: it stores each reported text and passes it straight back, so the field has
    // to cope with its text being set in the middle of typing.
    field = new InlineField("Name", "Clip", [this](const QString& t) {
      owner = t;
      field->setOwnerText(t);
    }, {}, 0, [this] { ++submits; });
    other = new QLineEdit;
    // Adding both fields to the layout makes the window their parent, so the raw pointers stay
    // valid until the fixture frees the window.
    layout->addWidget(field);
    layout->addWidget(other);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  void focusField() {
    field->setFocus(Qt::MouseFocusReason);
    // Focus may arrive only after events have been processed, so the helper waits for it before
    // any keys are sent.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field->hasFocus(); }, 2000));
  }

  std::unique_ptr<QWidget> window;
  InlineField* field = nullptr;
  QLineEdit* other = nullptr;
  QString owner = "Clip";
  int submits = 0;
};

TEST_F(InlineFieldTest, ReturnSubmitsOnceEvenWhenFocusLeavesAfterwards) {
  focusField();
  QTest::keyClicks(field, " 2");
  EXPECT_EQ(owner, "Clip 2");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(submits, 1);
  other->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return other->hasFocus(); }, 2000));
  // The count stays at 1: leaving the field after Return is not a second submit.
  EXPECT_EQ(submits, 1);
}

TEST_F(InlineFieldTest, NoFocusMoveSubmitsOnlyReturnDoes) {
  for (TestSupport::FocusMove move : TestSupport::allFocusMoves) {
    SCOPED_TRACE(TestSupport::name(move));
    // Each pass starts over with no submits and the text Clip, so typing s has to give Clips
    // whichever way focus moved before.
    submits = 0;
    field->setOwnerText("Clip");
    focusField();
    field->end(false);
    QTest::keyClicks(field, "s");
    ASSERT_TRUE(TestSupport::moveFocus(move, field, other));
    EXPECT_EQ(submits, 0);
    EXPECT_EQ(owner, "Clips");
    EXPECT_EQ(field->text(), "Clips");
    // Not every move has to take focus away from the field, so it is fetched back only where
    // needed.
    if (!field->hasFocus()) focusField();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
  }
}

TEST_F(InlineFieldTest, EscapePutsBackTheTextTheEditStartedFrom) {
  focusField();
  QSignalSpy cancelled(field, &InlineField::cancelled);
  QTest::keyClicks(field, "xyz");
  QTest::keyClick(field, Qt::Key_Escape);
  // The owner heard each typed letter, so cancelling has to report the old text as well as show
  // it.
  EXPECT_EQ(owner, "Clip");
  EXPECT_EQ(field->text(), "Clip");
  EXPECT_EQ(cancelled.count(), 1);
  other->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return other->hasFocus(); }, 2000));
  // Leaving after Escape must not submit the cancelled edit.
  EXPECT_EQ(submits, 0);
}

TEST_F(InlineFieldTest, FocusComesOnlyWhenTheCounterRises) {
  other->setFocus(Qt::OtherFocusReason);
  // Starts with a request counter of 0, which asks for nothing. Only the step to 1 below brings
  // focus.
  auto* asked = new InlineField("Find", "", {}, 160.0, 0);
  window->layout()->addWidget(asked);
  asked->show();
  QTest::qWait(20);
  EXPECT_FALSE(asked->hasFocus());
  asked->setFocusRequest(1);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return asked->hasFocus(); }, 2000));
  EXPECT_EQ(asked->placeholderText(), "Find");
  EXPECT_EQ(asked->width(), 160);
}

TEST(InlineFieldNumberTest, ParsesOnlyPlainDecimalNumbers) {
  struct Case {
    const char* text;
    const char* decimal;
    // Empty means that the text is refused.
    std::optional<double> expected;
  };
  // A dot is accepted whatever the separator, so 12.5 parses under a comma too, while 12,5 fails
  // under a dot. With a comma as separator, 1,000 is the decimal 1.000 and gives 1, not a
  // thousand. Outer spaces and a leading minus pass; a plus sign, an exponent, hex and inner
  // spaces do not.
  const std::vector<Case> cases = {
      {"12", ".", 12},        {" 12 ", ".", 12},      {"12.5", ".", 12.5},   {"12,5", ",", 12.5},
      {"12.5", ",", 12.5},    {"12,5", ".", {}},      {"-35", ".", -35},     {".5", ".", 0.5},
      {"5.", ".", 5},         {"1.2.3", ".", {}},     {"1,000", ",", 1},     {"1e3", ".", {}},
      {"inf", ".", {}},       {"nan", ".", {}},       {"", ".", {}},         {".", ".", {}},
      {"-", ".", {}},         {"0x10", ".", {}},      {"+4", ".", {}},       {"4-", ".", {}},
      {"12 5", ".", {}},      {"-0", ".", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InlineField::parseNumber(QString::fromUtf8(c.text), c.decimal), c.expected);
  }
  // Hundreds of digits make a number too large to be finite.
  EXPECT_EQ(InlineField::parseNumber(QString(400, u'9'), "."), std::nullopt);
  // A number outside the range is moved to the nearer limit instead of being refused: 250 becomes
  // 100, and -4 becomes 1.
  EXPECT_EQ(InlineField::acceptNumber(u"250", 1, 100, "."), 100);
  EXPECT_EQ(InlineField::acceptNumber(u"-4", 1, 100, "."), 1);
}

TEST(InlineFieldNumberTest, BadNumberPutsTheLastGoodOneBack) {
  QWidget window;
  auto* field = new InlineField("Size", "", {}, {}, 0, {}, &window);
  std::vector<double> numbers;
  field->setDecimalSeparator(",");
  field->bindNumber(50, 1, 1000, [](double v) { return QString::number(v); }, [&](double v) { numbers.push_back(v); });
  window.show();
  // abc and 1e400 do not parse and report nothing, 2000 is clamped to the upper limit of 1000, and
  // 12,5 is read with the comma as 12.5. Four entries therefore give two reports.
  for (const char* typed : {"abc", "1e400", "2000", "12,5"}) {
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
  }
  EXPECT_EQ(numbers, (std::vector<double>{1000, 12.5}));
  // The text comes from the bound formatter, and QString::number writes a dot, so the typed comma
  // is gone.
  EXPECT_EQ(field->text(), "12.5");
}

}
