/*
 * Tests the root view as a whole: switching pages, dragging and opening files, dialogs, undo, and
 * the motion and blur laid over the page. Each test builds its own ShellWindow and reaches the
 * root through it, then mostly acts from outside with drags, clicks, keys or notifications and
 * reads the outcome from the root's tab, stores, dialog or drop screen. Animations are either
 * switched off by the shared reduced-motion flag, held at a chosen point with stepTo, or left to
 * run in real time with a timeout. Tests that turn the flag on turn it off again at their end.
 */
#include "Features/RootView.h"

#include "Components/ConfirmDialog.h"
#include "Components/PetSceneView.h"
#include "Components/Stage.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Core/AppNotifications.h"
#include "Core/AppSettings.h"
#include "Core/Motion.h"
#include "Core/WhisperModels.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikPressButton.h"
#include "Features/AppHeader.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/DropScreen.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/Views/HistoryView.h"
#include "Features/Settings/SettingsView.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Pixels.h"
#include "Support/ShellFixtures.h"
#include "Support/Stepping.h"
#include "Support/ViewTexts.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using TestSupport::FileDrag;
using TestSupport::ShellWindow;

namespace {

// The sharpest step between neighbouring pixels in a region: text drawn sharp
// has steps of well over 100; blurred by 14 it has a few.
int sharpness(const QImage& image, const QRect& region) {
  // Compares only horizontal neighbours, by grey value: a row of 20, 240, 230 gives 220. The last
  // column is left out as a start because x + 1 is read too, and the region must lie inside the
  // image. A region one pixel wide gives 0.
  int most = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x < region.right(); ++x)
      most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))));
  return most;
}

// Every name a screen reader can reach from the widget down.
QStringList reachableNames(QAccessibleInterface* node) {
  QStringList names;
  // An invisible node ends the walk for everything below it, so a hidden page adds no names even
  // if its children do not report themselves hidden. A null child is skipped in the same way.
  if (!node || node->state().invisible) return names;
  if (const QString name = node->text(QAccessible::Name); !name.isEmpty()) names << name;
  for (int i = 0; i < node->childCount(); ++i) names << reachableNames(node->child(i));
  return names;
}

// Looks at the page itself first, then for a Stage beneath it. A null page or one without a Stage
// gives an empty string, so a comparison fails instead of crashing.
QString headingOf(QWidget* page) {
  // A page is its scaffold or a screen holding one.
  auto* stage = qobject_cast<Stage*>(page);
  if (!stage && page) stage = page->findChild<Stage*>();
  return stage ? stage->headingView()->text() : QString();
}

}

TEST(RootViewTest, FirstStartInAnEmptyHomeBuildsEveryStoreAndShowsTheCaptionsScaffold) {
  ShellWindow shell;
  RootView& root = shell.root();
  EXPECT_TRUE(root.presets().custom().isEmpty());
  EXPECT_EQ(root.presets().lastStyle(), CaptionPreset::standard().style);
  EXPECT_TRUE(root.history().entries().isEmpty());
  EXPECT_TRUE(root.captionStore().projects().isEmpty());
  // Compares addresses: the caption store must work on the root's own settings object, not on an
  // equal copy that would miss later changes.
  EXPECT_EQ(&root.captionStore().settings(), &root.settings());
  EXPECT_EQ(root.tab(), Tab::captions);
  EXPECT_EQ(headingOf(root.page(Tab::captions)), "Which video needs captions?");
  EXPECT_TRUE(qobject_cast<HistoryView*>(root.page(Tab::history)));
  EXPECT_TRUE(qobject_cast<SettingsView*>(root.page(Tab::settings)));
  EXPECT_EQ(root.header()->height(), 52);
}

