/*
 * Drives the rows of a model list through missing, downloading, verifying, installed and failed,
 * and reads back what a user would see. ScriptedModels decides how far each download gets, its
 * store changes state, and the list's rows follow the store. Since rows catch up through the event
 * loop, tests wait for both to agree before they check controls or click. The later tests render
 * rows into images to check hover, hairlines and the look of the states.
 */
#include "Features/Captions/Views/ModelViews/ModelList.h"

#include "Components/FrameClock.h"
#include "Components/TessikBadge.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Components/ProgressRing.h"

#include "Support/Gallery.h"
#include "Support/ModelFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>

using Kind = WhisperModels::State::Kind;
using Plan = ScriptedModels::Plan;
using TestSupport::waitUntil;

namespace {

// The trailing controls as a user reads them: button labels and icon-button help texts.
QStringList controls(const ModelRow* row) {
  QStringList names;
  // Searches only the trailing area, so a button elsewhere in the row would not be listed.
  for (auto* b : row->trailing()->findChildren<QAbstractButton*>()) {
    if (auto* text = qobject_cast<TessikButton*>(b)) names << text->text();
    else names << b->toolTip();
  }
  // Ring and spinner are put in front of the buttons wherever they sit in the layout, so expected
  // lists name them first.
  if (row->trailing()->findChild<ProgressRing*>()) names.prepend("ring");
  if (row->trailing()->findChild<TessikSpinner*>()) names.prepend("spinner");
  return names;
}

// Finds a button by the same names that controls() reports. It returns null when the row has no
// such button, so settle the row into the right state before clicking the result.
QAbstractButton* control(const ModelRow* row, const QString& name) {
  for (auto* b : row->trailing()->findChildren<QAbstractButton*>())
    if (b->text() == name || b->toolTip() == name) return b;
  return nullptr;
}

class ModelRowTest : public ::testing::Test {
protected:
  // The store can change before the row has redrawn its text, so the kind alone is not enough.
  // Events are processed on every poll to let pending updates reach the row. The result is false
  // if the two never agree in time, which is why callers assert it.
  bool settle(ModelList& list, WhisperModel model, Kind kind) {
    return waitUntil([&] {
      QCoreApplication::processEvents();
      return models.store().state(model).kind == kind && list.row(model)->detailText() ==
                                                             ModelRow::detail(model, models.store().state(model));
    });
  }

  // Must stay above models, which is constructed from it and has to be destroyed first.
  Sandbox sandbox;
  ScriptedModels models{sandbox};
};

}

