/*
 * Drives the transcript panel with simulated keys, clicks and direct calls, then checks the
 * project's draft, the undo stack and what the panel shows. The fixture ties one CaptionProject to
 * one QUndoStack, so an edit made through the panel can be read both as words in the draft and as
 * steps on the stack. View checks that follow a change mostly come after settle() or waitUntil,
 * because widgets catch up while events run. The table test of replaced() and fillerText() needs
 * neither window nor project and runs outside the fixture.
 */
#include "Features/Captions/Views/TranscriptPanel/TranscriptPanel.h"

#include "Components/Popover.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Features/Captions/Views/CueListView/CueListView.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeOptionsForm.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeStatus.h"

#include "Support/FakePlayerClock.h"
#include "Support/FocusMoves.h"
#include "Support/Gallery.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/ViewTexts.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

using Kind = CaptionPhase::Kind;
using TestSupport::waitUntil;

namespace {

// Flattens the draft to its word texts in order, dropping times and breaks, so a test can compare
// the whole transcript with one list.
QStringList texts(const CaptionProject& p) {
  QStringList out;
  for (const CaptionWord& w : p.draft().words) out << w.text;
  return out;
}

// A transcribed, ready document of the given words (a second each, one cue per
// line break) on the window's undo stack, its panel in a window.
class TranscriptPanelTest : public ::testing::Test {
protected:
  // The words go in before the undo stack is attached, and the tests count on undo.count()
  // starting at 0. The panel comes after the project and the store, since it is built from both.
  void SetUp() override {
    CaptionMedia media;
    media.source = media.playable = "/talks/voice.wav";
    media.duration = 60;
    media.hasAudio = true;
    project.setMedia(media);
    project.setPhase(CaptionPhase::ready());
    setWords({"Um,", "the", "cat", "sat.|", "The", "end.|"});
    project.setUndoStack(&undo);
    store = workspace.store();
    window.resize(420, 700);
    panel = new TranscriptPanel(project, *store, &clock, &window);
    panel->setGeometry(0, 0, 360, 700);
    window.show();
    settle();
  }
  // A trailing "|" is a marker, not text: it is cut off and becomes a split break after that word.
  // Starts fall on whole seconds and each word lasts 0.8, so "Um," runs from 0 to 0.8 and "the"
  // from 1 to 1.8, with a silent 0.2 between them.
  void setWords(const QStringList& list) {
    CaptionDraft draft = project.draft();
    draft.words.clear();
    double t = 0;
    // Each text is taken by value because chop() edits it in place and the caller's list is const.
    for (QString text : list) {
      CaptionWord word;
      if (text.endsWith('|')) {
        text.chop(1);
        word.breakAfter = CaptionWord::Break::split;
      }
      word.text = text;
      word.start = t;
      word.end = t + 0.8;
      t += 1;
      draft.words << word;
    }
    draft.transcribed = true;
    // This language and the model below are what the header test reads back as "English" and
    // "Balanced".
    draft.language = "en";
    draft.model = WhisperModel::balanced;
    project.replace(draft, false, {});
  }
  // Several rounds let work that was queued by earlier events run too. It doesn't wait for time to
  // pass, so fades and focus changes need waitUntil or qWait instead.
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
  CaptionProject project{"/talks/voice.wav", CaptionStyle{}, TranscriptionOptions{}};
  QUndoStack undo;
  FakePlayerClock clock;
  // Declared after the store, project, undo stack and clock, so it is destroyed before them and
  // takes its child panel along while everything the panel was given still exists.
  QWidget window;
  TranscriptPanel* panel;
};

}

// The query is plain text, so "$5 (" isn't read as a pattern. Matches don't overlap: "aaaa" holds
// "aa" twice and becomes "bb". An empty query returns the text unchanged.
TEST(TranscriptPanelTextTest, ReplaceIsLiteralAndFillersCount) {
  const struct {
    const char* text;
    const char* query;
    const char* replacement;
    bool caseSensitive;
    const char* result;
  } rows[] = {
      {"The cat and the hat", "the", "a", false, "a cat and a hat"},
      {"The cat and the hat", "the", "a", true, "The cat and a hat"},
      {"aaaa", "aa", "b", false, "bb"},
      {"Costs $5 (maybe)", "$5 (", "€6 [", false, "Costs €6 [maybe)"},
      {"the end", "the ", "", false, "end"},
      {"nothing here", "", "x", false, "nothing here"},
      {"the cat", " ", "", false, "thecat"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TranscriptPanel::replaced(QString::fromUtf8(row.text), QString::fromUtf8(row.query),
                                        QString::fromUtf8(row.replacement), row.caseSensitive),
              QString::fromUtf8(row.result));
  }
  EXPECT_EQ(TranscriptPanel::fillerText(1), "1 filler word");
  EXPECT_EQ(TranscriptPanel::fillerText(3), "3 filler words");
}

