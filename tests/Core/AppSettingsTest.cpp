/*
 * Exercises the settings object over an INI file in a sandbox: defaults, reading of odd stored
 * values, writing, change signals, and the folder panels. Each AppSettings works on a QSettings
 * passed in by the test, so a test can prepare keys beforehand and look at the raw keys
 * afterwards. A later run of the program is imitated by opening a second QSettings on the same
 * file. Choosing and opening folders go through callbacks that the tests replace, so no dialog or
 * file manager is needed.
 */
#include "Core/AppSettings.h"

#include "Core/Places.h"
#include "Support/HelperFolder.h"
#include "Support/Sandbox.h"

#include <QDir>
#include <QFileInfo>
#include "Support/SignalCounter.h"

#include <gmock/gmock.h>

#include <memory>

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
  // Each call gives a separate QSettings object over the same file; the path is fixed by the
  // sandbox.
  std::unique_ptr<QSettings> openDefaults() {
    return std::make_unique<QSettings>(sandbox.file(QStringLiteral(".config/Tessik/Tessik.conf")), QSettings::IniFormat);
  }

  // Must stay declared before defaults, whose initialiser asks the sandbox for a path. Members are
  // destroyed in reverse, so the QSettings also writes its last changes while the folder still
  // exists.
  Sandbox sandbox;
  std::unique_ptr<QSettings> defaults = openDefaults();
};

TEST_F(AppSettingsTest, NoStoredKeysGiveTheDefaultsAndWriteNothing) {
  AppSettings settings(*defaults);
  EXPECT_EQ(settings.saveDirectory(), Places::downloads());
  EXPECT_EQ(QFileInfo(settings.saveDirectory()).fileName(), QStringLiteral("Downloads"));
  EXPECT_EQ(settings.outputLocation(), OutputLocation::downloads);
  EXPECT_FALSE(settings.moveCaptionsTogether());
  EXPECT_FALSE(settings.asksWhereToSave());
  // Any pending write is flushed first; the empty key list then shows that neither construction
  // nor the getters stored a default.
  defaults->sync();
  EXPECT_TRUE(defaults->allKeys().isEmpty());
}

TEST_F(AppSettingsTest, OnlyTheExactTextOriginalKeepsFilesBesideTheirSource) {
  // The comparison is case-sensitive, and every other value, even an empty text or a number, falls
  // back to downloads.
  const struct {
    QVariant stored;
    OutputLocation expected;
  } rows[] = {
      {QStringLiteral("original"), OutputLocation::original},
      {QStringLiteral("downloads"), OutputLocation::downloads},
      {QStringLiteral("Original"), OutputLocation::downloads},
      {QStringLiteral("ORIGINAL"), OutputLocation::downloads},
      {QStringLiteral("elsewhere"), OutputLocation::downloads},
      {QStringLiteral(""), OutputLocation::downloads},
      {7, OutputLocation::downloads},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored.toString().toStdString());
    defaults->setValue(QStringLiteral("outputLocation"), row.stored);
    // Built anew for each row, after the key is set, so it starts from that row's value.
    AppSettings settings(*defaults);
    EXPECT_EQ(settings.outputLocation(), row.expected);
    // Reading never rewrites the stored value.
    EXPECT_EQ(defaults->value(QStringLiteral("outputLocation")), row.stored);
  }
}

