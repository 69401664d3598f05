/*
 * Checks the app header as a live widget: what it shows on each page, what Ctrl+E exports, the
 * save folder menu, and how its buttons move when Export comes or goes. The tests change the
 * store, the settings or the page, let queued events run where needed, and then read the widgets.
 * Animations are stepped by hand to chosen points, so positions in mid-slide can be compared with
 * computed ones. The reduced motion setting is shared by all headers, so tests that turn it on
 * turn it off again.
 */
#include "Features/AppHeader.h"

#include "Components/LayoutSlide.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/Transition.h"
#include "Core/AppSettings.h"
#include "Core/Motion.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/ProjectStrip.h"
#include "Features/SaveFolderMenu.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Stepping.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

namespace {

struct HeaderFixture {
  HeaderFixture() {
    // The page callback hands the chosen tab straight back to the header, which is how a click on
    // the page switch ends up changing tab(). Exported projects are only collected, so a test can
    // count them.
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
    // A failed ASSERT leaves only open(), not the test that called it. Waiting for media as well
    // as for the end of preparing means later code can read media() from each project.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      for (const auto& p : store->projects())
        if (p->phase().kind == CaptionPhase::Kind::preparing || !p->media()) return false;
      return true;
    }));
    QCoreApplication::processEvents();
  }

  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  // The header borrows the store and the settings, so both are declared before it: members are
  // built in this order and destroyed in reverse.
  std::unique_ptr<CaptionStore> store = workspace.store();
  std::unique_ptr<AppHeader> header;
  std::vector<std::shared_ptr<CaptionProject>> exported;
};

}

TEST(AppHeaderTest, TheStripGetsHalfOfWhatThePageSwitchLeaves) {
  EXPECT_EQ(AppHeader::stripWidth(1280, 200), 391);
  // The result isn't clamped at zero, so whoever uses it as a width has to expect a negative
  // number.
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
  // Kept because the second row takes the media away and the third needs it back.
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
    // The shortcut obeys the same condition as the button: a disabled Export must swallow Ctrl+E
    // without calling the export callback.
    EXPECT_EQ(f.exported.size(), row.enabled ? 1u : 0u);
  }

  // The project is still selected, ready and with media from the last row, so only the change of
  // page can be what hides Export and silences its shortcut. No events are processed in between:
  // setTab() must hide both widgets before it returns.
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
  // Set after the menu was built, so the action has to look up the opener when it is triggered,
  // not when it is made.
  f.workspace.settings.setFolderOpener([&](const QString& path) { opened = path; });
  items->actions()[0]->trigger();
  EXPECT_EQ(opened, folder);
}

TEST(AppHeaderTest, WritesTheHeaderWithDocumentsInTheStrip) {
  // Set before the header exists, so that the picture shows settled widgets and not a transition
  // half way.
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

TEST(AppHeaderTest, TheRowSlidesAsTheStripAndExportComeAndGo) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    HeaderFixture f;
    f.open(1);
    const auto project = f.store->projects()[0];
    f.store->select(project->id());
    project->setPhase(CaptionPhase::ready());
    QCoreApplication::processEvents();
    // The Export button came with the selection: its slide ends first.
    if (QVariantAnimation* coming = f.header->slide()->animation()) TestSupport::stepTo(coming, 1);
    QWidget* settings = f.header->settingsButton();
    QWidget* folder = f.header->saveFolderMenu();
    const int withExport = settings->x();
    ASSERT_TRUE(f.header->exportButton()->isVisible());
    // Changed only now, so both passes set up the header with motion on and differ just in the
    // page change below.
    Motion::setReducesMotion(reduced);

    // Leaving the captions page: the buttons move right into the Export button's place.
    f.header->setTab(Tab::history);
    // Without Export the settings button's left edge sits 44 px from the header's right edge: 1280
    // - 12 - 32 = 1236.
    const int without = f.header->width() - 12 - 32;
    QVariantAnimation* slide = f.header->slide()->animation();
    if (reduced) {
      EXPECT_FALSE(slide);
      EXPECT_EQ(settings->x(), without);
      Motion::setReducesMotion(false);
      continue;
    }
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->duration(), Motion::enter().milliseconds());
    // Starting the slide must not make the button jump: until the animation advances it stays at
    // its old place.
    EXPECT_EQ(settings->x(), withExport);
    const QList<TransitionGhost*> ghosts = Transition::ghosts(f.header.get());
    TransitionGhost* exportGhost = nullptr;
    // Export stood to the right of the settings button, so its ghost is the one reaching past that
    // button's old right edge; a ghost of the strip lies further left.
    for (TransitionGhost* ghost : ghosts)
      if (ghost->geometry().right() > withExport + 32) exportGhost = ghost;
    ASSERT_TRUE(exportGhost);
    TestSupport::stepTo(slide, 0.5);
    // The ghost fades over the exit duration, not the enter duration, so its share is scaled to
    // the same elapsed time. If enter took 0.3 s and exit 0.2 s, half the slide would be 0.15 s,
    // or 0.75 of the fade.
    TestSupport::stepTo(&exportGhost->animation(), 0.5 * Motion::enter().duration / Motion::exit().duration);
    // Read back from the animation because its clock counts whole milliseconds and may not stand
    // at exactly one half.
    const double p = Motion::enter().progress(double(slide->currentTime()) / slide->duration());
    EXPECT_NEAR(settings->x(), withExport + (without - withExport) * p, 1);
    // The fading Export button is left out wherever a sliding neighbour is drawn.
    for (QWidget* neighbour : {settings, folder}) {
      const QRect over = neighbour->geometry().intersected(exportGhost->geometry());
      if (over.isEmpty()) continue;
      // The overlap is in header coordinates but the cover is in the ghost's own, hence the shift:
      // with the ghost at x 1200, an overlap starting at 1210 becomes 10.
      EXPECT_TRUE(exportGhost->cover().contains(over.translated(-exportGhost->pos())));
    }
    EXPECT_FALSE(TestSupport::writePicture(f.header.get(), "header-row-sliding.png").isEmpty());
    TestSupport::stepTo(slide, 1);
    EXPECT_EQ(settings->x(), without);

    // Back on the captions page the buttons make room again while Export fades in under them.
    f.header->setTab(Tab::captions);
    slide = f.header->slide()->animation();
    ASSERT_TRUE(slide);
    TestSupport::stepTo(slide, 0.3);
    auto* fading = qobject_cast<FadeEffect*>(f.header->exportButton()->graphicsEffect());
    ASSERT_TRUE(fading);
    const QRect over = settings->geometry().intersected(f.header->exportButton()->geometry());
    // At 0.3 the settings button must still lie partly over Export; without an overlap the cover
    // check below would prove nothing.
    ASSERT_FALSE(over.isEmpty());
    EXPECT_TRUE(fading->cover().contains(over.translated(-f.header->exportButton()->pos())));
    TestSupport::stepTo(slide, 1);
    EXPECT_EQ(settings->x(), withExport);
  }
}