TEST_F(TranscriptPanelTest, HeaderAndBodyFollowTheDocumentState) {
  EXPECT_EQ(panel->titleText(), "English");
  EXPECT_EQ(panel->badgeText(), "Balanced");
  // In the ready phase the list exists and the status card is null; the phase change below swaps
  // them. The filler bar shows because "Um," counts as a filler.
  ASSERT_TRUE(panel->cueList());
  EXPECT_FALSE(panel->status());
  EXPECT_TRUE(panel->findButton()->isVisible());
  EXPECT_TRUE(panel->fillerBar()->isVisible());

  // Transcribing: the title stays, the tools go, the card takes the list's place, Ctrl+F does nothing.
  project.setPhase(CaptionPhase::transcribing(0.3));
  settle();
  EXPECT_FALSE(panel->cueList());
  ASSERT_TRUE(panel->status());
  EXPECT_FALSE(panel->findButton()->isVisible());
  EXPECT_FALSE(panel->undoButton()->isVisible());
  EXPECT_FALSE(panel->fillerBar()->isVisible());
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(panel->searching());

  // Never transcribed: "Transcript" and no badge; translated: the name of English.
  CaptionDraft draft = project.draft();
  draft.transcribed = false;
  // The phase is still transcribing here, so the new title and the empty badge come from the draft
  // and not from the phase.
  project.replace(draft, false, {});
  settle();
  EXPECT_EQ(panel->titleText(), "Transcript");
  EXPECT_EQ(panel->badgeText(), "");
  draft.transcribed = true;
  draft.language = "de";
  // The draft's own language stays "de", so the title can't come from that alone: the flag in the
  // options turns it into "English". Without a model the badge is empty even though the draft
  // counts as transcribed.
  draft.options = {"de", true};
  draft.model.reset();
  project.replace(draft, false, {});
  project.setPhase(CaptionPhase::ready());
  settle();
  EXPECT_EQ(panel->titleText(), "English");
  EXPECT_EQ(panel->badgeText(), "");
  ASSERT_TRUE(panel->cueList());
}

TEST_F(TranscriptPanelTest, FindCountsAndReplaceAllIsOneStep) {
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(panel->searching());
  // Focus may arrive only after further events, so the test polls for up to 2 seconds before it
  // types.
  ASSERT_TRUE(waitUntil([&] { return panel->findField()->hasFocus(); }, 2000));
  QTest::keyClicks(panel->findField(), "the");
  settle();
  EXPECT_EQ(panel->query(), "the");
  // Case is ignored by default: "the" in the first line and "The" in the second both count.
  EXPECT_EQ(panel->matchCount(), 2);
  EXPECT_TRUE(panel->replaceAllButton()->isEnabled());

  // A replacement equal to the matched text changes nothing and records nothing.
  panel->setQuery("cat");
  panel->setReplacement("cat");
  panel->replaceAll();
  EXPECT_EQ(undo.count(), 0);

  // An empty replacement removes the matches; a line left empty loses its words.
  panel->setQuery("the end.");
  settle();
  // The match spans two words, "The" and "end.", so the search works on a line's text and not word
  // by word. Removing it empties the second line and leaves four of the six words.
  EXPECT_EQ(panel->matchCount(), 1);
  panel->setReplacement("");
  QTest::mouseClick(panel->replaceAllButton(), Qt::LeftButton);
  EXPECT_EQ(texts(project), (QStringList{"Um,", "the", "cat", "sat."}));
  // Still the first step on the stack, since replacing "cat" with "cat" above added none.
  EXPECT_EQ(undo.count(), 1);
  EXPECT_EQ(undo.undoText(), "Replace All");
  settle();
  EXPECT_EQ(panel->undoButton()->toolTip(), "Undo Replace All");
  // The query is still "the end.", which no longer occurs, so there is nothing left to replace.
  EXPECT_FALSE(panel->replaceAllButton()->isEnabled());

  // Return in the replace field runs it even with the button disabled; an empty query does nothing.
  panel->setQuery("");
  panel->replaceField()->setFocus();
  QTest::keyClick(panel->replaceField(), Qt::Key_Return);
  EXPECT_EQ(undo.count(), 1);

  // Escape closes the bar and forgets the query but keeps "Match case".
  panel->setCaseSensitive(true);
  panel->setQuery("cat");
  panel->findField()->setFocus();
  QTest::keyClick(panel->findField(), Qt::Key_Escape);
  EXPECT_FALSE(panel->searching());
  EXPECT_EQ(panel->query(), "");
  QTest::mouseClick(panel->findButton(), Qt::LeftButton);
  EXPECT_TRUE(panel->searching());
  // The capitals prove that "Match case" outlived Escape: "CAT" finds nothing while it is on and
  // finds "cat" once it is turned off.
  panel->setQuery("CAT");
  settle();
  EXPECT_EQ(panel->matchCount(), 0);
  panel->setCaseSensitive(false);
  settle();
  EXPECT_EQ(panel->matchCount(), 1);
  // The bars fade in; the picture shows them settled.
  QTest::qWait(300);
  EXPECT_FALSE(TestSupport::writePicture(panel, "transcript-find.png", Theme::card).isEmpty());
}