TEST_F(AppSettingsTest, UndecodableStoredValuesReadAsTheirDefaults) {
  // QVariant::toBool() would turn this text into true, so the false expected below needs a
  // stricter reading than a plain conversion.
  defaults->setValue(QStringLiteral("moveCaptionsTogether"), QStringLiteral("sometimes"));
  defaults->setValue(QStringLiteral("asksWhereToSave"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
  // A list of two entries has no single text form, so it cannot serve as a path and the default
  // folder is used.
  defaults->setValue(QStringLiteral("downloadDirectory"), QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
  defaults->sync();
  auto reopened = openDefaults();
  AppSettings settings(*reopened);
  EXPECT_FALSE(settings.moveCaptionsTogether());
  EXPECT_FALSE(settings.asksWhereToSave());
  EXPECT_EQ(settings.saveDirectory(), Places::downloads());
  EXPECT_EQ(reopened->value(QStringLiteral("moveCaptionsTogether")).toString(), QStringLiteral("sometimes"));
}

TEST_F(AppSettingsTest, EveryAssignmentIsStoredAndReadBackByTheNextRun) {
  const QString folder = sandbox.file(QStringLiteral("Exports"));
  {
    // The block ends the first object's life before the file is opened again.
    AppSettings settings(*defaults);
    settings.setSaveDirectory(folder);
    settings.setOutputLocation(OutputLocation::original);
    settings.setMoveCaptionsTogether(true);
    settings.setAsksWhereToSave(true);
  }
  defaults->sync();
  auto reopened = openDefaults();
  // The save folder is kept under the key downloadDirectory, not under the name of its property.
  // Renaming the key would lose the folders users have already chosen.
  EXPECT_EQ(reopened->value(QStringLiteral("downloadDirectory")).toString(), folder);
  EXPECT_EQ(reopened->value(QStringLiteral("outputLocation")).toString(), QStringLiteral("original"));
  AppSettings next(*reopened);
  EXPECT_EQ(next.saveDirectory(), folder);
  EXPECT_EQ(next.outputLocation(), OutputLocation::original);
  EXPECT_TRUE(next.moveCaptionsTogether());
  EXPECT_TRUE(next.asksWhereToSave());
}

TEST_F(AppSettingsTest, AnUnchangedAssignmentNotifiesNobodyButStillWrites) {
  AppSettings settings(*defaults);
  SignalCounter folderSpy(&settings, &AppSettings::saveDirectoryChanged);
  SignalCounter locationSpy(&settings, &AppSettings::outputLocationChanged);
  SignalCounter moveSpy(&settings, &AppSettings::moveCaptionsTogetherChanged);
  SignalCounter asksSpy(&settings, &AppSettings::asksWhereToSaveChanged);

  // Assigns the value each setting already has by default, while the file holds no keys yet.
  settings.setSaveDirectory(settings.saveDirectory());
  settings.setOutputLocation(OutputLocation::downloads);
  settings.setMoveCaptionsTogether(false);
  settings.setAsksWhereToSave(false);
  // Counts cannot be negative, so a sum of zero means that none of the four signals was sent.
  EXPECT_EQ(folderSpy.count() + locationSpy.count() + moveSpy.count() + asksSpy.count(), 0);
  // The default is now stored explicitly, so a repeated assignment still pins the value in the
  // file.
  EXPECT_EQ(defaults->value(QStringLiteral("downloadDirectory")).toString(), Places::downloads());
  EXPECT_EQ(defaults->value(QStringLiteral("outputLocation")).toString(), QStringLiteral("downloads"));
  EXPECT_TRUE(defaults->contains(QStringLiteral("moveCaptionsTogether")));
  EXPECT_TRUE(defaults->contains(QStringLiteral("asksWhereToSave")));

  settings.setOutputLocation(OutputLocation::original);
  settings.setAsksWhereToSave(true);
  // One real change gives exactly one signal; the silent assignment before it added nothing.
  EXPECT_EQ(locationSpy.count(), 1);
  EXPECT_EQ(asksSpy.count(), 1);
}

TEST_F(AppSettingsTest, OutputDirectoryFollowsTheLocation) {
  AppSettings settings(*defaults);
  settings.setSaveDirectory(QStringLiteral("/home/a/Saved"));
  // With the downloads location the source path plays no part in the result.
  EXPECT_EQ(settings.outputDirectory(QStringLiteral("/Users/a/Movies/clip.mov")), QStringLiteral("/home/a/Saved"));
  settings.setOutputLocation(OutputLocation::original);
  EXPECT_EQ(settings.outputDirectory(QStringLiteral("/Users/a/Movies/clip.mov")), QStringLiteral("/Users/a/Movies"));
  // The folder is worked out from the path text alone: the source need not exist, and asking does
  // not create its folder.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Users/a/Movies")));
}

TEST_F(AppSettingsTest, ThePanelsAskWithTheirPromptsAndOnlyTheSaveFolderPanelChangesTheSetting) {
  AppSettings settings(*defaults);
  const QString start = settings.saveDirectory();
  QList<FolderPanel> asked;
  std::optional<QString> answer;
  // The callback captures answer by reference, so the test changes the reply between calls;
  // nullopt stands for a cancelled panel.
  settings.setFolderChooser([&](const FolderPanel& panel) {
    asked.append(panel);
    return answer;
  });

  EXPECT_EQ(settings.askForDirectory(QStringLiteral("/media/clips")), std::nullopt);
  answer = sandbox.file(QStringLiteral("Picked"));
  EXPECT_EQ(settings.askForDirectory(QStringLiteral("/media/clips")), answer);
  // askForDirectory() hands the picked folder back to its caller and leaves the stored setting
  // alone.
  EXPECT_EQ(settings.saveDirectory(), start);

  answer = std::nullopt;
  settings.chooseSaveDirectory();
  // A cancelled panel keeps the previous folder instead of clearing it.
  EXPECT_EQ(settings.saveDirectory(), start);
  answer = sandbox.file(QStringLiteral("Chosen"));
  settings.chooseSaveDirectory();
  EXPECT_EQ(settings.saveDirectory(), *answer);
  EXPECT_EQ(defaults->value(QStringLiteral("downloadDirectory")).toString(), *answer);

  const QString message = QStringLiteral("Where should Tessik save finished files?");
  // Two calls of askForDirectory() come first, then two of chooseSaveDirectory(), so entries 0 and
  // 2 are the first of each kind.
  ASSERT_EQ(asked.size(), 4);
  EXPECT_EQ(asked[0], (FolderPanel{QStringLiteral("Export"), message, QStringLiteral("/media/clips")}));
  // This panel opens at the current save folder, which was still the start value because the
  // choice that changed it came one call later.
  EXPECT_EQ(asked[2], (FolderPanel{QStringLiteral("Choose"), message, start}));
}

TEST_F(AppSettingsTest, ChoosingTheCurrentSaveFolderNotifiesNobodyButRewritesIt) {
  AppSettings settings(*defaults);
  const QString current = settings.saveDirectory();
  settings.setFolderChooser([&](const FolderPanel&) { return std::optional(current); });
  SignalCounter spy(&settings, &AppSettings::saveDirectoryChanged);
  // The choice takes the same path as an assignment: an equal folder sends no signal, yet its key
  // is written.
  settings.chooseSaveDirectory();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(defaults->value(QStringLiteral("downloadDirectory")).toString(), current);
}

TEST_F(AppSettingsTest, ADeletedSaveFolderStaysAndOpeningRecreatesIt) {
  const QString folder = sandbox.file(QStringLiteral("Gone/Deeper"));
  defaults->setValue(QStringLiteral("downloadDirectory"), folder);
  AppSettings settings(*defaults);
  // A missing folder is not replaced by the default, and reading the setting does not create it.
  EXPECT_EQ(settings.saveDirectory(), folder);
  EXPECT_FALSE(QFileInfo::exists(folder));

  QStringList shown;
  // Records the folder instead of showing it on the desktop.
  settings.setFolderOpener([&](const QString& f) { shown.append(f); });
  settings.openSaveDirectory();
  // The folder has to exist once the call returns, since the opener is given its path to show.
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(shown, QStringList{folder});
}

TEST_F(AppSettingsTest, FfmpegIsAvailableOnlyWithAllThreeHelpers) {
  {
    HelperFolder helpers;  // the real ffmpeg and ffprobe, no whisper-cli
    // Two of the three helpers are not enough. The answer changes to true within the same process
    // below, so it is not remembered from the first call.
    EXPECT_FALSE(AppSettings::ffmpegAvailable());
    helpers.script(QStringLiteral("whisper-cli"), "exit 0\n");
    EXPECT_TRUE(AppSettings::ffmpegAvailable());
  }
  {
    // Here whisper-cli is present but the set is still incomplete, so that helper alone does not
    // make the answer true.
    HelperFolder helpers(true, false);
    helpers.script(QStringLiteral("whisper-cli"), "exit 0\n");
    EXPECT_FALSE(AppSettings::ffmpegAvailable());
  }
}

}  // namespace
