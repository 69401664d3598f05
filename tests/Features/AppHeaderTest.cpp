#include "Features/AppHeader.h"

#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Core/AppSettings.h"
#include "Core/Motion.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"
#include "Features/SaveFolderMenu.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

namespace {

struct HeaderFixture {
  HeaderFixture() {
    header = std::make_unique<AppHeader>(
        *store, workspace.settings, [this](Tab tab) { header->setTab(tab); },
        [this](std::shared_ptr<CaptionProject> project) { exported.push_back(project); }, [] {});
    header->resize(1280, 52);
    header->show();
  }

  // Opens sound files and waits until each has settled (no model: it waits for one).
  void open(int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) files << MediaFixtures::sound(sandbox.file("Media"), QString("take %1").arg(i), 0.5);
    store->addFiles(files);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      for (const auto& p : store->projects())
        if (p->phase().kind == CaptionPhase::Kind::preparing || !p->media()) return false;
      return true;
    }));
    QCoreApplication::processEvents();
  }

  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store = workspace.store();
  std::unique_ptr<AppHeader> header;
  std::vector<std::shared_ptr<CaptionProject>> exported;
};

}

TEST(AppHeaderTest, TheStripGetsHalfOfWhatThePageSwitchLeaves) {
  EXPECT_EQ(AppHeader::stripWidth(1280, 200), 391);
  EXPECT_LT(AppHeader::stripWidth(0, 0), 0);
}

TEST(AppHeaderTest, ExportFollowsTheSelectedDocumentOnTheCaptionsPageOnly) {
  HeaderFixture f;
  EXPECT_FALSE(f.header->strip()->isVisible());
  EXPECT_FALSE(f.header->exportButton()->isVisible());
  f.open(2);
  f.store->setSelectedID(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.header->strip()->isVisible());
  EXPECT_FALSE(f.header->exportButton()->isVisible());

  const auto project = f.store->projects()[0];
  f.store->select(project->id());
  const auto media = project->media();
  const struct {
    const char* name;
    CaptionPhase phase;
    bool media;
    bool enabled;
  } rows[] = {{"transcribing", CaptionPhase::transcribing(0.5), true, false},
              {"ready without media", CaptionPhase::ready(), false, false},
              {"ready with media", CaptionPhase::ready(), true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    project->setMedia(row.media ? media : std::nullopt);
    project->setPhase(row.phase);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.header->exportButton()->isVisible());
    EXPECT_EQ(f.header->exportButton()->isEnabled(), row.enabled);
    f.exported.clear();
    QTest::keyClick(f.header.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(f.exported.size(), row.enabled ? 1u : 0u);
  }

  for (Tab tab : {Tab::history, Tab::settings}) {
    f.header->setTab(tab);
    EXPECT_FALSE(f.header->strip()->isVisible());
    EXPECT_FALSE(f.header->exportButton()->isVisible());
    f.exported.clear();
    QTest::keyClick(f.header.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(f.exported.empty());
  }
  QTest::mouseClick(f.header->pages()->segments()[0], Qt::LeftButton);
  EXPECT_EQ(f.header->tab(), Tab::captions);
}

TEST(AppHeaderTest, SaveFolderMenuNamesTheFolderAndListsItsPath) {
  HeaderFixture f;
  const QString folder = f.sandbox.file("Movies/Exports");
  f.workspace.settings.setSaveDirectory(folder);
  SaveFolderMenu* menu = f.header->saveFolderMenu();
  EXPECT_EQ(menu->toolTip(), "Save to Exports");
  EXPECT_EQ(menu->accessibleName(), "Save location");
  std::unique_ptr<QMenu> items(menu->makeMenu());
  QStringList texts;
  for (QAction* a : items->actions()) texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, QStringList({"Open in File Manager", "Choose Folder…", "-", folder}));
  EXPECT_FALSE(items->actions().last()->isEnabled());

  QString opened;
  f.workspace.settings.setFolderOpener([&](const QString& path) { opened = path; });
  items->actions()[0]->trigger();
  EXPECT_EQ(opened, folder);
}

TEST(AppHeaderTest, WritesTheHeaderWithDocumentsInTheStrip) {
  Motion::setReducesMotion(true);
  HeaderFixture f;
  f.open(3);
  const auto& projects = f.store->projects();
  projects[0]->setPhase(CaptionPhase::transcribing(0.5));
  projects[1]->setPhase(CaptionPhase::failed("Tessik couldn't read this video."));
  f.store->select(projects[2]->id());
  projects[2]->setPhase(CaptionPhase::ready());
  QCoreApplication::processEvents();
  EXPECT_FALSE(TestSupport::writePicture(f.header.get(), "shell-header.png").isEmpty());
  Motion::setReducesMotion(false);
}