TEST(ModelRowDetailTest, SecondLineFollowsTheState) {
  // While downloading, the first figure is the fraction of the model's size: 0.5 of 190 MB is 95.0
  // MB, and 0.1 of 574 MB is 57.4 MB. A failed state shows its own message in place of size and
  // languages.
  const struct {
    WhisperModel model;
    WhisperModels::State state;
    const char* text;
  } rows[] = {
      {WhisperModel::balanced, WhisperModels::State::downloading(0.5), "95.0 MB of 190 MB"},
      {WhisperModel::studio, WhisperModels::State::downloading(0.1), "57.4 MB of 574 MB"},
      {WhisperModel::fast, WhisperModels::State::downloading(0), "0 B of 148 MB"},
      {WhisperModel::fastEnglish, WhisperModels::State::missing(), "148 MB, English only"},
      {WhisperModel::studio, WhisperModels::State::installed(), "574 MB, 99 languages"},
      {WhisperModel::balanced, WhisperModels::State::missing(), "190 MB, 99 languages"},
      {WhisperModel::fast, WhisperModels::State::verifying(), "Checking the download…"},
      {WhisperModel::fast, WhisperModels::State::failed("The download was damaged. Try again."),
       "The download was damaged. Try again."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The expected text holds an ellipsis character, so its bytes are decoded as UTF-8.
    EXPECT_EQ(ModelRow::detail(row.model, row.state), QString::fromUtf8(row.text));
  }
}

// The compact layout leaves out fastEnglish, while the settings layout shows each entry of
// allWhisperModels in that order. A model added to that array is expected in settings without a
// change here.
TEST_F(ModelRowTest, LayoutsListTheirModels) {
  ModelList compact(models.store(), ModelListLayout::compact);
  ModelList settings(models.store(), ModelListLayout::settings);
  std::vector<WhisperModel> shown;
  for (auto* r : compact.rows()) shown.push_back(r->model());
  EXPECT_EQ(shown, (std::vector{WhisperModel::fast, WhisperModel::balanced, WhisperModel::studio}));
  shown.clear();
  for (auto* r : settings.rows()) shown.push_back(r->model());
  EXPECT_EQ(shown, (std::vector<WhisperModel>(allWhisperModels.begin(), allWhisperModels.end())));
}

// One list goes through the whole sequence, and each step starts from the state the previous one
// left. Balanced, for example, is made default, deleted, downloaded again and held in
// verification. Moving a step means checking the state that later steps rely on.
TEST_F(ModelRowTest, ControlsAndBadgeFollowEveryState) {
  models.install(WhisperModel::fast);
  models.install(WhisperModel::balanced);
  models.store().setPreferred(WhisperModel::fast);
  ModelList list(models.store(), ModelListLayout::settings);
  list.show();
  // The download is held at half, so the row stays in this state while it is checked: 0.5 of 574
  // MB gives the 287 MB expected below.
  ASSERT_TRUE(models.bringTo(WhisperModel::studio, Plan::holdDownload, 0.5));
  ASSERT_TRUE(models.bringTo(WhisperModel::fastEnglish, Plan::damaged));
  ASSERT_TRUE(settle(list, WhisperModel::studio, Kind::downloading));
  ASSERT_TRUE(settle(list, WhisperModel::fastEnglish, Kind::failed));

  // The default model offers no Make default button, only Delete. A running download can be
  // cancelled, and a failed one offers Retry alone.
  const struct {
    WhisperModel model;
    QStringList controls;
    bool badge;
    const char* detail;
  } rows[] = {
      {WhisperModel::fast, {"Delete Fast"}, true, "148 MB, 99 languages"},
      {WhisperModel::balanced, {"Make default", "Delete Balanced"}, false, "190 MB, 99 languages"},
      {WhisperModel::studio, {"ring", "Cancel download"}, false, "287 MB of 574 MB"},
      {WhisperModel::fastEnglish, {"Retry"}, false, "The download was damaged. Try again."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(displayName(row.model).toStdString());
    EXPECT_EQ(controls(list.row(row.model)), row.controls);
    EXPECT_EQ(list.row(row.model)->showsDefaultBadge(), row.badge);
    EXPECT_EQ(list.row(row.model)->detailText(), QString::fromUtf8(row.detail));
  }

  // Make default moves the badge; deleting the preferred model takes it away with no question.
  QTest::mouseClick(control(list.row(WhisperModel::balanced), "Make default"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return list.row(WhisperModel::balanced)->showsDefaultBadge(); }));
  // Needs no wait of its own: once the new default shows its badge, the old one must already have
  // lost it.
  EXPECT_FALSE(list.row(WhisperModel::fast)->showsDefaultBadge());
  EXPECT_EQ(controls(list.row(WhisperModel::fast)), QStringList({"Make default", "Delete Fast"}));
  QTest::mouseClick(control(list.row(WhisperModel::balanced), "Delete Balanced"), Qt::LeftButton);
  ASSERT_TRUE(settle(list, WhisperModel::balanced, Kind::missing));
  EXPECT_FALSE(list.row(WhisperModel::balanced)->showsDefaultBadge());
  EXPECT_EQ(controls(list.row(WhisperModel::balanced)), QStringList({"Download"}));

  // Cancel brings the row back to Download; Download then installs through verification.
  QTest::mouseClick(control(list.row(WhisperModel::studio), "Cancel download"), Qt::LeftButton);
  ASSERT_TRUE(settle(list, WhisperModel::studio, Kind::missing));
  EXPECT_EQ(controls(list.row(WhisperModel::studio)), QStringList({"Download"}));
  // The plan has to be set before the click, because the click starts the download that follows
  // it.
  models.plan(WhisperModel::balanced, Plan::holdVerify);
  QTest::mouseClick(control(list.row(WhisperModel::balanced), "Download"), Qt::LeftButton);
  ASSERT_TRUE(settle(list, WhisperModel::balanced, Kind::verifying));
  // During verification there is a spinner and no button, so the user cannot cancel at this point.
  EXPECT_EQ(controls(list.row(WhisperModel::balanced)), QStringList({"spinner"}));
  // Lets the held verification go on. Without it the row would stay in verifying and the next wait
  // would fail.
  models.releaseAll();
  ASSERT_TRUE(settle(list, WhisperModel::balanced, Kind::installed));

  // Retry starts the failed download again.
  models.plan(WhisperModel::fastEnglish, Plan::complete);
  QTest::mouseClick(control(list.row(WhisperModel::fastEnglish), "Retry"), Qt::LeftButton);
  ASSERT_TRUE(settle(list, WhisperModel::fastEnglish, Kind::installed));
  EXPECT_EQ(list.row(WhisperModel::fastEnglish)->detailText(), "148 MB, English only");
}

TEST_F(ModelRowTest, OnlyTheCompactRowLightsUnderThePointer) {
  ModelList compact(models.store(), ModelListLayout::compact);
  ModelList settings(models.store(), ModelListLayout::settings);
  for (ModelList* list : {&compact, &settings}) {
    list->resize(360, list->sizeHint().height());
    list->show();
    ModelRow* row = list->rows().front();
    // The enter event is made by hand and sent straight to the row, so the test does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
    // Both layouts record the hover. They differ only in whether they paint it, which the image
    // below decides.
    EXPECT_TRUE(row->hovering());
    // The condition is never true, so this is a plain pause of 150 ms that gives the row time to
    // show its hover look. The result is ignored on purpose.
    waitUntil([&] { return false; }, 150);
    QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the window background out, so any opacity
    // in the transparent image was painted by the row or its children.
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The sample lies at the middle of the width, close to the bottom edge.
    const QColor corner = image.pixelColor(row->width() / 2, row->height() - 2);
    SCOPED_TRACE(list == &compact ? "compact" : "settings");
    EXPECT_EQ(corner.alpha() > 0, list == &compact);
  }
}

TEST_F(ModelRowTest, WritesPicturesOfEveryState) {
  // Holds animated controls at one moment, so that the saved picture does not depend on when it is
  // taken.
  FrameClock::freezeForTesting(0.3);
  models.install(WhisperModel::fast);
  models.install(WhisperModel::balanced);
  models.store().setPreferred(WhisperModel::fast);
  // The compact list reads a second store: nothing installed, one download being checked.
  Sandbox other;
  ScriptedModels fresh(other);
  TestSupport::Gallery g(820);
  auto* settings = new ModelList(models.store(), ModelListLayout::settings);
  auto* compact = new ModelList(fresh.store(), ModelListLayout::compact);
  ASSERT_TRUE(models.bringTo(WhisperModel::studio, Plan::holdDownload, 0.5));
  ASSERT_TRUE(models.bringTo(WhisperModel::fastEnglish, Plan::damaged));
  ASSERT_TRUE(fresh.bringTo(WhisperModel::studio, Plan::holdVerify));

  g.section("Settings layout: installed default, failed, installed, downloading");
  g.placeSized(settings, QSize(520, settings->sizeHint().height()));
  g.newRow();
  g.section("Compact layout: missing (first row hovered), checking a download");
  g.placeSized(compact, QSize(360, compact->sizeHint().height()));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(compact->rows().front(), &enter);
  TestSupport::waitUntil([] { return false; }, 200);
  // Only a non-empty result from save is required. How the rows look is left to whoever opens the
  // picture.
  EXPECT_FALSE(g.save("model-rows.png").isEmpty());
  // Lifts the freeze, so that tests running afterwards get a moving clock again.
  FrameClock::freezeForTesting(std::nullopt);
}

TEST_F(ModelRowTest, SettingsHairlinesLieOnePointAboveEachRow) {
  // The list under a block, as in the settings panel.
  QWidget host;
  host.resize(360, 400);
  auto* above = new QWidget(&host);
  above->setGeometry(0, 0, 360, 40);
  auto* list = new ModelList(models.store(), ModelListLayout::settings, &host);
  list->setGeometry(0, 40, 360, list->sizeHint().height());
  host.show();
  QCoreApplication::processEvents();
  // Widget coordinates are used as pixel coordinates below, which needs a picture with one pixel
  // per point.
  const QImage picture = TestSupport::renderWidget(&host, Theme::card);
  TestSupport::savePicture(picture, "model-rows-settings-hairlines.png");
  // White at 5 % over the card.
  const double line = Theme::card.red() + (255 - Theme::card.red()) * Theme::hairline.alphaF();
  const int x = 180;
  for (const ModelRow* row : list->rows()) {
    SCOPED_TRACE(row->y());
    // Turns the row's position inside the list into one inside the host, which the picture covers.
    const int top = list->y() + row->y();
    EXPECT_NEAR(picture.pixelColor(x, top - 1).red(), line, 1.0);
    // The row's own first line of pixels must be the plain card, so the hairline may not spill
    // down into the row.
    EXPECT_EQ(picture.pixelColor(x, top).rgb(), Theme::card.rgb());
  }
}
