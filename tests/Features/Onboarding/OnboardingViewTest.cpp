#include "Features/Onboarding/OnboardingView.h"

#include "Components/TessikButton.h"
#include "Components/TextView.h"
#include "Core/AppSettings.h"
#include "Core/Motion.h"
#include "Features/Settings/SettingsRow.h"

#include "Support/Gallery.h"
#include "Support/Sandbox.h"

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
  ASSERT_TRUE(OnboardingView::shouldShow(defaults));
  TessikDialog* dialog = OnboardingView::present(&host, settings, defaults, [&] { ++closes; });
  dialog->show();
  auto* card = dialog->findChild<OnboardingView*>();
  ASSERT_TRUE(card);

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
    if (row.step != OnboardingStep::nest) QTest::keyClick(dialog, Qt::Key_Return);
  }
  QTest::mouseClick(card->backButton(), Qt::LeftButton);
  EXPECT_EQ(card->step(), OnboardingStep::captions);
  card->forward();

  ASSERT_TRUE(card->saveToRow());
  EXPECT_EQ(card->saveToRow()->detailView()->text(), "~/Downloads");
  settings.setFolderChooser([&](const FolderPanel&) { return std::optional<QString>("/media/disk/Exports"); });
  QTest::mouseClick(qobject_cast<TessikButton*>(card->saveToRow()->control()), Qt::LeftButton);
  EXPECT_EQ(card->saveToRow()->detailView()->text(), "/media/disk/Exports");

  EXPECT_EQ(onboardingStepFrom(2), OnboardingStep::nest);
  EXPECT_EQ(onboardingStepFrom(3), std::nullopt);

  QTest::mouseClick(card->continueButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(OnboardingView::shouldShow(defaults));
  delete dialog;
  Motion::setReducesMotion(false);
}
