/*
 * Runs the captions page inside the application's own window, with a scripted recogniser and
 * generated clips. Files enter through the store and pass through their phases in the background,
 * while the page swaps its start screen for the desk and the desk attaches the selected document
 * to its player and panels. Tests change the store or a document, call settle() and then read the
 * widgets; longer work is awaited with a time limit. The first fixture turns motion off so that
 * visibility can be read right after settling, and the second turns it on to film widgets as they
 * leave.
 */
#include "Features/Captions/Views/CaptionsView/CaptionsView.h"

#include "Components/FailureNotice.h"
#include "Components/Fade.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TextView.h"
#include "Components/Stage.h"
#include "Core/Places.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Playback/NullAudioOutput.h"
#include "Features/Captions/Views/CaptionsView/CaptionDesk.h"
#include "Features/Captions/Views/CaptionsView/PauseRow.h"
#include "Features/Captions/Views/CaptionsView/PlayerColumn.h"
#include "Features/Captions/Views/StylePanel/StylePanel.h"
#include "Features/Captions/Views/TranscriptPanel/TranscriptPanel.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeStatus.h"
#include "Features/Files/Views/FileBar.h"
#include "Features/Files/Views/FileChooser.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/Views/HistoryView.h"
#include "Features/RootView.h"
#include "MainWindow.h"

#include "Support/Film.h"
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/SaveFailure.h"
#include "Support/ShellFixtures.h"
#include "Support/StoreFixtures.h"
#include "Support/ViewTexts.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>

using Kind = CaptionPhase::Kind;
using TestSupport::waitUntil;

namespace {

// The real window over the stand-in recogniser, with one model installed
// unless asked otherwise.
class CaptionsViewTest : public ::testing::Test {
protected:
  // The setting is global to the process, so TearDown puts it back for the tests that follow.
  void SetUp() override { Motion::setReducesMotion(true); }
  void TearDown() override { Motion::setReducesMotion(false); }

