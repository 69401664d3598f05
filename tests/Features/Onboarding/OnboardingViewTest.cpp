/*
 * Walks the onboarding card through its three steps twice. With motion reduced, the first test
 * goes through present and the dialog it returns, checking what each step shows, how keys and
 * buttons move between steps, and what finishing stores. The second builds the card directly on a
 * plain host with motion on, and holds the animations of a step change at chosen points by hand.
 * Settings live in an ini file inside a Sandbox, and the reduced-motion flag is shared by the
 * process, so the first test clears it at its end.
 */
#include "Features/Onboarding/OnboardingView.h"

#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Components/PetSceneView.h"
#include "Core/AppSettings.h"
#include "Core/Motion.h"
#include "Features/Settings/SettingsRow.h"

#include "Support/Gallery.h"
#include "Support/PaintedCorners.h"
#include "Support/Sandbox.h"
#include "Support/Stepping.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTest>

TEST(OnboardingViewTest, StepsGoForwardAndBackAndTheLastChangesTheFolder) {
  Motion::setReducesMotion(true);
  Sandbox sandbox;
  QSettings defaults(sandbox.file("Tessik.conf"), QSettings::IniFormat);
  AppSettings settings(defaults);
  settings.setSaveDirectory(QDir::homePath() + "/Downloads");
  QWidget host;
  host.resize(900, 700);
  host.show();
  int closes = 0;
  // Asserted on the same QSettings that present receives, so the false answer after the last step
  // shows that finishing the card stored something.
  ASSERT_TRUE(OnboardingView::shouldShow(defaults));
  TessikDialog* dialog = OnboardingView::present(&host, settings, defaults, [&] { ++closes; });
  dialog->show();
  auto* card = dialog->findChild<OnboardingView*>();
  ASSERT_TRUE(card);
  // The card keeps to its rounded corners.
  QCoreApplication::processEvents();
  const QImage drawn = TestSupport::overMarker(*card);
  EXPECT_EQ(TestSupport::paintedCorners(drawn), QList<QPoint>());
  // Four pixels above the bottom edge, in the middle, the card colour must be there. Without this,
  // a card that drew nothing would also pass the corner check.
  EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() - 4), Theme::card);

  const struct {
    OnboardingStep step;
    const char* title;
    bool back;
    const char* dots;
    const char* picture;
  } steps[] = {{OnboardingStep::welcome, "Welcome to Tessik", false, "Step 1 of 3", "onboarding-welcome.png"},
               {OnboardingStep::captions, "Captions without the cloud", true, "Step 2 of 3", "onboarding-captions.png"},
               {OnboardingStep::nest, "Choose your nest", true, "Step 3 of 3", "onboarding-nest.png"}};
  for (const auto& row : steps) {
    SCOPED_TRACE(row.title);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->step(), row.step);
    EXPECT_EQ(title(row.step), row.title);
    EXPECT_EQ(card->backButton()->isVisible(), row.back);
    EXPECT_EQ(card->dots()->accessibleName(), row.dots);
    EXPECT_FALSE(TestSupport::writePicture(&host, row.picture, Theme::panel).isEmpty());
    // Return goes to the dialog, not to the card, and moves one step on. The last row presses
    // nothing, so the loop ends with the card still open on the nest step, where the Back click
    // below starts.
    if (row.step != OnboardingStep::nest) QTest::keyClick(dialog, Qt::Key_Return);
  }
  QTest::mouseClick(card->backButton(), Qt::LeftButton);
  EXPECT_EQ(card->step(), OnboardingStep::captions);
  card->forward();

  ASSERT_TRUE(card->saveToRow());
  EXPECT_EQ(card->saveToRow()->detailView()->text(), "~/Downloads");
  // The chooser answers at once in place of a folder panel. Its path lies outside the home folder,
  // so the row must show it in full, without a tilde.
  settings.setFolderChooser([&](const FolderPanel&) { return std::optional<QString>("/media/disk/Exports"); });
  QTest::mouseClick(qobject_cast<TessikButton*>(card->saveToRow()->control()), Qt::LeftButton);
  EXPECT_EQ(card->saveToRow()->detailView()->text(), "/media/disk/Exports");

  EXPECT_EQ(onboardingStepFrom(2), OnboardingStep::nest);
  // Steps count from 0, so 2 is the third and 3 is one past the end. That gives no step at all
  // instead of falling back to the last.
  EXPECT_EQ(onboardingStepFrom(3), std::nullopt);

  QTest::mouseClick(card->continueButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(OnboardingView::shouldShow(defaults));
  delete dialog;
  Motion::setReducesMotion(false);
}

