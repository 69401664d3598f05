/*
 * Checks a strip of document thumbnails against a live store: first the plain width and phase
 * rules, then what a click, a hover and a removal do. Files go in through the store, the strip
 * shows a thumbnail for each document once the event loop has run, and clicks on the thumbnails
 * come back as changes to the store's selection and list. The tests therefore wait on the store or
 * on thumbs() before they touch a widget. The last test samples fades partway, so it depends on
 * real time.
 */
#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"

#include "Features/Captions/Engine/CaptionPhase.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"

#include "Core/Motion.h"
#include "Core/Theme.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Pixels.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>

// The figures fit 36 per thumbnail plus 4: eight give 8 * 36 + 4 = 292 and five give 184. One
// comes to 40 and is raised to 42. Eight in a width of 300 are held to 260 and overflow, while a
// negative width with no documents still yields 42 and no overflow.
TEST(ProjectStripTest, WidthRuleKeepsAtLeast42AndFadesOnlyWhenItOverflows) {
  const struct {
    double width;
    int count;
    double shown;
    bool overflows;
  } rows[] = {{300, 1, 42, false}, {1000, 5, 184, false}, {300, 8, 260, true}, {60, 3, 42, true}, {-50, 0, 42, false}};
  for (const auto& row : rows) {
    // Each row has a different count, so the count alone names the failing row.
    SCOPED_TRACE(row.count);
    EXPECT_EQ(ProjectStrip::shownWidth(row.width, row.count), row.shown);
    EXPECT_EQ(ProjectStrip::overflows(row.width, row.count), row.overflows);
  }
  EXPECT_EQ(ProjectStrip::contentWidth(8), 292);
}

// A queued document has no ring but is dimmed like the working ones, while a failed one is drawn
// in full like a ready one.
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
  // Locals are destroyed in reverse order, so the strip goes before the store it refers to, and
  // the workspace before its sandbox.
  Sandbox sandbox;
  StoreFixtures::Workspace workspace(sandbox);
  auto store = workspace.store();
  ProjectStrip strip(*store, [] {});
  strip.setAvailableWidth(300);
  strip.show();
  store->addFiles({MediaFixtures::sound(sandbox.file("Media"), "voice", 0.5),
                   MediaFixtures::video(sandbox.file("Media"), "clip")});
  // The predicate indexes both entries without a size check, so it relies on addFiles having
  // listed them by the first poll.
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
    // The opacity is read with no turn of the event loop in between, so it has to follow the phase
    // at once. The last row leaves the document ready for the clicks below.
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
  // The store shrinks first and the strip follows on the next event loop turn, so the thumbnails
  // are fetched again instead of using the old pointer.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store->projects().size() == 1; }));
  QCoreApplication::processEvents();
  ASSERT_EQ(strip.thumbs().size(), 1);
  EXPECT_EQ(strip.thumbs()[0]->displayName(), "clip.mp4");
}

// Motion on, on the real clock: the remove button fades in and out, hover and
// selection fade, and the button sits over the corner in its ring of card colour.
TEST(ProjectStripTest, TheRemoveButtonFadesInAndOutOverTheCornerInItsCardRing) {
  // The waits for in-between values below need real fades; a jump straight to the end value would
  // time them out.
  Motion::setReducesMotion(false);
  Sandbox sandbox;
  StoreFixtures::Workspace workspace(sandbox);
  auto store = workspace.store();
  ProjectStrip strip(*store, [] {});
  strip.setAvailableWidth(300);
  strip.resize(200, ProjectStrip::stripHeight);
  strip.show();
  store->addFiles({MediaFixtures::sound(sandbox.file("Media"), "voice", 0.5),
                   MediaFixtures::sound(sandbox.file("Media"), "other", 0.5)});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return strip.thumbs().size() == 2; }));
  // The first document is selected as it comes; the other shows the hover border.
  ProjectThumb* thumb = strip.thumbs()[1];
  ProjectThumb* other = strip.thumbs()[0];
  ASSERT_FALSE(thumb->selected());
  QWidget* remove = thumb->removeButton();
  // Laid beside the thumbnail in its row: 17 pt, 2 pt past the trailing edge and above the top.
  const QRectF expected = ProjectThumb::removeRect().translated(thumb->pos());
  EXPECT_EQ(remove->geometry(), expected.toRect());
  EXPECT_EQ(remove->width(), 17);
  // QRect::right() is one less than the true edge for both rectangles, so the difference is still
  // the full 2.
  EXPECT_EQ(remove->geometry().right() - thumb->geometry().right(), 2);
  EXPECT_EQ(thumb->geometry().top() - remove->geometry().top(), 2);

  const auto opacity = [&] { return thumb->removeOpacity(); };
  const auto picture = [&](const QString& name) {
    TestSupport::savePicture(TestSupport::renderWidget(&strip).scaled(strip.size() * 4), name);
  };
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), thumb->mapToGlobal(QPointF(10, 10)));
  QApplication::sendEvent(thumb, &enter);
  ASSERT_TRUE(remove->isVisible());
  EXPECT_TRUE(thumb->hovering());
  picture("project-strip-remove-start.png");
  // A wide band is polled because the exact value at any poll depends on timing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opacity() > 0.3 && opacity() < 0.8; }, 2000)) << opacity();
  EXPECT_GT(thumb->borderOpacity(), 0.06);
  picture("project-strip-remove-middle.png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return opacity() >= 1.0; }, 2000));
  EXPECT_NEAR(thumb->borderOpacity(), 0.2, 1e-6);
  picture("project-strip-remove-end.png");

  // The ring: card colour in its outer 1.5 pt, the ink disc inside.
  const QImage button = TestSupport::renderWidget(remove, Qt::black);
  // The button is 17 wide, so x = 8 is its middle column. Row 0 lies within the 1.5 pt ring and
  // row 3 is past it. The black backdrop means the card colour has to come from the button itself.
  EXPECT_TRUE(TestSupport::nearPixel(button.pixel(8, 0), Theme::card.rgb(), 24)) << std::hex << button.pixel(8, 0);
  EXPECT_TRUE(TestSupport::nearPixel(button.pixel(8, 3), Theme::ink.rgb(), 24)) << std::hex << button.pixel(8, 3);

  // Leaving fades it out, then it is gone and takes no clicks.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(thumb, &leave);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !thumb->hovering(); }, 1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opacity() > 0 && opacity() < 1; }, 1000));
  EXPECT_TRUE(remove->isVisible()) << opacity();
  picture("project-strip-remove-leaving.png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remove->isVisible(); }, 2000));

  // Selection fades the ring in with the hover motion.
  store->select(thumb->project()->id());
  // Read straight after the selection, this shows that the ring starts below full instead of
  // jumping there.
  EXPECT_LT(thumb->ringOpacity(), 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->ringOpacity() > 0.2 && thumb->ringOpacity() < 0.9; }, 1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->ringOpacity() >= 1.0; }, 1000));

  // Removing the first slides the second into its place with the dock motion.
  EXPECT_EQ(thumb->x(), 36);
  // The same thumbnail pointer is followed from 36, one thumbnail step, down to 0, so the strip
  // has to keep the widget of a document that stays.
  other->remove();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->x() > 0 && thumb->x() < 36; }, 2000)) << thumb->x();
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->x() == 0; }, 2000));
}