  void start(bool withModel = true) {
    shell = std::make_unique<TestSupport::ShellWindow>(
        RootView::Services{StoreFixtures::Recogniser::transcriber(recogniser), {}});
    if (withModel) install(WhisperModel::balanced);
  }
  // Makes a model count as installed without a download. The expected size of 8 matches the 8
  // bytes of "ggmlfake", and refresh() comes last, when the closed file is there to be found.
  void install(WhisperModel model) {
    WhisperModels& models = root().models();
    models.setExpected(model, {8, "unused"});
    QDir().mkpath(models.directory());
    QFile file(models.installedPath(model));
    if (file.open(QIODevice::WriteOnly)) file.write("ggmlfake");
    file.close();
    models.refresh();
  }
  RootView& root() { return shell->root(); }
  CaptionStore& store() { return root().captionStore(); }
  CaptionsView* page() { return qobject_cast<CaptionsView*>(root().page(Tab::captions)); }
  // Adds a generated 2 s clip, which the store also selects, and waits until it is transcribed. A
  // timeout is recorded as a failure but does not stop the caller, because a function that returns
  // a value cannot use ASSERT.
  CaptionStore::ProjectPtr open(const QString& name) {
    store().addFiles({MediaFixtures::video(shell->sandbox.home() + "/media", name, {.seconds = 2})});
    auto p = store().projects().back();
    EXPECT_TRUE(waitUntil([&] { return p->phase().kind == Kind::ready; }, 20000)) << p->phase().text().toStdString();
    return p;
  }
  void settle() {
    // Handling one event can queue another, such as a deferred layout or deletion, so a single
    // round would not be enough.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Declared before the window, so the window goes first when the fixture is destroyed. Tests
  // change this object to control what is recognised and when.
  std::shared_ptr<StoreFixtures::Recogniser> recogniser = std::make_shared<StoreFixtures::Recogniser>();
  std::unique_ptr<TestSupport::ShellWindow> shell;
};

}

TEST_F(CaptionsViewTest, StartScreenOffersAModelUntilOneIsInstalled) {
  start(false);
  ASSERT_TRUE(page());
  EXPECT_FALSE(page()->showsDesk());
  EXPECT_EQ(page()->startScreen()->headingView()->text(), "Which video needs captions?");
  ASSERT_TRUE(page()->modelPanel());
  EXPECT_EQ(TestSupport::visibleTexts(page()->modelPanel()).mid(0, 2), (QStringList{"Speech model", "Fast"}));
  EXPECT_FALSE(TestSupport::writePicture(shell->window.get(), "captions-start.png").isEmpty());

  // The chooser asks for videos and sounds; what is chosen goes to the store.
  std::vector<MediaKind> asked;
  const QString clip = MediaFixtures::video(shell->sandbox.home() + "/media", "first", {.seconds = 1});
  // Replaces the system's file panel: the function records which kinds were asked for and answers
  // with the clip at once.
  FileChooser::setPanelForTesting([&](const FileChooser::Request& r) {
    asked = r.kinds;
    return std::optional(QStringList{clip});
  });
  install(WhisperModel::balanced);
  settle();
  EXPECT_FALSE(page()->modelPanel());
  QTest::mouseClick(page()->startScreen()->findChild<FileBar*>()->button(), Qt::LeftButton);
  // The function refers to local variables of this test, so it is taken out as soon as the click
  // has used it.
  FileChooser::setPanelForTesting({});
  EXPECT_EQ(asked, (std::vector{MediaKind::video, MediaKind::audio}));
  ASSERT_EQ(store().projects().size(), 1);
  settle();
  EXPECT_TRUE(page()->showsDesk());
}

TEST_F(CaptionsViewTest, DeskFollowsTheSelectionAndTheDocumentState) {
  start();
  // Holds the recogniser so that the document stays in the transcribing phase for the checks
  // below. open() cannot be used here, since it waits for a phase that comes only after release().
  recogniser->hold();
  store().addFiles({MediaFixtures::video(shell->sandbox.home() + "/media", "talk", {.seconds = 2})});
  auto a = store().projects().back();
  ASSERT_TRUE(waitUntil([&] { return a->phase().kind == Kind::transcribing; }, 20000));
  settle();
  CaptionDesk* desk = page()->desk();
  ASSERT_TRUE(desk);
  EXPECT_EQ(desk->shownDocument(), a->id());
  // Not ready: no pause row, the card in the side panel.
  EXPECT_FALSE(desk->pauseRow()->isVisible());
  EXPECT_TRUE(desk->sideContent()->findChild<TranscribeStatus*>());
  recogniser->release();
  ASSERT_TRUE(waitUntil([&] { return a->phase().kind == Kind::ready; }, 20000));
  settle();
  EXPECT_TRUE(desk->pauseRow()->isVisible());
  EXPECT_FALSE(desk->sideContent()->findChild<TranscribeStatus*>());
  EXPECT_EQ(desk->playback().project(), a.get());
  ASSERT_TRUE(desk->playerColumn());
  EXPECT_EQ(desk->playerColumn()->project(), a.get());

  // An edit that leaves the cuts alone only refreshes the active cue.
  const int attaches = desk->attachCount();
  a->rename("Interview");
  settle();
  EXPECT_EQ(desk->attachCount(), attaches);
  // Cutting pauses changes the kept segments and attaches again.
  CaptionDraft draft = a->draft();
  draft.cutPauses = true;
  // The silence from 0.5 to 1.5 s lies inside the 2 s clip, so cutting it changes which parts are
  // played. Exactly one more attach must follow.
  draft.silences = {{0.5, 1.5}};
  a->replace(draft, false, {});
  settle();
  EXPECT_EQ(desk->attachCount(), attaches + 1);

  // The style face stays chosen across documents; a selection of none shows an empty area.
  QTest::mouseClick(desk->panelSwitch()->segments()[1], Qt::LeftButton);
  EXPECT_EQ(desk->panel(), SidePanel::style);
  auto b = open("second");
  settle();
  EXPECT_EQ(desk->shownDocument(), b->id());
  EXPECT_EQ(desk->panel(), SidePanel::style);
  EXPECT_TRUE(qobject_cast<StylePanel*>(desk->sideContent()));
  // Closing the selected document attaches the one the store selects next.
  store().remove({b->id()});
  settle();
  // The expected document is read from the store, so this holds whichever one it selects next.
  EXPECT_EQ(desk->shownDocument(), store().selectedID());
  EXPECT_EQ(desk->playback().project(), store().selected().get());
  // With nothing selected the player must let go of its document and return to time 0, not keep
  // the last one attached.
  store().setSelectedID(std::nullopt);
  settle();
  EXPECT_FALSE(desk->documentArea());
  EXPECT_EQ(desk->playback().project(), nullptr);
  EXPECT_EQ(desk->playback().time(), 0);

}

TEST_F(CaptionsViewTest, AnotherPageAndBackPausesThePlayerWhereItStood) {
  // Overrides SetUp, so the pages change with motion as they do in use. The desk and its player
  // have to survive that.
  Motion::setReducesMotion(false);
  start();
  auto a = open("talk");
  settle();
  CaptionDesk* desk = page()->desk();
  ASSERT_TRUE(desk);
  CaptionPlayback& playback = desk->playback();
  ASSERT_TRUE(waitUntil([&] { return playback.hasItem() && !playback.loading(); }, 20000));
  QTest::mouseClick(desk->panelSwitch()->segments()[1], Qt::LeftButton);
  // Leaves 1.2 s of the 2 s clip to play, so playback does not reach the end before the page
  // changes.
  playback.seek(0.8);
  playback.toggle();
  ASSERT_TRUE(playback.isPlaying());
  for (Tab away : {Tab::history, Tab::settings}) {
    SCOPED_TRACE(int(away));
    // The first pass leaves the player paused, so the second has to start it again for the pause
    // to mean anything.
    if (!playback.isPlaying()) playback.toggle();
    root().setTab(away);
    settle();
    // A plain pause: the document stays attached at the time it had reached.
    EXPECT_FALSE(playback.isPlaying());
    const double stood = playback.currentTime();
    EXPECT_GE(stood, 0.8);
    EXPECT_EQ(playback.project(), a.get());
    root().setTab(Tab::captions);
    settle();
    // The same object must come back. A rebuilt desk would have lost the player's position and the
    // chosen panel.
    ASSERT_EQ(page()->desk(), desk);
    EXPECT_TRUE(page()->showsDesk());
    EXPECT_EQ(playback.project(), a.get());
    // The time must be exactly where it stood: the player neither ran on while hidden nor started
    // again on return.
    EXPECT_NEAR(playback.currentTime(), stood, 1e-9);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(desk->panel(), SidePanel::style);
  }
}

TEST_F(CaptionsViewTest, UndoStepsBelongToOneVisitOfADocument) {
  start();
  auto a = open("alpha");
  auto b = open("beta");
  QUndoStack& undo = root().undoStack();
  // Opening beta left it selected, so alpha has to be chosen before its edits can reach the
  // window's undo stack.
  store().select(a->id());
  settle();
  a->rename("A one");
  a->rename("A two");
  EXPECT_EQ(undo.count(), 2);
  EXPECT_EQ(a->undoStack(), &undo);

  store().select(b->id());
  settle();
  // The window has one stack for all documents. A change of selection empties it and moves it to
  // the new document, so that undo cannot change a document that is out of sight.
  EXPECT_EQ(undo.count(), 0);
  EXPECT_EQ(a->undoStack(), nullptr);
  EXPECT_EQ(b->undoStack(), &undo);
  b->rename("B one");
  EXPECT_EQ(undo.undoText(), "Rename");
  // A change to A while B is selected registers no step.
  a->rename("A three");
  // Still 1, from "B one": alpha has no stack while it is not selected.
  EXPECT_EQ(undo.count(), 1);

  store().select(a->id());
  settle();
  EXPECT_EQ(undo.count(), 0);
  EXPECT_FALSE(undo.canRedo());
  // The edit itself was kept; only its undo step was not.
  EXPECT_EQ(a->draft().name, QString("A three"));
  auto* panel = qobject_cast<TranscriptPanel*>(page()->desk()->sideContent());
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->undoButton()->isEnabled());
}