TEST(RootViewTest, PagesFollowTheHeaderAndTheMenusNotificationsAndWritePictures) {
  Motion::setReducesMotion(true);
  ShellWindow shell;
  RootView& root = shell.root();
  const struct {
    QString name;
    Tab expected;
    const char* picture;
  } rows[] = {{"history", Tab::history, "shell-history-page.png"},
              {"nonsense", Tab::history, nullptr},
              {"settings", Tab::settings, "shell-settings-page.png"},
              {"captions", Tab::captions, "shell-captions-scaffold.png"}};
  // The rows depend on their order. The unknown name comes right after history and expects history
  // again, which shows that it leaves the tab alone instead of falling back to a default.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    emit AppNotifications::shared().tessikSelectTab(row.name);
    EXPECT_EQ(root.tab(), row.expected);
    // The header keeps a tab of its own, so it is checked beside the root's to show that the two
    // stay in step.
    EXPECT_EQ(root.header()->tab(), row.expected);
    if (row.picture) {
      EXPECT_FALSE(TestSupport::writePicture(shell.window.get(), row.picture).isEmpty());
    }
  }
  QTest::mouseClick(root.header()->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(root.tab(), Tab::settings);
  QTest::mouseClick(root.header()->brand(), Qt::LeftButton);
  EXPECT_EQ(root.tab(), Tab::captions);

  // A later screen replaces a scaffold in its slot.
  auto* page = new QWidget;
  root.setPage(Tab::history, page);
  root.setTab(Tab::history);
  // The captions tab was open when the page was set, so the widget only comes into view through
  // setTab. Its isVisible is true only if every parent is shown as well.
  EXPECT_EQ(root.page(Tab::history), page);
  EXPECT_TRUE(page->isVisible());
  Motion::setReducesMotion(false);
}

TEST(RootViewTest, ADropOnHistorySwitchesToCaptionsAndAddsOnlyTheTakenFiles) {
  ShellWindow shell;
  RootView& root = shell.root();
  const QString folder = shell.sandbox.file("Media");
  const QString clip = MediaFixtures::video(folder, "clip");
  const QString voice = MediaFixtures::sound(folder, "voice");
  const QString picture = shell.sandbox.write("Media/still.png", "png");
  root.setTab(Tab::history);

  // A text field inside the page does not swallow the drop.
  auto* field = new QLineEdit(root.page(Tab::history));
  field->setGeometry(100, 100, 200, 30);
  field->show();
  FileDrag drag({clip, voice, picture});
  // The drag as a whole is accepted although one of its three files is not taken. The offer then
  // counts only the clip and the sound, and the still never reaches the store.
  EXPECT_EQ(drag.enter(field, {10, 10}), Qt::CopyAction);
  ASSERT_TRUE(root.offer());
  EXPECT_EQ(root.offer()->urls.size(), 2);
  ASSERT_TRUE(root.dropScreen());
  EXPECT_EQ(drag.move(field, {20, 10}), Qt::CopyAction);
  EXPECT_TRUE(drag.drop(field, {20, 10}));
  EXPECT_FALSE(root.offer());
  // A line edit takes dropped text by default and would have received the paths. It must stay
  // empty although the events were sent to it.
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(root.tab(), Tab::captions);
  ASSERT_EQ(root.captionStore().projects().size(), 2);
  // Projects keep the order in which the files were dragged.
  EXPECT_EQ(root.captionStore().projects()[0]->url(), clip);
  EXPECT_EQ(root.captionStore().projects()[1]->url(), voice);
}

