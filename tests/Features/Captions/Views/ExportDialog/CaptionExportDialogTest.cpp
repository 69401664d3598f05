/*
 * Checks the caption export dialog, from its rules to its clicks. The static rules turn typed
 * sizes into numbers, ticked boxes into an ordered list of things to export, and both into whether
 * Export is enabled. The fixture runs a store over three media files; tests set the stored
 * choices, open a dialog that loads them, click or type, and then read the store's choices, its
 * export jobs and the count of closes. Choices reach the store only when Export goes through, so
 * several tests compare the store before and after.
 */
#include "Features/Captions/Views/ExportDialog/CaptionExportDialog.h"

#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikDialog.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/Motion.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionControls/ControlSection.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>

#include <QTest>

#include <memory>

namespace {

using Kinds = QList<CaptionExportKind>;

TEST(CaptionExportDialogRulesTest, MegabytesTextIsAPlainDecimalNumber) {
  // A comma is a decimal separator and not a thousands mark, so 1,000 is 1. One separator, a
  // leading minus and surrounding spaces pass; exponents, hex and named values such as inf give no
  // number. -3 and 0 still parse here, since refusing them is left to exportEnabled.
  const std::vector<std::pair<const char*, std::optional<double>>> cases = {
      {"12,5", 12.5}, {"12.5", 12.5}, {"1,000", 1},   {"0", 0},      {"abc", {}},   {"inf", {}},
      {"nan", {}},    {"1e400", {}},  {"1e3", {}},    {" 12 ", 12},  {"", {}},      {"-3", -3},
      {"2000000", 2'000'000},         {"0x20", {}},   {"12,5,0", {}}, {"∞", {}},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CaptionExportDialog::megabytesValue(QString::fromUtf8(text)), value);
  }
  EXPECT_EQ(CaptionExportDialog::number(50), "50");
  EXPECT_EQ(CaptionExportDialog::number(12.5), "12.5");
  // The text keeps enough digits to give the same double when read back, so nothing is rounded to
  // 0.3.
  EXPECT_EQ(CaptionExportDialog::number(0.1 + 0.2), "0.30000000000000004");
  EXPECT_FALSE(CaptionExportDialog::number(1e300).isEmpty());
}

TEST(CaptionExportDialogRulesTest, KindsComeInTheirFixedOrder) {
  ExportChoice choice{true, true, {}};
  // toggled appends formats in the order they are ticked; kinds puts them in its own order, SRT,
  // VTT, TXT, after video and overlay.
  for (SubtitleFormat format : {SubtitleFormat::txt, SubtitleFormat::srt, SubtitleFormat::vtt})
    choice.formats = CaptionExportDialog::toggled(choice.formats, format, true);
  EXPECT_EQ(choice.formats, (std::vector{SubtitleFormat::txt, SubtitleFormat::srt, SubtitleFormat::vtt}));
  const VideoExportOptions options;
  EXPECT_EQ(CaptionExportDialog::kinds(choice, options, true),
            (Kinds{CaptionExportKind::video(options), CaptionExportKind::overlay(),
                   CaptionExportKind::subtitle(SubtitleFormat::srt), CaptionExportKind::subtitle(SubtitleFormat::vtt),
                   CaptionExportKind::subtitle(SubtitleFormat::txt)}));
  // Without a picture only the subtitle files remain.
  EXPECT_EQ(CaptionExportDialog::kinds(choice, options, false).size(), 3);
  choice.formats = CaptionExportDialog::toggled(choice.formats, SubtitleFormat::srt, false);
  EXPECT_EQ(choice.formats, (std::vector{SubtitleFormat::txt, SubtitleFormat::vtt}));
}