TEST_F(CaptionsViewTest, WritesThePictureOfTheDeskWithATranscribedDocument) {
  start();
  // Set before the file is added, because opening it starts the transcription that uses these
  // words.
  recogniser->words = QStringList{"Um,", "so", "this", "is", "the", "first", "take.", "And", "here", "is", "more."};
  auto a = open("interview");
  settle();
  store().setCutPauses(*a, true);
  waitUntil([&] { return !a->detectingPauses(); }, 10000);
  // The condition never holds, so this is a plain 300 ms wait during which events keep running.
  waitUntil([] { return false; }, 300);
  EXPECT_FALSE(TestSupport::writePicture(shell->window.get(), "captions-desk.png").isEmpty());
  page()->desk()->setPanel(SidePanel::style);
  waitUntil([] { return false; }, 300);
  EXPECT_FALSE(TestSupport::writePicture(shell->window.get(), "captions-desk-style.png").isEmpty());
}

// A save that fails on a full disk or in a folder that cannot be written is
// said where the user works, on the desk for the draft and on the history page
// for the history, until a later save works; the draft is written then.
TEST_F(CaptionsViewTest, SavesThatFailAreSaidOnTheDeskAndTheHistoryPageUntilOneWorks) {
  for (const SaveFailure::Kind kind : {SaveFailure::Kind::fullDisk, SaveFailure::Kind::readOnlyFolder}) {
    SCOPED_TRACE(SaveFailure::name(kind));
    start();
    const auto project = open("talk");
    // Writes the draft while saving still works. This gives the notice a clean start and leaves a
    // file on disk whose name can be compared after the failure.
    store().flushAll();
    settle();
    auto* deskNotice = page()->desk()->findChild<FailureNotice*>();
    ASSERT_TRUE(deskNotice);
    EXPECT_FALSE(deskNotice->isVisible());
    const QString advice = kind == SaveFailure::Kind::fullDisk ? "Free some space on this disk" : "writable";

    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTimeUtc();
    entry.title = QStringLiteral("talk.mp4");
    entry.label = QStringLiteral("SRT");
    {
      // Saving to both folders fails for as long as this object lives. Both failures therefore
      // have to happen inside the block: the draft's error is awaited and the history is flushed
      // before it ends.
      const SaveFailure failure(kind, {Places::applicationSupport(), DraftStore::directory()});
      project->rename(QStringLiteral("Unsaved"));
      ASSERT_TRUE(waitUntil([&] { return !store().saveError().isEmpty(); }, 5000));
      root().history().record(entry);
      root().history().flush();
    }
    settle();
    // The folders can be written again by now, but the notice stays until a save has actually
    // succeeded.
    EXPECT_TRUE(deskNotice->isVisible());
    EXPECT_EQ(deskNotice->message(), store().saveError());
    EXPECT_TRUE(deskNotice->message().startsWith("Tessik couldn't save your changes")) << deskNotice->message().toStdString();
    EXPECT_TRUE(deskNotice->message().contains(advice)) << deskNotice->message().toStdString();
    // The failed save left the earlier draft in place, so the new name is not on disk.
    EXPECT_NE(DraftStore::read(project->key())->name, QStringLiteral("Unsaved"));
    if (kind == SaveFailure::Kind::fullDisk) {
      EXPECT_FALSE(TestSupport::writePicture(shell->window.get(), "desk-draft-not-saved.png", Theme::shell).isEmpty());
    }

    root().setTab(Tab::history);
    settle();
    auto* historyNotice = root().page(Tab::history)->findChild<FailureNotice*>();
    ASSERT_TRUE(historyNotice);
    EXPECT_TRUE(historyNotice->isVisible());
    EXPECT_TRUE(historyNotice->message().startsWith("Tessik couldn't save the history")) << historyNotice->message().toStdString();
    EXPECT_TRUE(historyNotice->message().contains(advice)) << historyNotice->message().toStdString();
    if (kind == SaveFailure::Kind::fullDisk) {
      EXPECT_FALSE(TestSupport::writePicture(shell->window.get(), "history-not-saved.png", Theme::shell).isEmpty());
    }

    // The next export's record writes the whole history, the one that failed too.
    HistoryEntry next = entry;
    // A new id makes this a second entry and not the first one recorded again.
    next.id = QUuid::createUuid();
    root().history().record(next);
    ASSERT_TRUE(waitUntil([&] { return root().history().saveError().isEmpty(); }, 5000));
    settle();
    EXPECT_FALSE(historyNotice->isVisible());
    // Read from the file by a separate store. Two entries show that the one whose save failed was
    // kept in memory and written with this one.
    EXPECT_EQ(HistoryStore(root().history().file()).entries().size(), 2);

    // The draft stayed unsaved and goes with the next change.
    root().setTab(Tab::captions);
    // The failed draft is saved along with this change, so the test needs a new edit to clear the
    // error.
    project->rename(QStringLiteral("Saved"));
    ASSERT_TRUE(waitUntil([&] { return store().saveError().isEmpty(); }, 5000));
    settle();
    EXPECT_FALSE(page()->desk()->findChild<FailureNotice*>()->isVisible());
    EXPECT_EQ(DraftStore::read(project->key())->name, QStringLiteral("Saved"));
    // Closes the window before the next round. start() builds the new one before the assignment
    // would drop the old, so without this two would exist at once.
    shell.reset();
  }
}

