/*
 * Drives the caption desk's header as a user would and checks what reaches the project and its
 * undo stack. Table rows first pin down the static name cleaning and the status line for a
 * project's phase and media. The remaining tests share a small window holding the header and a
 * second field: they click the rename button, type, and end the edit by key or by moving focus.
 * Results are read from the project's draft, the undo count and the name shown. Events are
 * processed before reading what may change through the event loop.
 */
#include "Features/Captions/Views/CaptionsView/DeskHeader.h"

#include "Components/TessikIconButton.h"
#include "Features/Captions/Engine/CaptionProject.h"

#include "Support/FocusMoves.h"
#include "Support/Gallery.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

using Kind = CaptionPhase::Kind;

namespace {

// Media with picture and sound whose length is the caller's choice, so a status row can ask for an
// exact duration.
CaptionMedia media(double duration) {
  CaptionMedia m;
  m.source = m.playable = "/videos/interview.mov";
  m.duration = duration;
  m.hasVideo = m.hasAudio = true;
  m.size = {1920, 1080};
  return m;
}

// A ready document of interview.mov on the window's undo stack, its header in a window.
struct HeaderWindow {
  // The project gets its media and ready phase before the header is built, so the rename button is
  // there from the start. The second field exists to take focus away from the header's field.
  HeaderWindow() {
    project.setMedia(media(187));
    project.setPhase(CaptionPhase::ready());
    project.setUndoStack(&undo);
    window.resize(500, 120);
    header = new DeskHeader(project, &window);
    header->setGeometry(24, 20, 400, 40);
    other = new QLineEdit(&window);
    other->setGeometry(20, 70, 100, 24);
    window.show();
    QCoreApplication::processEvents();
  }
  // Selecting everything first makes the first key replace the old name instead of adding to it.
  // The text must not be empty, or the old name stays, merely selected.
  void type(const QString& text) {
    header->field()->selectAll();
    QTest::keyClicks(header->field(), text);
  }

  // Members are destroyed from the bottom up, so the window goes first and takes its child header
  // with it while the project the header refers to still exists.
  CaptionProject project{"/videos/interview.mov", CaptionStyle{}, TranscriptionOptions{}};
  QUndoStack undo;
  QWidget window;
  DeskHeader* header;
  QLineEdit* other;
};

}

// Slashes become hyphens wherever they stand, while dots and white space go only from the ends, in
// whatever order they are mixed: the newline and two dots before "Final cut" all go, but the dot
// inside "v1.2 final" stays. A name of nothing but such characters comes out empty.
TEST(DeskHeaderTest, NamesAreCleanedBeforeTheyAreStored) {
  const struct {
    const char* typed;
    const char* stored;
  } rows[] = {
      {"clip/one", "clip-one"},
      {" .take 2. ", "take 2"},
      {"\n..Final cut\t", "Final cut"},
      {"a/b/c", "a-b-c"},
      {"   ", ""},
      {"...", ""},
      {"v1.2 final", "v1.2 final"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(DeskHeader::cleanedName(QString::fromUtf8(row.typed)), QString::fromUtf8(row.stored));
  }
}

// Durations read as minutes and seconds until an hour is reached: 187 is 3 × 60 + 7, so "3:07",
// and 3725 is 3600 + 2 × 60 + 5, so "1:02:05". Renaming needs both the ready phase and media,
// which is why the last row, ready without media, has no button.
TEST(DeskHeaderTest, StatusFollowsThePhase) {
  CaptionProject project("/videos/interview.mov", CaptionStyle{}, TranscriptionOptions{});
  const struct {
    CaptionPhase phase;
    std::optional<double> duration;
    const char* text;
    StatusLine::Tone tone;
    bool renamable;
  } rows[] = {
      {CaptionPhase::preparing(), std::nullopt, "Opening…", StatusLine::Tone::plain, false},
      {CaptionPhase::queued(), 10, "Waiting to transcribe", StatusLine::Tone::plain, false},
      {CaptionPhase::transcribing(0.42), 10, "Transcribing 42%", StatusLine::Tone::plain, false},
      {CaptionPhase::failed("Tessik can't read this file."), 10, "Tessik can't read this file.",
       StatusLine::Tone::failure, false},
      {CaptionPhase::canceled(), 10, "Canceled", StatusLine::Tone::plain, false},
      {CaptionPhase::ready(), 187, "3:07", StatusLine::Tone::plain, true},
      {CaptionPhase::ready(), 3725, "1:02:05", StatusLine::Tone::plain, true},
      {CaptionPhase::ready(), std::nullopt, "", StatusLine::Tone::plain, false},
  };
  QWidget window;
  auto* header = new DeskHeader(project, &window);
  // A child of a hidden window reports itself as not visible, so without this the rename button
  // checks would fail on the ready rows.
  window.show();
  // One header lives through all rows, so each row also checks that it leaves the previous state
  // behind.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    project.setMedia(row.duration ? std::optional(media(*row.duration)) : std::nullopt);
    project.setPhase(row.phase);
    QCoreApplication::processEvents();
    EXPECT_EQ(DeskHeader::status(project), std::pair(QString::fromUtf8(row.text), row.tone));
    EXPECT_EQ(header->statusText(), QString::fromUtf8(row.text));
    EXPECT_EQ(header->renameButton()->isVisible(), row.renamable);
  }
}