TEST(CaptionExportDialogRulesTest, ExportIsEnabledByWhatWouldBeMade) {
  struct Case {
    const char* name;
    ExportChoice choice;
    ExportQuality quality;
    const char* megabytes;
    bool showsVideo;
    bool enabled;
  };
  // Something must be left to make: with showsVideo false, ticked video and overlay count for
  // nothing. The size is checked only when the quality is size and video is ticked, and then it
  // must be above 0. That check follows the tick and not showsVideo, so a sound file with SRT and
  // a bad size is refused while video is ticked and allowed once it is not.
  const std::vector<Case> cases = {
      {"nothing ticked", {false, false, {}}, ExportQuality::balanced, "50", true, false},
      {"video only", {true, false, {}}, ExportQuality::balanced, "", true, true},
      {"size target 12,5", {true, false, {}}, ExportQuality::size, "12,5", true, true},
      {"size target 0", {true, false, {}}, ExportQuality::size, "0", true, false},
      {"size target -3", {true, false, {}}, ExportQuality::size, "-3", true, false},
      {"size target abc", {true, false, {}}, ExportQuality::size, "abc", true, false},
      {"size target empty", {true, false, {}}, ExportQuality::size, "", true, false},
      {"bad size with video off", {false, false, {SubtitleFormat::srt}}, ExportQuality::size, "abc", true, true},
      {"sound file with only video chosen", {true, true, {}}, ExportQuality::balanced, "50", false, false},
      {"sound file with a bad size and SRT", {true, false, {SubtitleFormat::srt}}, ExportQuality::size, "x", false,
       false},
      {"sound file with video unticked and a bad size", {false, false, {SubtitleFormat::srt}}, ExportQuality::size,
       "x", false, true},
      {"size target above a million megabytes", {true, false, {}}, ExportQuality::size, "2000000", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoExportOptions options;
    options.quality = c.quality;
    EXPECT_EQ(CaptionExportDialog::exportEnabled(c.choice, options, c.showsVideo, c.megabytes), c.enabled);
  }
}

// A store with two clips and one sound file, all transcribed by the stand-in.
class CaptionExportDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    workspace.install(WhisperModel::balanced);
    store = workspace.storeWithExporter();
    const QString media = sandbox.file("media");
    store->addFiles({MediaFixtures::video(media, "talk"), MediaFixtures::video(media, "walk"),
                     MediaFixtures::sound(media, "voice")});
    // Transcription takes a while, so the tests start only once all three files are ready; a fatal
    // failure here makes gtest skip the test body. Projects keep the order the files were added
    // in, which is what the indexes below rely on.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->ready().size() == 3; }, 30000));
    talk = store->projects()[0];
    voice = store->projects()[2];
  }

  // Shows the dialog content bare, without the card that present puts around it. The callback
  // counts closes instead of closing anything, so the dialog can still be read after Export or
  // Cancel.
  std::unique_ptr<CaptionExportDialog> open(const CaptionStore::ProjectPtr& project) {
    auto dialog = std::make_unique<CaptionExportDialog>(*store, project, [this] { ++closes; });
    dialog->resize(440, 600);
    dialog->show();
    return dialog;
  }

  QList<CaptionExportJob> jobs() const { return store->exports(); }

  // Declaration order matters: the workspace is built from the sandbox, and the store, made from
  // the workspace, is destroyed before both.
  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
  CaptionStore::ProjectPtr talk, voice;
  int closes = 0;
};

TEST_F(CaptionExportDialogTest, SoundFileShowsNoVideoUntilEveryFileIsOn) {
  // Video and overlay stay ticked in the choice but yield nothing for a sound file, so VTT alone
  // is left.
  store->setExportChoice({true, true, {SubtitleFormat::vtt}});
  auto dialog = open(voice);
  EXPECT_FALSE(dialog->videoSection()->isVisibleTo(dialog.get()));
  EXPECT_EQ(CaptionExportDialog::kinds(dialog->choice(), dialog->options(), dialog->showsVideo()),
            (Kinds{CaptionExportKind::subtitle(SubtitleFormat::vtt)}));
  ASSERT_TRUE(dialog->filesSection()->isVisibleTo(dialog.get()));
  EXPECT_EQ(dialog->filesText()->text(), "All 3 transcribed files");
  // The whole batch holds two clips with a picture, so the video options apply again.
  QTest::mouseClick(dialog->everyFileSwitch(), Qt::LeftButton);
  EXPECT_TRUE(dialog->everyFile());
  EXPECT_TRUE(dialog->videoSection()->isVisibleTo(dialog.get()));
  EXPECT_TRUE(dialog->cleanVoiceRow()->isVisibleTo(dialog.get()));
}