TEST(RootViewTest, RefusedDragsChangeNothingAndLeavingClearsTheOverlay) {
  ShellWindow shell;
  RootView& root = shell.root();
  const QString picture = shell.sandbox.write("Media/still.png", "png");
  const QString folder = shell.sandbox.file("Media/Folder.mp4/");
  QWidget* page = root.page(Tab::captions);

  FileDrag images({picture});
  EXPECT_EQ(images.enter(page, {50, 50}), Qt::IgnoreAction);
  // A refused drag still makes an offer, since the drop screen needs one to say why. The refusal
  // itself is in the ignored action and in the drop returning false.
  ASSERT_TRUE(root.offer());
  EXPECT_EQ(root.dropScreen()->offer().title(), "Captions doesn't take images");
  EXPECT_FALSE(images.drop(page, {50, 50}));
  EXPECT_FALSE(root.offer());

  // Moving from one child to another is one drag; leaving the window ends it.
  FileDrag folderDrag({folder});
  folderDrag.enter(page, {50, 50});
  // No events are processed between this leave and the next enter, as the two come back to back
  // when a pointer crosses from one child to another. The offer is checked only after both.
  folderDrag.leave(page);
  folderDrag.enter(root.header(), {50, 20});
  QCoreApplication::processEvents();
  EXPECT_TRUE(root.offer());
  folderDrag.leave(root.header());
  // Here no enter follows the leave, so once events have run, the offer and its screen must both
  // be gone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(root.offer());
  EXPECT_FALSE(root.dropScreen());

  // A folder named like a video is offered but never opened.
  folderDrag.enter(page, {50, 50});
  folderDrag.drop(page, {50, 50});
  EXPECT_TRUE(root.captionStore().projects().isEmpty());
  EXPECT_EQ(root.tab(), Tab::captions);
}