namespace {

// The same window with motion on: every coming and going runs on the real clock.
class CaptionsViewMotionTest : public CaptionsViewTest {
protected:
  // Replaces the base class's SetUp and leaves motion on; the inherited TearDown sets the same
  // value.
  void SetUp() override { Motion::setReducesMotion(false); }

  QWidget* window() { return shell->window.get(); }
  QRect area(QWidget* w) { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); }
  // Films a widget leaving: fading where it stands, or as a picture over its parent.
  // The pictures are compared over `part` of the widget (all of it by default).
  TestSupport::Film filmLeaving(const QString& name, QWidget* widget, const std::function<void()>& trigger,
                                const std::function<bool()>& gone, QWidget* part = nullptr) {
    // Guarded pointers, since the trigger may delete the widget or its parent while the film is
    // running; they then turn null instead of dangling.
    QPointer<QWidget> parent = widget->parentWidget(), leaving = widget;
    // Measured before the trigger runs, because afterwards the widget may have moved or be gone.
    const QRect where = area(part ? part : widget);
    // Asks the widget first whether it is fading itself, then its parent whether a picture of it
    // is leaving. No value means that neither is in progress.
    const auto progress = [&]() -> std::optional<double> {
      if (auto p = TestSupport::fadingOut(leaving)) return p;
      return TestSupport::leaving(parent);
    };
    SCOPED_TRACE(name.toStdString());
    // Filming ends only when the widget is gone and no fade remains, so a fade that outlasts the
    // change of state is still recorded in full.
    const TestSupport::Film f = TestSupport::film(window(), name, trigger, progress,
                                                  [&] { return gone() && !progress(); });
    TestSupport::expectMotion(f, where);
    return f;
  }
};

}