TEST(DeskHeaderTest, ReturnThenFocusLossCommitsOnce) {
  HeaderWindow w;
  EXPECT_EQ(w.header->shownName(), "interview.mov");
  QTest::mouseClick(w.header->renameButton(), Qt::LeftButton);
  ASSERT_TRUE(w.header->editing());
  // The field opens without the extension, though the header shows the file name with it.
  EXPECT_EQ(w.header->field()->text(), "interview");
  EXPECT_TRUE(w.header->field()->hasFocus());
  w.type("clip/one");
  EXPECT_FALSE(TestSupport::writePicture(&w.window, "desk-header-renaming.png").isEmpty());
  QTest::keyClick(w.header->field(), Qt::Key_Return);
  // Return has already ended the edit. Moving focus afterwards could commit the same name again,
  // and the undo count of one below shows that it doesn't.
  w.other->setFocus();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.header->editing());
  EXPECT_EQ(w.project.draft().name, QString("clip-one"));
  EXPECT_EQ(w.undo.count(), 1);
  EXPECT_EQ(w.undo.undoText(), "Rename");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.header->shownName(), "clip-one");
}

TEST(DeskHeaderTest, FocusLossCommitsAndEscapeCancels) {
  HeaderWindow w;
  QTest::mouseClick(w.header->renameButton(), Qt::LeftButton);
  w.type("Take 2");
  w.other->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.project.draft().name, QString("Take 2"));

  QTest::mouseClick(w.header->renameButton(), Qt::LeftButton);
  EXPECT_EQ(w.header->field()->text(), "Take 2");
  w.type("Something else");
  QTest::keyClick(w.header->field(), Qt::Key_Escape);
  EXPECT_FALSE(w.header->editing());
  EXPECT_EQ(w.project.draft().name, QString("Take 2"));
  // Still the one step from the first rename, as Escape records nothing.
  EXPECT_EQ(w.undo.count(), 1);

  // The unchanged name records nothing; a blank one, or the file's own, clears the name.
  const struct {
    const char* typed;
    std::optional<QString> name;
    int steps;
  } rows[] = {{"Take 2", QString("Take 2"), 1}, {"  . ", std::nullopt, 2}, {"interview", std::nullopt, 2}};
  // The rows build on each other and the step counts are running totals. "Take 2" is already the
  // name, so the count stays 1; the blank entry clears it and makes 2; "interview" would clear it
  // again, but there is nothing left to clear, so it stays 2.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    QTest::mouseClick(w.header->renameButton(), Qt::LeftButton);
    w.type(row.typed);
    QTest::keyClick(w.header->field(), Qt::Key_Return);
    EXPECT_EQ(w.project.draft().name, row.name);
    EXPECT_EQ(w.undo.count(), row.steps);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(w.header->shownName(), "interview.mov");
}

TEST(DeskHeaderTest, OnlyLeavingTheFieldCommitsAMenuOrAWindowSwitchDoesNot) {
  using TestSupport::FocusMove;
  HeaderWindow w;
  w.window.activateWindow();
  // Keyboard focus belongs to the active window, so the focus moves below mean nothing until this
  // one is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  const struct {
    FocusMove move;
    bool commits;
  } rows[] = {{FocusMove::contextMenu, false},
              {FocusMove::windowSwitch, false},
              {FocusMove::tab, true},
              {FocusMove::click, true}};
  // The rows that don't commit must come first. Once a committing row has stored "Take", the check
  // that the half-typed name was not stored would fail.
  for (const auto& row : rows) {
    SCOPED_TRACE(TestSupport::name(row.move));
    const QString typed = QString("Take ") + TestSupport::name(row.move);
    QTest::mouseClick(w.header->renameButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return w.header->field()->hasFocus(); }, 2000));
    w.type("Take");
    ASSERT_TRUE(TestSupport::moveFocus(row.move, w.header->field(), w.other));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.header->editing(), !row.commits);
    if (row.commits) {
      EXPECT_EQ(w.project.draft().name, QString("Take"));
      continue;
    }
    // The user carries on typing where they were, and Return stores the whole name.
    EXPECT_NE(w.project.draft().name, QString("Take"));
    EXPECT_TRUE(w.header->field()->hasFocus());
    // Puts the cursor at the end with nothing selected, so the next keys add to "Take" rather than
    // replace it.
    w.header->field()->end(false);
    // Skips the four letters of "Take" already in the field and types only the rest.
    QTest::keyClicks(w.header->field(), typed.mid(4));
    QTest::keyClick(w.header->field(), Qt::Key_Return);
    EXPECT_FALSE(w.header->editing());
    EXPECT_EQ(w.project.draft().name, typed);
  }
}