TEST(RootViewTest, ADropUnderAnOpenDialogKeepsTheDialog) {
  ShellWindow shell;
  RootView& root = shell.root();
  const QString clip = MediaFixtures::video(shell.sandbox.file("Media"), "talk");
  auto* dialog = new ConfirmDialog(&root, "Clear history?", "Every finished export will be removed.", "Clear", false,
                                   std::nullopt, [] {}, [] {});
  root.showDialog(dialog);
  // While a dialog is open the header is disabled, and that is what stops the click on the
  // settings button further down.
  EXPECT_FALSE(root.header()->isEnabled());

  FileDrag drag({clip});
  drag.enter(dialog, {30, 30});
  // The drop lands on the dialog itself, and still the file must reach the caption store while the
  // dialog stays open.
  drag.drop(dialog, {30, 30});
  EXPECT_EQ(root.dialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(root.captionStore().projects().size(), 1);

  // Clicks under the dialog do nothing; closing it gives the page back.
  QTest::mouseClick(root.header()->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(root.tab(), Tab::captions);
  // Deleted directly instead of through closeDialog: the root must notice that its dialog is gone
  // and enable the header again by itself.
  delete dialog;
  EXPECT_TRUE(root.header()->isEnabled());
}

TEST(RootViewTest, WritesTheDropOverlayPictures) {
  Motion::setReducesMotion(true);
  ShellWindow shell;
  RootView& root = shell.root();
  const struct {
    QStringList files;
    const char* picture;
  } rows[] = {{{"/m/clip.mov", "/m/b.mp4", "/m/c.png"}, "shell-drop-taken.png"},
              {{"/m/still.png"}, "shell-drop-refused.png"}};
  // The paths are never created, as the offer is only drawn and the drag leaves without a drop.
  // Leaving and then processing events clears the overlay, so the next row starts from a plain
  // page.
  for (const auto& row : rows) {
    FileDrag drag(row.files);
    drag.enter(root.page(Tab::captions), {200, 200});
    ASSERT_TRUE(root.dropScreen());
    EXPECT_FALSE(TestSupport::writePicture(shell.window.get(), row.picture).isEmpty());
    drag.leave(root.page(Tab::captions));
    QCoreApplication::processEvents();
  }
  Motion::setReducesMotion(false);
}

TEST(RootViewTest, TheSelectedDocumentGetsTheWindowsUndoStackAndGivesItBack) {
  ShellWindow shell;
  RootView& root = shell.root();
  const QString folder = shell.sandbox.file("Media");
  root.captionStore().addFiles({MediaFixtures::sound(folder, "a"), MediaFixtures::sound(folder, "b")});
  const auto first = root.captionStore().projects()[0];
  const auto second = root.captionStore().projects()[1];
  root.captionStore().select(first->id());
  // The root has one undo stack and lends it to the selected project. Comparing addresses shows
  // that the project got that very stack.
  EXPECT_EQ(first->undoStack(), &root.undoStack());
  first->rename("Interview");
  EXPECT_TRUE(root.undoStack().canUndo());
  QAction* undo = shell.window->action("Undo");
  ASSERT_TRUE(undo);
  // The menu item takes its wording from the command on top of the stack, here the rename, and is
  // enabled only while there is something to undo.
  EXPECT_EQ(undo->text(), "Undo " + root.undoStack().undoText());
  EXPECT_TRUE(undo->isEnabled());

  root.captionStore().select(second->id());
  EXPECT_EQ(first->undoStack(), nullptr);
  EXPECT_EQ(second->undoStack(), &root.undoStack());
  // The rename belonged to the first project. The stack must be empty once it passes to the
  // second, or Undo would change a document that is no longer selected.
  EXPECT_FALSE(root.undoStack().canUndo());
  EXPECT_FALSE(undo->isEnabled());
}

TEST(RootViewTest, TheClearQuestionEmptiesTheHistoryOnlyWhenConfirmed) {
  ShellWindow shell;
  RootView& root = shell.root();
  HistoryEntry entry;
  entry.id = QUuid::createUuid();
  entry.date = QDateTime::currentDateTime();
  entry.title = "Talk (captions).mp4";
  root.history().record(entry);
  // Cancel has to come first: its pass must leave the entry in place, 1 left, for the confirming
  // pass to remove, 0 left. In the other order the cancel pass would find the history already
  // empty.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    root.askToClearHistory();
    auto* dialog = qobject_cast<ConfirmDialog*>(root.dialog());
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(root.header()->isEnabled());
    QTest::mouseClick(confirm ? dialog->actionButton() : dialog->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(root.dialog());
    EXPECT_TRUE(root.header()->isEnabled());
    EXPECT_EQ(root.history().entries().size(), confirm ? 0 : 1);
  }
  QAction* about = shell.window->action("About Tessik");
  ASSERT_TRUE(about);
  about->trigger();
  EXPECT_TRUE(root.dialog());
  QTest::keyClick(root.dialog(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(root.dialog());
}



TEST(RootViewTest, TheDropOverlayFadesAndGrowsInAndItsMascotSpringsAfterThePointer) {
  ShellWindow shell;
  RootView& root = shell.root();
  QWidget* page = root.page(Tab::captions);
  FileDrag drag({"/m/clip.mov"});
  drag.enter(page, {400, 300});
  DropScreen* screen = root.dropScreen();
  ASSERT_TRUE(screen);
  QVariantAnimation* fade = Transition::entrance(screen);
  QVariantAnimation* grow = screen->arrival().animation();
  // Two separate animations bring the screen in, one for its opacity and one for the scale of its
  // content. They must last equally long to look like one movement.
  ASSERT_TRUE(fade && grow);
  EXPECT_EQ(fade->duration(), Motion::screen().milliseconds());
  EXPECT_EQ(grow->duration(), Motion::screen().milliseconds());
  // The window beneath blurs and brightens in step.
  BackdropEffect* backdrop = nullptr;
  // A graphics effect is not a widget, so a widget search does not find it. Each descendant is
  // asked for its own effect instead.
  for (QWidget* child : root.findChildren<QWidget*>())
    if (auto* effect = qobject_cast<BackdropEffect*>(child->graphicsEffect())) backdrop = effect;
  ASSERT_TRUE(backdrop && backdrop->value().animation());
  EXPECT_EQ(backdrop->value().animation()->duration(), Motion::screen().milliseconds());
  // All three are held at the same fraction, so one eased value p describes them all. At p = 0.5
  // the blur would be 7, the opacity 0.5 and the content scale 0.98.
  for (QAbstractAnimation* animation : std::initializer_list<QAbstractAnimation*>{fade, grow, backdrop->value().animation()})
    TestSupport::stepTo(animation, 0.3);
  const double p = Motion::screen().progress(0.3);
  EXPECT_NEAR(backdrop->blurRadius(), 14 * p, 1e-6);
  EXPECT_NEAR(qobject_cast<FadeEffect*>(screen->graphicsEffect())->opacity(), p, 1e-6);
  EXPECT_NEAR(screen->contentScale(), 0.96 + 0.04 * p, 1e-6);
  EXPECT_FALSE(TestSupport::writePicture(shell.window.get(), "shell-drop-arriving.png").isEmpty());
  for (QAbstractAnimation* animation : std::initializer_list<QAbstractAnimation*>{fade, grow, backdrop->value().animation()})
    TestSupport::stepTo(animation, 1);

  // The top-left corner draws the mascot 18 left and 14 up, along a 0.45 s spring.
  const QPoint centre = screen->mascot()->pos() - screen->currentLean().toPoint();
  // The pointer came in at 400, 300, so the mascot may already lean a little. The spring starts
  // from that lean and not from zero.
  const QPointF from = screen->currentLean();
  drag.move(root.header(), {0, 0});
  const QPoint corner = root.mapFromGlobal(root.header()->mapToGlobal(QPoint(0, 0)));
  // The lean is computed from a point in the root's coordinates, so the header's corner is mapped
  // there by way of global ones.
  const QPointF target = DropScreen::lean(corner, screen->size(), true);
  QVariantAnimation* spring = screen->leanValue().animation();
  ASSERT_TRUE(spring);
  EXPECT_EQ(spring->duration(), Motion::follow().milliseconds());
  for (double t : {0.1, 0.3, 0.6}) {
    SCOPED_TRACE(t);
    TestSupport::stepTo(spring, t);
    // The expected point lies on the line from the old lean to the new one, at the spring's own
    // progress. With progress 0.5 from 0 to -18 the mascot would stand at -9.
    const QPointF expected = from + (target - from) * Motion::follow().progress(t);
    EXPECT_NEAR(screen->currentLean().x(), expected.x(), 1e-6);
    EXPECT_NEAR(screen->currentLean().y(), expected.y(), 1e-6);
  }
  TestSupport::stepTo(spring, 1);
  EXPECT_EQ(screen->currentLean(), target);
  // The mascot moves by whole pixels, so the lean is rounded here just as it was when it was
  // subtracted to find the resting position.
  EXPECT_EQ(screen->mascot()->pos() - centre, target.toPoint());

  // Leaving: the overlay's picture fades out along Motion.exit.
  drag.leave(page);
  QCoreApplication::processEvents();
  EXPECT_FALSE(root.dropScreen());
  const auto ghosts = Transition::ghosts(&root);
  // The drop screen itself is gone at once. What still fades is its ghost, which hangs on the
  // root.
  ASSERT_EQ(ghosts.size(), 1);
  EXPECT_EQ(ghosts[0]->animation().duration(), Motion::exit().milliseconds());
  // The backdrop outlives the drop screen: the same effect now runs back with the shorter or
  // longer time of the exit, so the pointer found earlier is still in use.
  ASSERT_TRUE(backdrop->value().animation());
  EXPECT_EQ(backdrop->value().animation()->duration(), Motion::exit().milliseconds());
}

TEST(RootViewTest, UnderAnOfferTheWindowIsBrightenedAndReducedMotionHoldsTheMascotStill) {
  Motion::setReducesMotion(true);
  ShellWindow shell;
  RootView& root = shell.root();
  QWidget* page = root.page(Tab::captions);
  const QPoint probe(60, shell.window->height() - 60);
  // Taken before the drag, as the colour expected under the overlay is worked out from it.
  const QRgb before = TestSupport::renderWidget(shell.window.get()).pixel(probe);
  FileDrag drag({"/m/clip.mov"});
  drag.enter(page, {10, 10});
  ASSERT_TRUE(root.dropScreen());
  EXPECT_EQ(Transition::entrance(root.dropScreen()), nullptr);
  EXPECT_EQ(root.dropScreen()->contentScale(), 1.0);
  EXPECT_EQ(root.dropScreen()->currentLean(), QPointF());
  EXPECT_EQ(root.dropScreen()->leanValue().animation(), nullptr);
  // Far from the glow and inside the frame: the page, 0.05 brighter, under the overlay's 0.36 shell.
  QColor lifted(qRed(before) + 13, qGreen(before) + 13, qBlue(before) + 13);
  // The brightening of 0.05 is 12.75 of 255, hence the 13 added above. The shell then covers 0.36
  // of the result: a channel of 100 becomes 113, and ends at 0.64 * 113 plus 0.36 of the shell's
  // channel. The lifted colour is only valid while the page is at most 242 per channel at the
  // probe.
  QColor dim = Theme::shell;
  dim.setAlphaF(0.36f);
  const QRgb seen = TestSupport::renderWidget(shell.window.get()).pixel(probe);
  EXPECT_TRUE(TestSupport::nearPixel(seen, TestSupport::composited(lifted, dim), 2)) << std::hex << seen;
  drag.leave(page);
  Motion::setReducesMotion(false);
}

TEST(RootViewTest, InRealTimeTheBackdropBlursUnderADialogAndAnOfferAndHidesThePageFromScreenReaders) {
  Motion::setReducesMotion(false);
  ShellWindow shell;
  RootView& root = shell.root();
  // The two layers blur for different reasons: a dialog blurs the column that holds the header and
  // page, a drop offer blurs the content around that column.
  QWidget* column = root.header()->parentWidget();
  QWidget* content = column->parentWidget();
  auto* heading = root.page(Tab::captions)->findChild<Stage*>()->headingView();
  // The header's brand and page switch: never under a dialog's card.
  const QRect text(root.header()->mapTo(shell.window.get(), QPoint(0, 0)), root.header()->size());
  const int sharp = sharpness(TestSupport::renderWidget(shell.window.get()), text);
  // A floor for the measure the later checks are relative to. With 200 here, blurred text must
  // come in below 50 and restored text above 150.
  ASSERT_GT(sharp, 60);
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(shell.window.get());
  // The heading must be reachable to begin with, or its absence under the dialog would prove
  // nothing.
  ASSERT_TRUE(reachableNames(window).contains(heading->text()));

  // Settled means that the effect is there, has exactly the asked radius and no longer animates.
  // The radius alone could be met in passing while the value is still moving.
  auto settled = [](QWidget* widget, double radius) {
    auto* effect = qobject_cast<BackdropEffect*>(widget->graphicsEffect());
    return effect && effect->blurRadius() == radius && !effect->value().animating();
  };
  // A dialog: its own text reaches the screen reader, the page's does not.
  auto* dialog = new ConfirmDialog(&root, "Clear history?", "Every finished export will be removed.", "Clear", false,
                                   std::nullopt, [] {}, [] {});
  root.showDialog(dialog);
  EXPECT_TRUE(QTest::qWaitFor([&] { return settled(column, 14); }, 3000));
  EXPECT_LT(sharpness(TestSupport::renderWidget(shell.window.get()), text), sharp / 4);
  EXPECT_FALSE(TestSupport::writePicture(shell.window.get(), "shell-dialog-blurred-motion.png").isEmpty());
  const QStringList names = reachableNames(window);
  EXPECT_FALSE(names.contains(heading->text())) << names.join(" | ").toStdString();
  EXPECT_TRUE(names.contains("Clear")) << names.join(" | ").toStdString();
  EXPECT_FALSE(column->isEnabled());

  root.closeDialog();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return column->graphicsEffect() == nullptr && Transition::ghosts(content).isEmpty(); }, 3000));
  EXPECT_TRUE(column->isEnabled());
  EXPECT_TRUE(reachableNames(window).contains(heading->text()));
  EXPECT_GT(sharpness(TestSupport::renderWidget(shell.window.get()), text), sharp * 3 / 4);
  // The next dialog blurs the page again.
  root.showAbout();
  EXPECT_TRUE(QTest::qWaitFor([&] { return settled(column, 14); }, 3000));
  EXPECT_LT(sharpness(TestSupport::renderWidget(shell.window.get()), text), sharp / 4);
  root.closeDialog();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return column->graphicsEffect() == nullptr && Transition::ghosts(content).isEmpty(); }, 3000));

  // A drop offer blurs the whole window, header included, and brightens it.
  FileDrag drag({"/m/clip.mov"});
  drag.enter(root.page(Tab::captions), {10, 10});
  ASSERT_TRUE(root.dropScreen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return settled(content, 14); }, 3000));
  // The overlay's frame runs through the header: the page's heading shows the blur.
  const QRect headingText(heading->mapTo(shell.window.get(), QPoint(0, 0)), heading->size());
  // The heading is held against the header's sharpness from the start, as no sharp value was taken
  // for the heading itself.
  EXPECT_LT(sharpness(TestSupport::renderWidget(shell.window.get()), headingText), sharp / 4);
  EXPECT_FALSE(TestSupport::writePicture(shell.window.get(), "shell-drop-blurred-motion.png").isEmpty());
  drag.leave(root.page(Tab::captions));
  EXPECT_TRUE(QTest::qWaitFor([&] { return content->graphicsEffect() == nullptr; }, 3000));
}