TEST_F(CaptionsViewMotionTest, WhatComesInFadesAndWhatGoesFadesOut) {
  start(false);
  ASSERT_TRUE(page());
  // The panel's own fade in has to end first, or the film would mix its coming with its going. The
  // bars below are awaited for the same reason.
  ASSERT_TRUE(waitUntil([&] { return page()->modelPanel() && !Fade::running(page()->modelPanel()); }, 2000));

  // The speech-model panel fades away by itself once a model is installed.
  filmLeaving("captions-model-panel", page()->modelPanel(), [&] { install(WhisperModel::balanced); },
                                 [&] { return !page()->modelPanel(); });

  // The first file: the start screen fades out while the desk fades in after it.
  recogniser->words = QStringList{"Um,", "so", "this", "is", "the", "first", "take.", "And", "here", "is", "more."};
  // The clip is made before filming, so that the trigger holds only the change of screens.
  const QString clip = MediaFixtures::video(shell->sandbox.home() + "/media", "interview", {.seconds = 2});
  filmLeaving("captions-start-to-desk", page()->startScreen(), [&] { store().addFiles({clip}); },
                                [&] { return page()->showsDesk() && !Fade::running(page()->desk()); },
                                page()->startScreen()->headingView());
  auto a = store().projects().back();
  ASSERT_TRUE(waitUntil([&] { return a->phase().kind == Kind::ready; }, 20000));
  auto* transcript = qobject_cast<TranscriptPanel*>(page()->desk()->sideContent());
  ASSERT_TRUE(transcript);
  // The filler bar appears because the scripted words contain "Um,".
  ASSERT_TRUE(waitUntil([&] { return transcript->fillerBar()->isVisible() && !Fade::running(transcript->fillerBar()); }, 2000));

  // The filler bar leaves once the fillers are gone.
  filmLeaving("transcript-filler-bar", transcript->fillerBar(), [&] { transcript->removeFillers(); },
              [&] { return transcript->fillerBar()->isHidden(); });

  // The find bar leaves as it came.
  transcript->toggleSearch();
  ASSERT_TRUE(waitUntil([&] { return transcript->findBar()->isVisible() && !Fade::running(transcript->findBar()); }, 2000));
  filmLeaving("transcript-find-bar", transcript->findBar(), [&] { transcript->toggleSearch(); },
              [&] { return transcript->findBar()->isHidden(); });

  // The pause summary goes with the switch.
  store().setCutPauses(*a, true);
  PauseRow* row = page()->desk()->pauseRow();
  ASSERT_TRUE(row);
  // The summary needs the detected pauses, so its text can be empty for a while after the switch
  // is turned on.
  ASSERT_TRUE(waitUntil([&] { return !a->detectingPauses() && !row->shownSummary().isEmpty(); }, 10000));
  // The row may hold several texts. The loop picks the one whose words equal the summary, and the
  // first found is only the starting value.
  auto* summary = row->findChild<TextView*>();
  for (TextView* text : row->findChildren<TextView*>())
    if (text->text() == row->shownSummary()) summary = text;
  ASSERT_TRUE(summary);
  ASSERT_TRUE(waitUntil([&] { return !Fade::running(summary); }, 2000));
  // Turning the switch off empties the summary at once or soon after; the film still waits for the
  // fade that follows.
  filmLeaving("pause-summary", summary, [&] { store().setCutPauses(*a, false); },
              [&] { return row->shownSummary().isEmpty(); });
}

TEST_F(CaptionsViewTest, AFileThatCannotBeReadIsToldOnceOnTheScreen) {
  start();
  // 5000 bytes of "x" under a video's name: the file exists but has no media to read.
  const QString bad = shell->sandbox.write("media/broken.mp4", QByteArray(5000, 'x'));
  store().addFiles({bad});
  auto p = store().projects().back();
  ASSERT_TRUE(waitUntil([&] { return p->phase().kind == Kind::failed; }, 20000));
  settle();
  const QStringList texts = TestSupport::visibleTexts(shell->window.get());
  // Counted over the whole window, so a message shown both on the stage and in the side panel
  // would give 2 and fail.
  EXPECT_EQ(texts.count(p->phase().message), 1) << texts.join(" | ").toStdString();
  EXPECT_FALSE(TestSupport::writePicture(shell->window.get(), "desk-unreadable-file.png").isEmpty());
}
