/*
 * Drives a cue list in a real window against a caption document with an undo stack and a fake
 * player clock. Changes enter through the document, by edit() or replace(), or through the list's
 * editor, menus, popover and accessibility actions; the document derives new cues and the list
 * rebuilds or redraws its rows from them. Most checks therefore call settle() before they read
 * rows back. The time since a scroll and the time between undo steps come from values the tests
 * advance by hand, while scrolling and repainting still run on real time.
 */
#include "Features/Captions/Views/CueListView/CueListView.h"

#include "Components/FrameClock.h"
#include "Components/TessikIconButton.h"
#include "Core/DisplayFormat.h"
#include "Components/Popover.h"
#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Views/CaptionControls/StepperPill.h"
#include "Features/Captions/Views/CueListView/CueEditorBox.h"
#include "Features/Captions/Views/CueListView/CueStyle.h"
#include "Features/Captions/Views/CueListView/CueTimingPopover.h"
#include "Features/Captions/Views/TranscriptPanel/TimingForm.h"
#include "Support/CaptionDocuments.h"
#include "Support/FakePlayerClock.h"
#include "Support/Gallery.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using TestSupport::CaptionDocument;

QStringList lines(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QStringLiteral("line %1 has words").arg(i);
  return out;
}

// Holds one document, one clock and one window for each test. The list and the clock have to point
// at the same project, since active cue ids set on the clock are looked up among the list's rows.
class CueListViewTest : public testing::Test {
public:
  // The default count lets TEST_F build the fixture with 30 lines, while a subclass can pass its
  // own. The document and the clock are given the same length of 200.
  explicit CueListViewTest(int count = 30) : doc(lines(count), 200) {
    // Installed before the list exists, so the list sees only this time from the start. The
    // callback holds this, so the destructor has to clear it.
    FrameClock::setSteadyClockForTesting([this] { return steady; });
    clock.document = doc.project.get();
    clock.length = 200;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new CueListView(&clock);
    // The layout already belongs to the window, so adding the list makes the window its parent and
    // owner.
    layout->addWidget(list);
    undo = doc.stack.createUndoAction(&window);
    // Puts the document's undo on the window's shortcut, so the key reaches the stack whenever the
    // line editor does not take it first.
    undo->setShortcut(QKeySequence::Undo);
    window.addAction(undo);
    window.resize(360, 420);
    window.show();
    QApplication::setActiveWindow(&window);
    // Shortcuts and keyboard focus need an active window. A fatal assertion cannot be used in a
    // constructor, hence EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setProject(doc.project.get());
    QCoreApplication::processEvents();
  }
  // Runs before the members are destroyed, so popovers are dismissed while the window, the clock
  // and the document still exist.
  ~CueListViewTest() override {
    FrameClock::setSteadyClockForTesting({});
    for (Popover* p : Popover::openPopovers()) p->dismiss();
  }

  // Chip rectangles are relative to the row's text area, so they are shifted by the text origin
  // and then by the row's top to reach viewport coordinates. The result holds only until the list
  // scrolls or its heights change.
  QPoint chip(int row, int word) {
    const QRectF c = list->layout(row).chips[word].translated(CueCellView::textX, CueCellView::top);
    return (c.center() + QPointF(0, list->rowRect(row).top())).toPoint();
  }
  QPoint timeOf(int row) { return QPoint(30, list->rowRect(row).top() + 12); }
  // Matches the whole label and returns null when the item is missing, so callers can test for
  // presence as well as use the action.
  QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  // The second pass gives work that was queued during the first a turn as well, such as a list
  // update that posts a layout or a repaint.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  // Seconds on the list's clock. It moves only when a test adds to it, and is separate from
  // doc.now, which times the undo steps.
  double steady = 1000;
  CaptionDocument doc;
  FakePlayerClock clock;
  // Declared after the document and the clock, so it is destroyed before them, and the list inside
  // it goes while both are still alive.
  QWidget window;
  CueListView* list;
  QAction* undo;
};