TEST_F(TranscriptPanelTest, LeavingTheReplaceFieldReplacesNothing) {
  // A place outside the panel for focus to go. It overlaps the panel's lower edge, but as the
  // later child of the window it lies on top and can be clicked.
  auto* elsewhere = new QLineEdit(&window);
  elsewhere->setGeometry(0, 660, 100, 30);
  elsewhere->show();
  window.activateWindow();
  // Widgets gain keyboard focus only in an active window; without this the hasFocus() waits below
  // would time out.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return panel->findField()->hasFocus(); }, 2000));
  QTest::keyClicks(panel->findField(), "cat");
  for (TestSupport::FocusMove move : TestSupport::allFocusMoves) {
    SCOPED_TRACE(TestSupport::name(move));
    panel->replaceField()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return panel->replaceField()->hasFocus(); }, 2000));
    QTest::keyClicks(panel->replaceField(), "dog");
    ASSERT_TRUE(TestSupport::moveFocus(move, panel->replaceField(), elsewhere));
    settle();
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(texts(project), (QStringList{"Um,", "the", "cat", "sat.", "The", "end."}));
    // Both the field and the panel's replacement are cleared, or the next round would type "dog"
    // after the old one.
    panel->replaceField()->clear();
    panel->setReplacement("");
  }
  // Return is the one key that replaces.
  panel->replaceField()->setFocus(Qt::MouseFocusReason);
  // The query is still "cat" from before the loop, so Return changes exactly one word and adds the
  // first undo step.
  QTest::keyClicks(panel->replaceField(), "dog");
  QTest::keyClick(panel->replaceField(), Qt::Key_Return);
  EXPECT_EQ(texts(project), (QStringList{"Um,", "the", "dog", "sat.", "The", "end."}));
  EXPECT_EQ(undo.count(), 1);
}

TEST_F(TranscriptPanelTest, AReplaceThatEmptiesEveryLineLeavesAnEmptyTranscript) {
  setWords({"la", "la|", "la|"});
  settle();
  panel->toggleSearch();
  panel->setQuery("la");
  panel->setReplacement("");
  settle();
  // The line "la la" holds two matches and the line "la" one.
  EXPECT_EQ(panel->matchCount(), 3);
  QTest::mouseClick(panel->replaceAllButton(), Qt::LeftButton);
  EXPECT_TRUE(project.draft().words.isEmpty());
  settle();
  // With no words left the ready panel still has its list, only without rows, and doesn't fall
  // back to the status card.
  ASSERT_TRUE(panel->cueList());
  EXPECT_TRUE(panel->cueList()->rows().isEmpty());
  EXPECT_FALSE(panel->replaceAllButton()->isEnabled());
  // One undo brings back all three words, so emptying the transcript was a single step.
  undo.undo();
  EXPECT_EQ(texts(project), (QStringList{"la", "la", "la"}));
}

TEST_F(TranscriptPanelTest, RemovingFillersIsOneUndoForWordsAndCuts) {
  EXPECT_EQ(TestSupport::visibleTexts(panel->fillerBar()).value(0), "1 filler word");
  const QList<TimeRange> before = project.draft().removed;
  panel->removeFillers();
  // "Um," opened the sentence, so the word after it takes over the capital: "the" becomes "The".
  EXPECT_EQ(texts(project).value(0), "The");
  ASSERT_EQ(project.draft().removed.size(), 1);
  // The cut covers exactly the time of "Um,", 0 to 0.8, and leaves out the gap before the next
  // word at 1.
  EXPECT_DOUBLE_EQ(project.draft().removed[0].start, 0);
  EXPECT_DOUBLE_EQ(project.draft().removed[0].end, 0.8);
  EXPECT_TRUE(waitUntil([&] { return !panel->fillerBar()->isVisible(); }, 2000));
  EXPECT_EQ(panel->undoButton()->toolTip(), "Undo Remove Filler Words");
  // One click must restore both the word and the list of cuts; a separate step for either would
  // fail one of the next two checks.
  QTest::mouseClick(panel->undoButton(), Qt::LeftButton);
  EXPECT_EQ(texts(project).value(0), "Um,");
  EXPECT_EQ(project.draft().removed, before);
  settle();
  EXPECT_TRUE(panel->fillerBar()->isVisible());
  EXPECT_EQ(panel->redoButton()->toolTip(), "Redo Remove Filler Words");
}

TEST_F(TranscriptPanelTest, TranscribeAgainClosesThePopoverAndQueues) {
  workspace.install(WhisperModel::balanced);
  QTest::mouseClick(panel->retranscribeButton(), Qt::LeftButton);
  ASSERT_TRUE(panel->retranscribePopover() && panel->retranscribePopover()->isOpen());
  auto* form = panel->retranscribePopover()->findChild<TranscribeOptionsForm*>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->startButton()->text(), "Transcribe again");
  form->setLanguage("fr");
  QTest::mouseClick(form->startButton(), Qt::LeftButton);
  settle();
  // The popover may be closed or already gone by now. Both are accepted, and the null check has to
  // come first.
  EXPECT_TRUE(!panel->retranscribePopover() || !panel->retranscribePopover()->isOpen());
  EXPECT_EQ(project.draft().options.language, "fr");
}
