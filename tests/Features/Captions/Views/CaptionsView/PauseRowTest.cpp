/*
 * Checks the row that switches pause cutting on and sums up its effect, along with the settings
 * form in its popover. Two tables cover the text formatting without a window. The fixture then
 * adds a generated sound file to a real store and waits until it is ready and its pauses are
 * found. On that project the tests click the switch and drag sliders, and read back the draft, the
 * undo stack, the spinner and the summary. Detection finishes later than the action that starts
 * it, so its results are waited for.
 */
#include "Features/Captions/Views/CaptionsView/PauseRow.h"

#include "Components/FrameClock.h"
#include "Components/Popover.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSwitch.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Features/Captions/Views/CaptionsView/PauseSettingsForm.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

using TestSupport::waitUntil;

TEST(PauseRowTextTest, SummaryShowsLengthKeptAndRemoved) {
  // In the first row 300 s and 331 s are kept, 631 s or 10:31 in all, which leaves 94 s or 1:34
  // removed from 12:05. An empty list of kept ranges means that nothing is cut, not that nothing
  // is left.
  const struct {
    double duration;
    QList<TimeRange> kept;
    const char* text;
  } rows[] = {
      {725, {{0, 300}, {394, 725}}, "12:05 → 10:31 (−1:34)"},
      {65, {}, "1:05 → 1:05 (−0:00)"},
      {3725, {{0, 3600}}, "1:02:05 → 1:00:00 (−2:05)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(PauseRow::summary(row.duration, TimeMap(row.duration, row.kept)), QString::fromUtf8(row.text));
  }
}

TEST(PauseRowTextTest, SliderReadouts) {
  // The three readouts shorten their numbers differently. The threshold drops its fraction, so
  // -35.7 reads -35 and not -36. The minimum keeps up to two decimals without trailing zeros, so
  // 1.0 reads "1 s". The padding turns seconds into rounded milliseconds, so 0.0125 s, or 12.5 ms,
  // reads "13 ms".
  const struct {
    QString (*format)(double);
    double value;
    const char* text;
  } rows[] = {
      {&PauseSettingsForm::thresholdText, -35, "-35 dB"},
      {&PauseSettingsForm::thresholdText, -35.7, "-35 dB"},
      {&PauseSettingsForm::thresholdText, -60, "-60 dB"},
      {&PauseSettingsForm::minimumText, 0.6, "0.6 s"},
      {&PauseSettingsForm::minimumText, 1.0, "1 s"},
      {&PauseSettingsForm::minimumText, 3.0, "3 s"},
      {&PauseSettingsForm::minimumText, 0.65, "0.65 s"},
      {&PauseSettingsForm::minimumText, 1.05, "1.05 s"},
      {&PauseSettingsForm::minimumText, 1.25, "1.25 s"},
      {&PauseSettingsForm::paddingText, 0, "0 ms"},
      {&PauseSettingsForm::paddingText, 0.15, "150 ms"},
      {&PauseSettingsForm::paddingText, 0.5, "500 ms"},
      {&PauseSettingsForm::paddingText, 0.0125, "13 ms"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.format(row.value), QString::fromUtf8(row.text));
  }
}

namespace {

// A ready document of speech-like sound with two gaps, on a store with the window's undo stack.
class PauseRowTest : public ::testing::Test {
protected:
  // The model is installed before the store is made. The undo stack is attached last, after
  // transcription and the first detection have ended, so the tests count only their own steps.
  void SetUp() override {
    workspace.install(WhisperModel::balanced);
    store = workspace.store();
    // Sound at 0–2, 3–4 and 5–6 s of a six-second file leaves gaps at 2–3 and 4–5 s.
    const QString file = MediaFixtures::bursts(sandbox.home() + "/media", "talk", 6, {{0, 2}, {3, 4}, {5, 6}});
    store->addFiles({file});
    project = store->projects().back();
    ASSERT_TRUE(waitUntil([&] { return project->phase().kind == CaptionPhase::Kind::ready; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !project->detectingPauses(); }, 20000));
    project->setUndoStack(&undo);
  }

  // The row in a window with room for its settings popover.
  PauseRow* showRow() {
    window.resize(600, 500);
    auto* row = new PauseRow(*project, *store, &window);
    row->setGeometry(20, 20, 360, 40);
    window.show();
    return row;
  }

  // The order matters on the way out: the window, declared last, is destroyed first and deletes
  // the row while the project and store it was given are still alive.
  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
  CaptionStore::ProjectPtr project;
  QUndoStack undo;
  QWidget window;
};

}

TEST_F(PauseRowTest, SwitchCutsPausesDetectsAndSummarises) {
  PauseRow* row = showRow();
  EXPECT_FALSE(row->cutSwitch()->isOn());
  EXPECT_EQ(row->shownSummary(), "");

  QTest::mouseClick(row->cutSwitch(), Qt::LeftButton);
  EXPECT_TRUE(project->draft().cutPauses);
  EXPECT_EQ(undo.undoText(), "Cut Pauses");
  // The end of detection alone is not enough, because the row may fill in its summary a little
  // later.
  ASSERT_TRUE(waitUntil([&] { return !project->detectingPauses() && row->shownSummary() != ""; }, 20000));
  EXPECT_FALSE(row->showsSpinner());
  // Two one-second gaps less 0.15 s of padding on each side of speech.
  EXPECT_EQ(row->shownSummary(), QString::fromUtf8("0:06 → 0:05 (−0:01)"));

  // Undo goes back to the switch off, and the summary goes with it.
  while (undo.canUndo() && project->draft().cutPauses) undo.undo();
  ASSERT_TRUE(waitUntil([&] { return !row->cutSwitch()->isOn(); }));
  EXPECT_TRUE(waitUntil([&] { return row->shownSummary() == ""; }, 2000));
}

TEST_F(PauseRowTest, SliderDragIsOneStepAndPaddingAloneStartsNoDetection) {
  // The document's clock moves only where the test says, so the detection's
  // result joins the drag's step however long the detection takes here.
  const auto now = std::make_shared<double>(project->clock() + 60);
  project->clock = [now] { return *now; };
  PauseRow* row = showRow();
  QTest::mouseClick(row->settingsButton(), Qt::LeftButton);
  ASSERT_TRUE(row->settingsPopover() && row->settingsPopover()->isOpen());
  auto* form = row->settingsPopover()->findChild<PauseSettingsForm*>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->threshold()->readout(), "-35 dB");
  EXPECT_EQ(form->minimum()->readout(), "0.6 s");
  EXPECT_EQ(form->padding()->readout(), "150 ms");

  // "Keep" changes no detection: no spinner.
  TessikSlider* keep = form->padding();
  const QRectF track = keep->trackRect();
  // Dragging from the middle to the right end takes the padding to its largest value, 500 ms.
  QTest::mousePress(keep, Qt::LeftButton, {}, track.center().toPoint());
  QTest::mouseMove(keep, QPoint(int(track.right()), int(track.center().y())));
  QTest::mouseRelease(keep, Qt::LeftButton, {}, QPoint(int(track.right()), int(track.center().y())));
  ASSERT_TRUE(waitUntil([&] { return form->padding()->readout() == "500 ms"; }));
  EXPECT_FALSE(project->detectingPauses());
  EXPECT_EQ(undo.count(), 1);
  EXPECT_EQ(undo.undoText(), "Change Pause Settings");

  // A drag of "Quieter than" detects again, once, and stays one step with the Keep change.
  *now += 0.3;
  TessikSlider* quieter = form->threshold();
  const QRectF t = quieter->trackRect();
  QTest::mousePress(quieter, Qt::LeftButton, {}, t.center().toPoint());
  // Many small moves pass through many thresholds, as a real drag does, and the release at the
  // left end settles on the lowest, -60. The undo count below shows that they don't pile up as
  // separate steps.
  for (int x = int(t.center().x()); x > int(t.left()); x -= 10) QTest::mouseMove(quieter, QPoint(x, int(t.center().y())));
  QTest::mouseRelease(quieter, Qt::LeftButton, {}, QPoint(int(t.left()), int(t.center().y())));
  // Read straight after the release, before any events run, so a fast detection can't finish
  // unnoticed.
  EXPECT_TRUE(project->detectingPauses());
  QCoreApplication::processEvents();
  EXPECT_TRUE(row->showsSpinner());
  EXPECT_EQ(project->draft().silence.threshold, -60);
  ASSERT_TRUE(waitUntil([&] { return !project->detectingPauses(); }, 20000));
  // Checked again after the wait, because the arriving result could have added a step of its own.
  EXPECT_EQ(undo.count(), 1);
  EXPECT_EQ(form->threshold()->readout(), "-60 dB");
}

TEST_F(PauseRowTest, WritesPicturesOfTheRowAndItsSettings) {
  // Holds animations at one moment so the picture comes out the same from run to run. The last
  // line lets the clock run again for the tests that follow.
  FrameClock::freezeForTesting(0.3);
  store->setCutPauses(*project, true);
  ASSERT_TRUE(waitUntil([&] { return !project->detectingPauses(); }, 20000));
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, Theme::shell);
  window.setPalette(palette);
  window.resize(420, 260);
  auto* row = new PauseRow(*project, *store, &window);
  row->setGeometry(30, 20, 360, 40);
  window.show();
  row->openSettings();
  // The condition never holds, so this simply runs events until the timeout and gives the popover
  // time to appear.
  waitUntil([] { return false; }, 250);
  EXPECT_FALSE(TestSupport::writePicture(&window, "pause-row-settings.png").isEmpty());
  FrameClock::freezeForTesting(std::nullopt);
}