TEST_F(CaptionExportDialogTest, StoredChoicesLoadAndExportStoresThemAndStartsTheJobs) {
  VideoExportOptions stored;
  stored.quality = ExportQuality::size;
  stored.megabytes = 12.5;
  store->setVideoOptions(stored);
  store->setExportChoice({true, false, {SubtitleFormat::srt}});
  auto dialog = open(talk);
  EXPECT_EQ(dialog->megabytesField()->text(), "12.5");
  EXPECT_TRUE(dialog->sizeRow()->isVisibleTo(dialog.get()));
  dialog->megabytesField()->setFocus();
  // Selecting everything first makes the typed keys replace the text instead of adding to it.
  dialog->megabytesField()->selectAll();
  QTest::keyClicks(dialog->megabytesField(), "abc");
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  dialog->megabytesField()->selectAll();
  QTest::keyClicks(dialog->megabytesField(), "8,5");
  ASSERT_TRUE(dialog->exportButton()->isEnabled());
  QTest::mouseClick(dialog->codecSwitch()->segments()[1], Qt::LeftButton);
  QTest::mouseClick(dialog->formatCheck(SubtitleFormat::txt), Qt::LeftButton);
  EXPECT_EQ(store->videoOptions(), stored);  // nothing stored before Export
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);

  EXPECT_EQ(closes, 1);
  EXPECT_EQ(store->videoOptions().megabytes, 8.5);
  EXPECT_EQ(store->videoOptions().codec, VideoCodec::hevc);
  EXPECT_EQ(store->exportChoice().formats, (std::vector{SubtitleFormat::srt, SubtitleFormat::txt}));
  // One job each for the video, SRT and TXT.
  ASSERT_EQ(jobs().size(), 3);
  for (const CaptionExportJob& job : jobs()) EXPECT_EQ(job.projectID, talk->id());
}

TEST_F(CaptionExportDialogTest, CancellingTheFolderPanelStoresNothingAndStartsNothing) {
  store->settings().setAsksWhereToSave(true);
  // An empty answer is a cancelled panel. The chooser reads this variable by reference, so setting
  // it later changes what the next panel returns.
  std::optional<QString> answer;
  QList<FolderPanel> panels;
  store->settings().setFolderChooser([&](const FolderPanel& panel) {
    panels.push_back(panel);
    return answer;
  });
  const ExportChoice before = store->exportChoice();
  auto dialog = open(talk);
  QTest::mouseClick(dialog->overlayCheck(), Qt::LeftButton);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_EQ(panels.size(), 1);
  EXPECT_EQ(panels[0].startingAt, store->settings().outputDirectory(talk->url()));
  EXPECT_EQ(store->exportChoice(), before);
  EXPECT_TRUE(jobs().isEmpty());
  // The dialog stays open with its ticks after a cancelled panel, which is why the second attempt
  // below still exports the overlay.
  EXPECT_EQ(closes, 0);

  // A chosen folder takes every selected file.
  answer = sandbox.file("chosen");
  QTest::mouseClick(dialog->everyFileSwitch(), Qt::LeftButton);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(store->exportChoice().overlay);
  ASSERT_FALSE(jobs().isEmpty());
  // One file can give several jobs, so the projects are gathered in a set: all three files must
  // appear, the sound file among them.
  QSet<QUuid> projects;
  for (const CaptionExportJob& job : jobs()) {
    EXPECT_EQ(job.plan.directory, *answer);
    projects.insert(job.projectID);
  }
  EXPECT_EQ(projects.size(), 3);
}

TEST_F(CaptionExportDialogTest, ReturnExportsWhenExportIsEnabled) {
  auto dialog = open(talk);
  QTest::mouseClick(dialog->videoCheck(), Qt::LeftButton);
  // Formats are unticked only where they start out on, since a click on the others would tick
  // them.
  for (SubtitleFormat format : allSubtitleFormats)
    if (dialog->formatCheck(format)->isChecked()) QTest::mouseClick(dialog->formatCheck(format), Qt::LeftButton);
  ASSERT_FALSE(dialog->exportButton()->isEnabled());
  // Return on a tick box goes on to the dialog's Export, which ignores it while the button is
  // disabled.
  QTest::keyClick(dialog->formatCheck(SubtitleFormat::srt), Qt::Key_Return);
  EXPECT_EQ(closes, 0);
  QTest::mouseClick(dialog->formatCheck(SubtitleFormat::ass), Qt::LeftButton);
  QTest::keyClick(dialog->formatCheck(SubtitleFormat::ass), Qt::Key_Return);
  EXPECT_EQ(closes, 1);
  ASSERT_EQ(jobs().size(), 1);
  EXPECT_EQ(jobs()[0].plan.kind, CaptionExportKind::subtitle(SubtitleFormat::ass));
}