TEST(OnboardingViewTest, AStepChangeCrossFadesTheMascotAndTextAndSlidesTheDot) {
  Sandbox sandbox;
  QSettings defaults(sandbox.file("Tessik.conf"), QSettings::IniFormat);
  AppSettings settings(defaults);
  QWidget host;
  host.resize(480, 520);
  // The host owns the card. It is declared after settings and so destroyed first, which keeps the
  // card from outliving the settings it was given.
  auto* card = new OnboardingView(settings, [] {}, &host);
  card->move(20, 20);
  host.show();
  QCoreApplication::processEvents();
  // Nothing moves when the card first shows.
  EXPECT_EQ(Transition::entrance(card->mascot()), nullptr);
  EXPECT_EQ(Transition::entrance(card->stepText()), nullptr);

  card->forward();
  QWidget* mascotSlot = card->mascot()->parentWidget();
  // A ghost is looked up on the parent of what faded: the old mascot's in the mascot's slot, the
  // old text's on the card itself.
  ASSERT_EQ(Transition::ghosts(mascotSlot).size(), 1);
  ASSERT_EQ(Transition::ghosts(card).size(), 1);
  QList<QAbstractAnimation*> coming{Transition::entrance(card->mascot()), Transition::entrance(card->stepText()),
                                    Transition::entrance(card->backButton())};
  for (QAbstractAnimation* animation : coming) {
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), Motion::enter().milliseconds());
  }
  QAbstractAnimation* going[] = {&Transition::ghosts(mascotSlot)[0]->animation(), &Transition::ghosts(card)[0]->animation()};
  for (QAbstractAnimation* animation : going) EXPECT_EQ(animation->duration(), Motion::exit().milliseconds());
  ASSERT_TRUE(card->dots()->position().animation());
  EXPECT_EQ(card->dots()->position().animation()->duration(), Motion::swap().milliseconds());

  // Halfway through the exit: the old step's words still show faintly over the new ones.
  const double half = 0.5;
  // Entrances and exits start together but differ in length, so the same moment is a different
  // fraction of each. If the exit took 0.1 s and the entrance 0.2 s, half the exit would be 0.05
  // s, a quarter of the entrance.
  for (QAbstractAnimation* animation : coming) TestSupport::stepTo(animation, half * Motion::exit().duration / Motion::enter().duration);
  for (QAbstractAnimation* animation : going) TestSupport::stepTo(animation, half);
  QAbstractAnimation* slide = card->dots()->position().animation();
  TestSupport::stepTo(slide, 0.3);
  // Read back from the animation because its time is in whole milliseconds: 0.3 of a 125 ms slide
  // would be 37.5 ms, which it cannot hold exactly.
  const double dot = Motion::swap().progress(double(slide->currentTime()) / slide->duration());
  EXPECT_NEAR(card->dots()->tintAt(0), 1 - dot, 1e-6);
  EXPECT_NEAR(card->dots()->tintAt(1), dot, 1e-6);
  EXPECT_EQ(card->dots()->tintAt(2), 0.0);
  EXPECT_NEAR(Transition::ghosts(card)[0]->opacity(), 1 - Motion::exit().progress(half), 1e-6);
  EXPECT_FALSE(TestSupport::writePicture(&host, "onboarding-step-change.png", Theme::panel).isEmpty());

  for (QAbstractAnimation* animation : coming) TestSupport::stepTo(animation, 1);
  for (QAbstractAnimation* animation : going) TestSupport::stepTo(animation, 1);
  // Deferred deletes wait for an event loop, and the test runs none, so they are delivered by hand
  // before the ghosts are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Transition::ghosts(card).isEmpty());
  EXPECT_TRUE(Transition::ghosts(mascotSlot).isEmpty());

  // Back to the first step: the Back button fades out where it stood.
  card->back();
  EXPECT_FALSE(card->backButton()->isVisible());
  EXPECT_EQ(Transition::ghosts(card->backButton()->parentWidget()).size(), 1);
}
