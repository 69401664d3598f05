#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"

#include "Features/Captions/Engine/CaptionPhase.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"

#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>

TEST(ProjectStripTest, WidthRuleKeepsAtLeast42AndFadesOnlyWhenItOverflows) {
  const struct {
    double width;
    int count;
    double shown;
    bool overflows;
  } rows[] = {{300, 1, 42, false}, {1000, 5, 184, false}, {300, 8, 260, true}, {60, 3, 42, true}, {-50, 0, 42, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(ProjectStrip::shownWidth(row.width, row.count), row.shown);
    EXPECT_EQ(ProjectStrip::overflows(row.width, row.count), row.overflows);
  }
  EXPECT_EQ(ProjectStrip::contentWidth(8), 292);
}

TEST(ProjectStripTest, ThumbnailsShowThePhaseAndSelectAndRemoveTheirDocument) {
  const struct {
    CaptionPhase phase;
    std::optional<double> ring;
    double opacity;
  } phases[] = {{CaptionPhase::extracting(0.5), 0.04, 0.45},
                {CaptionPhase::transcribing(0.5), 0.52, 0.45},
                {CaptionPhase::finishing(), 0.97, 0.45},
                {CaptionPhase::queued(), std::nullopt, 0.45},
                {CaptionPhase::failed("x"), std::nullopt, 1},
                {CaptionPhase::ready(), std::nullopt, 1}};
  Sandbox sandbox;
  StoreFixtures::Workspace workspace(sandbox);
  auto store = workspace.store();
  ProjectStrip strip(*store, [] {});
  strip.setAvailableWidth(300);
  strip.show();
  store->addFiles({MediaFixtures::sound(sandbox.file("Media"), "voice", 0.5),
                   MediaFixtures::video(sandbox.file("Media"), "clip")});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store->projects()[0]->media() && store->projects()[1]->media(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(strip.thumbs().size(), 2);
  ProjectThumb* voice = strip.thumbs()[0];
  EXPECT_EQ(voice->displayName(), "voice.wav");
  for (const auto& row : phases) {
    SCOPED_TRACE(row.phase.text().toStdString());
    EXPECT_EQ(ProjectThumb::ringValue(row.phase).has_value(), row.ring.has_value());
    if (row.ring) {
      EXPECT_NEAR(*ProjectThumb::ringValue(row.phase), *row.ring, 1e-9);
    }
    voice->project()->setPhase(row.phase);
    EXPECT_EQ(voice->pictureOpacity(), row.opacity);
  }

  QTest::mouseClick(voice, Qt::LeftButton);
  EXPECT_EQ(store->selectedID(), voice->project()->id());
  EXPECT_TRUE(voice->selected());

  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), voice->mapToGlobal(QPointF(10, 10)));
  QApplication::sendEvent(voice, &enter);
  ASSERT_TRUE(voice->removeButton()->isVisible());
  QTest::mouseClick(voice->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store->projects().size() == 1; }));
  QCoreApplication::processEvents();
  ASSERT_EQ(strip.thumbs().size(), 1);
  EXPECT_EQ(strip.thumbs()[0]->displayName(), "clip.mp4");
}