TEST_F(CaptionExportDialogTest, ReturnRightAfterOpeningExportsUnlessTheFocusedFieldTakesIt) {
  Motion::setReducesMotion(false);
  for (const bool inField : {false, true}) {
    SCOPED_TRACE(inField);
    closes = 0;
    // Both rounds share one store, so jobs from the first are still listed in the second and only
    // growth counts.
    const qsizetype before = jobs().size();
    VideoExportOptions options;
    // The size quality gives the second round a field to focus.
    options.quality = inField ? ExportQuality::size : ExportQuality::balanced;
    store->setVideoOptions(options);
    QWidget window;
    window.resize(760, 820);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Declared after window, so the dialog is destroyed before the window it was presented on.
    std::unique_ptr<TessikDialog> dialog(CaptionExportDialog::present(&window, *store, talk, [this] { ++closes; }));
    auto* content = dialog->findChild<CaptionExportDialog*>();
    ASSERT_TRUE(content && content->exportButton()->isEnabled());
    if (inField) {
      auto* field = content->findChild<InlineField*>();
      ASSERT_TRUE(field);
      field->setFocus(Qt::TabFocusReason);
    }
    // The key goes where the window system sends it: to whatever holds the focus.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // A focused field keeps Return for itself, so the dialog neither closes nor starts a job.
    EXPECT_EQ(closes, inField ? 0 : 1);
    EXPECT_EQ(jobs().size() > before, !inField);
  }
}

TEST_F(CaptionExportDialogTest, CancelStoresNothing) {
  auto dialog = open(talk);
  const ExportChoice before = store->exportChoice();
  QTest::mouseClick(dialog->videoCheck(), Qt::LeftButton);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(store->exportChoice(), before);
  EXPECT_TRUE(jobs().isEmpty());
}

TEST_F(CaptionExportDialogTest, DestinationNamesTheSaveFolderOrTheOriginal) {
  // The folder's own name, as the file manager shows it, also for the standard places.
  const QString home = QDir::homePath();
  // The text is the last part of the path: a trailing slash makes no difference, and the home
  // folder itself reads Home.
  const struct {
    QString folder;
    const char* shown;
  } rows[] = {{sandbox.file("Finished clips"), "Finished clips"},
              {home + "/Downloads", "Downloads"},
              {home + "/Videos/", "Videos"},
              {home, "Home"}};
  for (const auto& row : rows) {
    store->settings().setSaveDirectory(row.folder);
    EXPECT_EQ(CaptionExportDialog::destinationText(store->settings()), row.shown) << row.folder.toStdString();
  }
  // The location setting wins over the folder, which is still set from the last row.
  store->settings().setOutputLocation(OutputLocation::original);
  EXPECT_EQ(CaptionExportDialog::destinationText(store->settings()), "Next to the original");
}

TEST_F(CaptionExportDialogTest, WritesTheDialogForOneFileAndForAll) {
  VideoExportOptions options;
  options.quality = ExportQuality::size;
  store->setVideoOptions(options);
  store->setExportChoice({true, true, {SubtitleFormat::srt, SubtitleFormat::vtt}});
  store->settings().setSaveDirectory(sandbox.file("A folder with a rather long name for finished caption videos"));
  // Reduced motion is a process-wide setting, so it is put back at the end.
  Motion::setReducesMotion(true);
  for (const bool every : {false, true}) {
    SCOPED_TRACE(every);
    QWidget window;
    window.resize(760, 820);
    window.setStyleSheet({});
    window.show();
    // The round for every file opens on the sound file, so its video section is there only because
    // the switch is clicked.
    std::unique_ptr<TessikDialog> dialog(CaptionExportDialog::present(&window, *store, every ? voice : talk, [] {}));
    auto* content = dialog->findChild<CaptionExportDialog*>();
    ASSERT_NE(content, nullptr);
    if (every) QTest::mouseClick(content->everyFileSwitch(), Qt::LeftButton);
    QTest::qWait(400);  // the card's arrival
    EXPECT_FALSE(TestSupport::writePicture(&window, every ? "export-dialog-every-file.png" : "export-dialog-one-file.png")
                     .isEmpty());
  }
  Motion::setReducesMotion(false);
}

}