TEST(RootViewTest, HandedOverFilesThatCannotBeOpenedAreRefusedAloud) {
  ShellWindow shell;
  RootView& root = shell.root();
  const QString clip = MediaFixtures::video(shell.sandbox.file("Media"), "talk");
  const QString missing = shell.sandbox.file("Media/gone.mp4");
  const QString folder = shell.sandbox.file("Media/folder.mov");
  QDir().mkpath(folder);
  const QString notes = shell.sandbox.file("Media/notes.txt");
  // The file is created empty, so it exists and can be read. That leaves its kind as the reason
  // for the refusal, unlike the missing file and the folder.
  QFile(notes).open(QIODevice::WriteOnly);
  const struct {
    QStringList files;
    int opened;
    const char* title;
    const char* text;
  } rows[] = {
      {{clip}, 1, nullptr, nullptr},
      {{missing}, 0, "Tessik can't open this file", "“gone.mp4” can't be found or read."},
      {{clip, missing, folder}, 1, "Tessik can't open these files", "2 files can't be found or read."},
      {{notes}, 0, "Tessik can't open this file", "Only video and audio work here."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.files.join(", ").toStdString());
    root.setTab(Tab::history);
    root.openFiles(row.files);
    QCoreApplication::processEvents();
    // The store lives on through all rows. The first adds the clip, the third hands over the same
    // clip again without making a second project, and the others add none, so the count stays 1.
    EXPECT_EQ(root.captionStore().projects().size(), 1);
    // Each row starts on the history tab, so being on captions afterwards shows that something was
    // opened. A list with nothing usable must leave the user where they were.
    EXPECT_EQ(root.tab(), row.opened ? Tab::captions : Tab::history);
    auto* notice = qobject_cast<ConfirmDialog*>(root.dialog());
    ASSERT_EQ(notice != nullptr, row.title != nullptr);
    if (!notice) continue;
    const QStringList texts = TestSupport::visibleTexts(notice);
    EXPECT_TRUE(texts.contains(row.title)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(row.text)) << texts.join(" | ").toStdString();
    // A notice has nothing to decline, so its cancel button stays hidden. The action button
    // dismisses it and leaves no dialog for the next row.
    EXPECT_FALSE(notice->cancelButton()->isVisibleTo(notice));
    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(root.dialog());
  }
}