TEST_F(CueListViewTest, OneRowPerCueWithItsOutputSpan) {
  ASSERT_EQ(list->rows().size(), 30);
  const auto& cues = doc.project->derived().cues;
  EXPECT_EQ(list->rows()[3].cue, cues[3]);
  EXPECT_DOUBLE_EQ(list->rows()[3].start, cues[3].words.first().start);
  EXPECT_TRUE(list->rows()[28].canMerge);
  // The last row has no next line to merge with.
  EXPECT_FALSE(list->rows()[29].canMerge);
  // A line whose chips fit on one row is as tall as the taller of chip and time label, plus 16 of
  // padding.
  EXPECT_EQ(list->rowHeight(0), std::max(CueStyle::chipHeight(), CueStyle::timeHeight()) + 16);
}

// Changes that are not edits (an undo, a new cut) keep an open editor; edits commit it first.
TEST_F(CueListViewTest, UpdatesReloadOnlyWhenTheIdsChange) {
  struct Row {
    const char* name;
    std::function<void(QList<CaptionWord>&, const QList<CaptionCue>&)> change;
    bool reloads;
    int rows;
  };
  // The rows build on each other, as the document is not restored between them: 30 lines stay 30
  // through the retime and the longer text, the split makes 31, and the deletion brings them back
  // to 30.
  const Row rows[] = {
      {"a retimed cue keeps its row",
       [](QList<CaptionWord>& w, const QList<CaptionCue>& cues) {
         CaptionEdits::retime(cues[1], cues[1].words.first().start + 0.1, cues[1].words.last().end, w, 200);
       },
       false, 30},
      {"a line with more words keeps the ids",
       [](QList<CaptionWord>& w, const QList<CaptionCue>& cues) {
         CaptionEdits::setText("many more words now for this line here ok", cues[2], w);
       },
       false, 30},
      {"a split reloads",
       [](QList<CaptionWord>& w, const QList<CaptionCue>& cues) { CaptionEdits::split(cues[5].words[2].id, w, cues[5]); },
       true, 31},
      {"a deleted line reloads",
       [](QList<CaptionWord>& w, const QList<CaptionCue>& cues) { CaptionEdits::setText("", cues[0], w); },
       true, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    list->verticalScrollBar()->setValue(40);
    // Row 8 lies beyond the lines that the changes touch (0, 1, 2 and 5), so its cue survives each
    // of them and the editor has a row to stay on.
    list->beginEditing(list->rows()[8].cue.id());
    list->editorText()->insertPlainText(" typed");
    const int reloads = list->reloads();
    CaptionDraft changed = doc.draft();
    row.change(changed.words, doc.project->derived().cues);
    // Going through replace() instead of edit() is what leaves the typed text uncommitted.
    doc.project->replace(changed, true, "Change");
    settle();
    // The counter only grows, so the difference shows whether this change alone caused a reload.
    EXPECT_EQ(list->reloads() - reloads, row.reloads ? 1 : 0);
    EXPECT_EQ(list->rows().size(), row.rows);
    EXPECT_EQ(list->verticalScrollBar()->value(), 40);
    ASSERT_TRUE(list->editingID()) << "the editor stays open";
    EXPECT_TRUE(list->editorText()->toPlainText().endsWith(" typed"));
    EXPECT_TRUE(list->editorText()->hasFocus());
    list->finishEditing(false);
  }
}

// With ten rows the limit is 2 * 10 + 64 = 84 entries. The loop fills the cache until it passes
// 84, which leaves it at 85 at most, and the next change has to prune it to about one entry per
// row.
TEST_F(CueListViewTest, TheLayoutCacheIsPrunedPastTwiceTheRowsAndSixtyFour) {
  CaptionDocument ten(lines(10), 60);
  list->setProject(ten.project.get());
  settle();
  EXPECT_LE(list->layoutCacheSize(), 84);
  // Every retype of a line with a new first word id leaves an entry behind.
  for (int i = 0; list->layoutCacheSize() <= 84 && i < 200; ++i) {
    CaptionDraft d = ten.draft();
    const CaptionCue cue = ten.project->derived().cues[i % 10];
    CaptionEdits::setText(QStringLiteral("fresh words %1 x").arg(i), cue, d.words);
    // The cue was copied before the retype, so its first word is found again by start time, which
    // setText leaves in place.
    for (CaptionWord& w : d.words)
      if (cue.words.first().start == w.start) w.id = QUuid::createUuid();
    ten.project->replace(d, false, "Change");
    settle();
  }
  EXPECT_LE(list->layoutCacheSize(), 85);
  CaptionDraft d = ten.draft();
  d.words.first().id = QUuid::createUuid();
  ten.project->replace(d, false, "Change");
  settle();
  // Ten current rows and at most one entry more.
  EXPECT_LE(list->layoutCacheSize(), 11);
}

TEST_F(CueListViewTest, AQueryRedrawsWithoutTouchingHeights) {
  const double height = list->rowHeight(4);
  const int reloads = list->reloads();
  // The match is drawn within the existing layout, so neither a new height nor a reload is needed.
  list->setQuery("words", false);
  EXPECT_EQ(list->snapshot(4).query, "words");
  EXPECT_EQ(list->rowHeight(4), height);
  EXPECT_EQ(list->reloads(), reloads);
}

TEST_F(CueListViewTest, AnEditorWhoseCueVanishesClosesWithoutAnEdit) {
  list->beginEditing(list->rows()[3].cue.id());
  list->editorText()->insertPlainText(" lost");
  const CaptionDraft before = doc.draft();
  CaptionDraft without = before;
  const CaptionCue cue = doc.project->derived().cues[3];
  CaptionEdits::setText("", cue, without.words);
  doc.project->replace(without, true, "Replace");  // not an edit: no commit first
  settle();
  EXPECT_FALSE(list->editingID());
  EXPECT_FALSE(list->editor()->isVisible());
  // The single step is the replacement itself. A second one would mean that the typed " lost" had
  // been written to a line that no longer exists.
  EXPECT_EQ(doc.stack.count(), 1);
}

TEST_F(CueListViewTest, FollowsThePlayingRowOnlyWhilePlayingAndNotRightAfterAUserScroll) {
  struct Row {
    const char* name;
    bool playing;
    double sinceScroll;  // seconds since a user scroll; negative: none
    bool editing;
    bool scrolls;
  };
  // The two scroll cases bracket the hold after a user scroll: at 2.4 s the list still stays put,
  // at 2.6 s it follows again.
  const Row rows[] = {
      {"playing", true, -1, false, true},
      {"paused", false, -1, false, false},
      {"2.4 s after a user scroll", true, 2.4, false, false},
      {"2.6 s after a user scroll", true, 2.6, false, true},
      {"while editing", true, -1, true, false},
  };
  int target = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing the active cue first makes the later setActive a real change for each row.
    clock.setActive(std::nullopt, std::nullopt);
    settle();
    // Ten seconds outlast the hold left by an earlier row's scroll, so the cases do not affect
    // each other.
    steady += 10;
    list->verticalScrollBar()->setValue(0);
    if (row.sinceScroll >= 0) {
      list->verticalScrollBar()->setValue(5);  // the user's own scroll
      steady += row.sinceScroll;
    }
    const int before = list->verticalScrollBar()->value();
    // The scroll position was read before this, so opening the editor must not move the list
    // either.
    if (row.editing) list->beginEditing(list->rows()[0].cue.id());
    clock.setPlaying(row.playing);
    const CaptionCue& cue = list->rows()[target].cue;
    clock.setActive(cue.id(), cue.words[0].id);
    settle();
    // The steady clock is faked, but the scroll needs real time to reach its end.
    QTest::qWait(300);
    const int after = list->verticalScrollBar()->value();
    if (row.scrolls) {
      const QRect r = list->rowRect(target);
      // Following puts the playing row in the middle of the viewport, give or take 2 pixels.
      EXPECT_NEAR(r.center().y(), list->viewport()->height() / 2, 2);
    } else {
      EXPECT_EQ(after, before);
    }
    list->finishEditing(false);
    // Alternates between two rows so that consecutive cases activate different cues.
    target = target == 20 ? 22 : 20;
  }
}

