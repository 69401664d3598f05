/*
 * Follows a colour from the well into its dialog and back through the report callback. The fixture
 * collects the reports in order, so a test can tell an untouched dialog (no report) from a pick
 * and from a cancel, which reports the starting colour once more.
 */
#include "Features/Captions/Views/CaptionControls/ColorWell.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

class ColorWellTest : public ::testing::Test {
protected:
  // The spoken-word yellow at 60 %: its channels are not whole 16-bit steps.
  RGBA given{1, 212.0 / 255, 59.0 / 255, 0.6};
  std::vector<RGBA> reported;
  // Declared last because it is built from the given colour and its callback writes to the
  // reported list; both must exist first and outlive it.
  ColorWell well{"Text color", given, [this](const RGBA& c) { reported.push_back(c); }};

  void SetUp() override { well.show(); }
};

TEST_F(ColorWellTest, OpeningStartsFromTheColourWithoutOpacityAndMakesNoEdit) {
  QTest::mouseClick(&well, Qt::LeftButton);
  QColorDialog* dialog = well.dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
  EXPECT_EQ(dialog->currentColor().rgb(), given.toColor().rgb());
  EXPECT_EQ(dialog->currentColor().alpha(), 255);
  // Gives a late change signal the chance to arrive before the list is checked.
  QTest::qWait(20);
  EXPECT_TRUE(reported.empty());
  // Accepting the untouched colour changes nothing either.
  dialog->accept();
  EXPECT_TRUE(reported.empty());
}

TEST_F(ColorWellTest, PicksAreReportedAndCancelPutsTheStartBack) {
  QSignalSpy ended(&well, &ColorWell::ended);
  well.openDialog();
  well.dialog()->setCurrentColor(QColor::fromRgbF(0, 0, 1));
  QTest::qWait(10);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].blue, 1);
  // The dialog offers no opacity, so a pick comes out opaque although the well started at 0.6.
  EXPECT_EQ(reported[0].alpha, 1);
  well.dialog()->reject();
  ASSERT_EQ(reported.size(), 2u);
  // Cancelling restores the opacity of 0.6 too, not just the three colour channels.
  EXPECT_EQ(reported[1], given);
  EXPECT_EQ(ended.count(), 1);
}

}