TEST_F(CueListViewTest, ActiveWordInTheSameCueRedrawsOneRowAndNeverScrolls) {
  clock.setPlaying(true);
  const CaptionCue cue = list->rows()[1].cue;
  clock.setActive(cue.id(), cue.words[0].id);
  settle();
  QTest::qWait(300);
  list->verticalScrollBar()->setValue(0);
  // Moves past the hold that the scroll above may have started. Otherwise the list could stay
  // still because of the hold and not because the cue is unchanged.
  steady += 10;
  // Lets repaints from the scroll finish before the count is taken, or they would be charged to
  // the word change.
  QTest::qWait(20);
  const int drawn = list->rowsDrawn();
  clock.setActive(cue.id(), cue.words[1].id);
  settle();
  QTest::qWait(20);
  EXPECT_EQ(list->snapshot(1).activeWord, 1);
  EXPECT_EQ(list->rowsDrawn() - drawn, 1);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  const CaptionCue other = list->rows()[2].cue;
  const int beforeCueChange = list->rowsDrawn();
  // Paused first, so the list does not follow the new cue; a scroll would repaint far more than
  // the old and the new active row.
  clock.setPlaying(false);
  clock.setActive(other.id(), other.words[0].id);
  settle();
  QTest::qWait(20);
  EXPECT_LE(list->rowsDrawn() - beforeCueChange, 2) << "an active-cue change repaints at most two rows";
}

TEST_F(CueListViewTest, AClickOnAChipPlaysFromItsWordAndADoubleClickEdits) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chip(2, 1));
  ASSERT_EQ(clock.seekLog.size(), 1);
  // The seek goes 1 ms past the word's start, so the position falls inside the word and not on its
  // edge.
  EXPECT_NEAR(clock.seekLog[0], list->rows()[2].cue.words[1].start + 0.001, 1e-9);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, chip(2, 1));
  ASSERT_EQ(list->editingID(), list->rows()[2].cue.id());
  EXPECT_EQ(list->editorText()->toPlainText(), "line 2 has words");
  // The cursor starts at the end of the text, ready for appending.
  EXPECT_EQ(list->editorText()->textCursor().position(), 16);
  QTest::keyClick(list->editorText(), Qt::Key_Escape);
  EXPECT_FALSE(list->editingID());
  EXPECT_EQ(doc.stack.count(), 0);
}

TEST_F(CueListViewTest, CommitCleansTheTypedText) {
  struct Row {
    const char* name;
    QString typed;
    QString undoName;  // empty: no edit
    QString text;      // the cue's text after, when the cue stays
  };
  // The text is cleaned before it is compared or stored. In the first row the line feed, the CR LF
  // pair and the double space each become one space, and the trailing space goes. In the second
  // the tab turns into a space while the two control characters are dropped. Text that is empty
  // after cleaning deletes the line, and text equal to the old makes no undo step.
  const Row rows[] = {
      {"line feeds become spaces", "line 0\nhas\r\nnew  words ", "Edit Line", "line 0 has new words"},
      {"tabs and control characters", "line\t0 has\x01 odd words\x7f", "Edit Line", "line 0 has odd words"},
      {"only spaces and line feeds delete the line", "  \n \n ", "Delete Line", ""},
      {"unchanged text makes no edit", "  line 0 has words\n", "", "line 0 has words"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so the count below covers this commit alone.
    doc.stack.clear();
    const QUuid id = list->rows()[0].cue.id();
    const CaptionDraft before = doc.draft();
    list->beginEditing(id);
    list->editorText()->setPlainText(row.typed);
    QTest::keyClick(list->editorText(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(list->editingID());
    EXPECT_EQ(doc.stack.count(), row.undoName.isEmpty() ? 0 : 1);
    if (!row.undoName.isEmpty()) {
      EXPECT_EQ(doc.stack.undoText(), row.undoName);
    }
    if (!row.text.isEmpty()) {
      EXPECT_EQ(list->rows()[0].cue.text(), row.text);
    } else {
      EXPECT_EQ(list->rows().size(), 29);
    }
    doc.project->replace(before, false, "Restore");
    settle();
  }
  // Ten thousand characters in one word: one long chip, nothing breaks.
  list->beginEditing(list->rows()[1].cue.id());
  list->editorText()->setPlainText(QString(10000, QLatin1Char('x')));
  // The editor's height stops at six lines plus 6 of margin, while the stored text keeps its full
  // length.
  EXPECT_LE(list->editorHeight(), 6 * CueStyle::lineHeight() + 6);
  QTest::keyClick(list->editorText(), Qt::Key_Return);
  settle();
  EXPECT_EQ(list->rows()[1].cue.text().size(), 10000);
}

// Two undo histories are at work. While the editor has focus, Ctrl+Z goes to its own text history,
// and the document's stack stays empty. After Return the whole typed change is one step on the
// document's stack, reached through the window's shortcut.
TEST_F(CueListViewTest, UndoInsideTheEditorUndoesTypingAndAfterTheCommitTheLine) {
  list->beginEditing(list->rows()[4].cue.id());
  QTest::keyClicks(list->editorText(), " more");
  QTest::keyClick(list->editorText(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(list->editorText()->toPlainText(), "line 4 has words");
  EXPECT_EQ(doc.stack.count(), 0);
  QTest::keyClicks(list->editorText(), " again");
  QTest::keyClick(list->editorText(), Qt::Key_Return);
  settle();
  EXPECT_EQ(list->rows()[4].cue.text(), "line 4 has words again");
  ASSERT_EQ(doc.stack.count(), 1);
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_EQ(list->rows()[4].cue.text(), "line 4 has words");
  // An undone step stays on the stack for redo, so the index drops to 0 while the count does not.
  EXPECT_EQ(doc.stack.index(), 0);
}

TEST_F(CueListViewTest, TypingGrowsTheRowUpToSixLines) {
  list->beginEditing(list->rows()[0].cue.id());
  const double one = list->editorHeight();
  EXPECT_EQ(one, CueStyle::lineHeight() + 6);
  QString text;
  double last = one;
  // Sixty words are far more than six lines hold, so the loop runs well past the limit and shows
  // that the height stays there.
  for (int i = 0; i < 60; ++i) {
    text += "words ";
    list->editorText()->setPlainText(text);
    EXPECT_GE(list->editorHeight(), last);
    last = list->editorHeight();
  }
  EXPECT_EQ(last, 6 * CueStyle::lineHeight() + 6);
  EXPECT_EQ(list->rowHeight(0), last + 16);
  list->editorText()->setPlainText("short");
  // Shorter text has to shrink the editor again, so the height follows the present text and not
  // the tallest so far.
  EXPECT_EQ(list->editorHeight(), one);
  list->finishEditing(false);
}

TEST_F(CueListViewTest, MenusOfferWhatTheRowAllows) {
  const CaptionCue first = list->rows()[0].cue;
  QMenu* words = list->wordMenu(first, 0);
  // Splitting before the first word would leave an empty line, so the item is shown but disabled.
  // The line menu instead leaves out what does not apply.
  EXPECT_FALSE(action(words, "Split Line Here")->isEnabled());
  // The caller owns the menu it is given, so each one is deleted here.
  delete words;
  words = list->wordMenu(first, 2);
  EXPECT_TRUE(action(words, "Split Line Here")->isEnabled());
  EXPECT_TRUE(action(words, "Play from Here")->isEnabled());
  EXPECT_TRUE(action(words, "Delete Word")->isEnabled());
  delete words;

  QMenu* line = list->lineMenu(first.id());
  EXPECT_TRUE(action(line, "Merge with Next Line"));
  EXPECT_FALSE(action(line, "Reset Position"));
  delete line;
  line = list->lineMenu(list->rows().last().cue.id());
  EXPECT_FALSE(action(line, "Merge with Next Line"));
  delete line;
  // A cue needs a place of its own before Reset Position is offered.
  doc.project->move(doc.project->derived().timeline.cues[3], CaptionPlace{0.5, 0.2}, false);
  settle();
  line = list->lineMenu(list->rows()[3].cue.id());
  ASSERT_TRUE(action(line, "Reset Position"));
  QStringList titles;
  for (QAction* a : line->actions()) titles << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(titles, (QStringList{"Edit Line", "Merge with Next Line", "Change Timing…", "Reset Position", "-", "Delete Line"}));
  action(line, "Reset Position")->trigger();
  EXPECT_EQ(doc.stack.undoText(), "Reset Position");
  delete line;
  // An id that matches no row gives a null menu.
  EXPECT_FALSE(list->lineMenu(QUuid::createUuid()));
}

TEST_F(CueListViewTest, MenuEditsAreNamedSteps) {
  struct Row {
    const char* item;
    bool wordMenu;
    QString undoName;
    int rows;
  };
  // Starting from 30 lines, the split adds one, deleting one of four words keeps the line, and
  // merging or deleting takes one away. Each runs on row 6, which has both a line before it and a
  // line after it.
  const Row rows[] = {{"Split Line Here", true, "Split Line", 31},
                      {"Delete Word", true, "Delete Word", 30},
                      {"Merge with Next Line", false, "Merge Lines", 29},
                      {"Delete Line", false, "Delete Line", 29}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    const CaptionDraft before = doc.draft();
    doc.stack.clear();
    QMenu* menu = row.wordMenu ? list->wordMenu(list->rows()[6].cue, 2) : list->lineMenu(list->rows()[6].cue.id());
    action(menu, row.item)->trigger();
    // Deleted only after the trigger, as the menu's items are used until then.
    delete menu;
    settle();
    EXPECT_EQ(doc.stack.undoText(), row.undoName);
    EXPECT_EQ(list->rows().size(), row.rows);
    doc.project->replace(before, false, "Restore");
    settle();
  }
}

TEST_F(CueListViewTest, TypedTextIsWrittenBeforeAnyOtherEdit) {
  struct Row {
    const char* name;
    std::function<void(CueListViewTest&)> other;
    QString otherName;
  };
  const Row rows[] = {
      {"a menu on another row",
       [](CueListViewTest& t) {
         QMenu* menu = t.list->lineMenu(t.list->rows()[9].cue.id());
         t.action(menu, "Delete Line")->trigger();
         delete menu;
       },
       "Delete Line"},
      {"an edit from elsewhere (filler removal)",
       [](CueListViewTest& t) {
         t.doc.project->edit("Remove Filler Words", std::nullopt, [](CaptionDraft& d) {
           d.words.removeAt(d.words.size() - 1);
         });
       },
       "Remove Filler Words"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    doc.stack.clear();
    const CaptionDraft before = doc.draft();
    list->beginEditing(list->rows()[2].cue.id());
    list->editorText()->setPlainText("typed and kept");
    row.other(*this);
    settle();
    EXPECT_FALSE(list->editingID());
    EXPECT_EQ(list->rows()[2].cue.text(), "typed and kept");
    // The order matters: the typed line is committed as step 0 and the other edit follows as step
    // 1, so one undo takes back only the other edit.
    ASSERT_EQ(doc.stack.count(), 2);
    EXPECT_EQ(doc.stack.text(0), "Edit Line");
    EXPECT_EQ(doc.stack.text(1), row.otherName);
    doc.project->replace(before, false, "Restore");
    settle();
  }
}

TEST_F(CueListViewTest, TimingPopoverNudgesCoalesceIntoOneStep) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, timeOf(3));
  ASSERT_TRUE(list->timingPopover());
  EXPECT_TRUE(list->timingPopover()->isOpen());
  auto* content = qobject_cast<CueTimingPopover*>(list->timingPopover()->content());
  ASSERT_TRUE(content && content->form());
  const CaptionDraft before = doc.draft();
  const double end = doc.project->derived().cues[3].words.last().end;
  for (int i = 0; i < 5; ++i) {
    // The next word starts 0.6 s after this cue's end, so the room is 0.55 s.
    QTest::mouseClick(content->form()->endPill()->plusButton(), Qt::LeftButton);
    doc.now += 1.0;
  }
  EXPECT_NEAR(doc.project->derived().cues[3].words.last().end, end + 0.5, 1e-9);
  EXPECT_EQ(doc.stack.count(), 1);
  EXPECT_EQ(doc.stack.undoText(), "Change Timing");
  EXPECT_EQ(content->form()->endPill()->value(), Format::cueTime(end + 0.5));
  // With the 1.0 s added after the last click, 2.3 s have passed, well over the pause.
  doc.now += 1.3;
  QTest::mouseClick(content->form()->startPill()->minusButton(), Qt::LeftButton);
  EXPECT_EQ(doc.stack.count(), 2) << "after a pause of 1.2 s a new step";
  doc.stack.undo();
  doc.stack.undo();
  // Two undos restore the draft exactly, which shows that the joined step remembers the state
  // before its first nudge.
  EXPECT_EQ(doc.draft(), before);
}

TEST_F(CueListViewTest, TimingFormLimits) {
  struct Row {
    double start, end;
    bool startLess, startMore, endLess;
  };
  // The start can move back from 0.06 but not from 0.05. A cue of 0.2 s cannot be shortened from
  // either side, while one of 0.21 s can, so a button stays enabled even when less than a full 0.1
  // s step remains.
  const Row rows[] = {{0.05, 2, false, true, true}, {0.06, 2, true, true, true}, {1, 1.2, true, false, false},
                      {1, 1.21, true, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.start << " " << row.end);
    TimingForm form(row.start, row.end, {});
    EXPECT_EQ(form.startPill()->canDecrease(), row.startLess);
    EXPECT_EQ(form.startPill()->canIncrease(), row.startMore);
    EXPECT_EQ(form.endPill()->canDecrease(), row.endLess);
    EXPECT_TRUE(form.endPill()->canIncrease());
  }
}

TEST_F(CueListViewTest, ThePopoverEmptiesWhenItsCueGoes) {
  list->showTiming(list->rows()[5].cue.id());
  auto* content = qobject_cast<CueTimingPopover*>(list->timingPopover()->content());
  ASSERT_TRUE(content);
  // Copied before the edit, since the derived cues are worked out again from the changed words.
  const CaptionCue cue = doc.project->derived().cues[5];
  doc.project->edit("Delete Line", std::nullopt, [&](CaptionDraft& d) { CaptionEdits::setText("", cue, d.words); });
  // Checked without settle(), so the popover has to hide its form during the edit. The content
  // object itself remains.
  EXPECT_FALSE(content->form()->isVisible());
}

TEST_F(CueListViewTest, RowsReachAssistiveTechnologyWithTheirActions) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(iface);
  EXPECT_EQ(iface->text(QAccessible::Name), "Transcript");
  ASSERT_EQ(iface->childCount(), 30);
  QAccessibleInterface* row = iface->child(2);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->role(), QAccessible::Grouping);
  EXPECT_EQ(row->text(QAccessible::Name), Format::cueTime(list->rows()[2].start) + ", line 2 has words");
  // One child for the time and one for each of the four words. Child 2 is therefore word 1, the
  // line number.
  ASSERT_EQ(row->childCount(), 5);
  EXPECT_EQ(row->child(0)->text(QAccessible::Help), "Change timing");
  QAccessibleInterface* word = row->child(2);
  EXPECT_EQ(word->role(), QAccessible::Button);
  EXPECT_EQ(word->text(QAccessible::Name), "2");
  EXPECT_EQ(word->text(QAccessible::Help), "Plays from this word");
  // Pressing the word through accessibility has to seek exactly as a mouse click on its chip does.
  word->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(clock.seekLog.size(), 1);
  EXPECT_NEAR(clock.seekLog[0], list->rows()[2].cue.words[1].start + 0.001, 1e-9);

  EXPECT_EQ(row->actionInterface()->actionNames(), (QStringList{"Edit line", "Delete line", "Line actions"}));
  row->actionInterface()->doAction("Edit line");
  EXPECT_EQ(list->editingID(), list->rows()[2].cue.id());
  ASSERT_EQ(row->childCount(), 1) << "while editing, the editor is the row's child";
  EXPECT_EQ(row->child(0)->text(QAccessible::Name), "Line");
  list->finishEditing(false);
  row->actionInterface()->doAction("Delete line");
  settle();
  EXPECT_EQ(doc.stack.undoText(), "Delete Line");
  // The interface pointer outlives its row, so holders have to ask isValid() before using it.
  EXPECT_FALSE(row->isValid()) << "the deleted row's interface goes stale";
  EXPECT_EQ(iface->childCount(), 29);
}

// The same setup with 12 lines, under its own suite name for the picture test.
class CueListPictureTest : public CueListViewTest {
protected:
  CueListPictureTest() : CueListViewTest(12) {}
};

// Steps through the list's states and collects a picture of each. State carries over from shot to
// shot, such as the active word and the query, so the order of the steps shapes the pictures. The
// only check is that the gallery was saved.
TEST_F(CueListPictureTest, Pictures) {
  CaptionDocument story({"So um we went down", "to the river and", "it was really cold,", "right? Yes,", "uh, very cold indeed.",
                         "The end of it", "and one more line that is long enough to wrap around"},
                        60);
  // The clock and the list are switched together, so the active ids set below belong to the cues
  // on screen.
  clock.document = story.project.get();
  list->setProject(story.project.get());
  settle();
  TestSupport::Gallery gallery(1200);
  const auto shot = [&](const QString&) {
    gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&window, Theme::card)), window.size(), 24);
  };
  const CaptionCue active = list->rows()[2].cue;
  clock.setActive(active.id(), active.words[1].id);
  settle();
  list->setQuery("cold", false);
  gallery.section("Cue list: active cue and word, find \"cold\", fillers dimmed");
  shot("");
  QTest::mouseMove(list->viewport(), chip(4, 1));
  settle();
  gallery.newRow();
  gallery.section("Hovered row with its menu button and a hovered chip");
  shot("");
  gallery.newRow();
  gallery.section("Editing a line in place");
  list->beginEditing(list->rows()[1].cue.id());
  // Long enough to wrap, so the shot shows the row growing with its editor.
  QTest::keyClicks(list->editorText(), " and then we kept on going along the bank");
  settle();
  shot("");
  list->finishEditing(false);

  gallery.newRow();
  gallery.section("Word menu and the timing popover");
  QMenu* menu = list->wordMenu(list->rows()[3].cue, 1);
  menu->popup(window.mapToGlobal(QPoint(80, 80)));
  settle();
  // The menu is a window of its own and would not appear in a picture of the list's window, so it
  // is grabbed directly, while it is still shown.
  const QImage menuImage = menu->grab().toImage();
  menu->hide();
  delete menu;
  gallery.place(new TestSupport::Picture(menuImage), 24);
  // Widened from 360 to 640 so that the popover has room beside the row.
  window.resize(640, 420);
  settle();
  list->showTiming(list->rows()[3].cue.id());
  settle();
  gallery.placeSized(new TestSupport::Picture(TestSupport::renderWidget(&window, Theme::card)), window.size(), 24);
  EXPECT_FALSE(gallery.save("cue-list.png").isEmpty());
}

}
