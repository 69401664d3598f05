/*
 * Checks how a caption project turns edits into undo steps, revisions and derived data. The
 * fixture loads a transcribed six-word draft and gives the project an undo stack and a clock that
 * reads a plain variable, so a test decides how much time passes between edits. A test then
 * changes the project and reads back its draft, its revision and the step count and label of the
 * stack. Later tests attach media, which brings cuts, crop limits and output size into play. The
 * last test builds projects over a draft saved on disk.
 */
#include "Features/Captions/Engine/CaptionProject.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

// Word i starts at i * 0.5 s and lasts 0.4 s, leaving a gap of 0.1 s before the next. The six
// words of the fixture therefore run from 0 to 2.9 s, the end that the derived data test expects.
QList<CaptionWord> speech(const QStringList& texts) {
  QList<CaptionWord> list;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    CaptionWord w;
    w.text = texts[i];
    w.start = i * 0.5;
    w.end = i * 0.5 + 0.4;
    list.append(w);
  }
  return list;
}

// Passing 0 for both sides gives media without a picture, the audio-only case; one side above 0 is
// enough to count as video. At 25 frames a second a frame lasts 0.04 s, which the cut times
// further down depend on.
CaptionMedia video(double w, double h, double duration = 60) {
  CaptionMedia m;
  m.source = m.playable = "/videos/clip.mp4";
  m.duration = duration;
  m.hasVideo = w > 0 || h > 0;
  m.size = QSizeF(w, h);
  m.frameRate = 25;
  return m;
}

class CaptionProjectTest : public testing::Test {
protected:
  CaptionProjectTest() {
    // The lambda reads the variable when it is called, so assigning a new value moves the
    // project's time without waiting.
    project.clock = [this] { return now; };
    project.setUndoStack(&stack);
    CaptionDraft d = project.draft();
    d.words = speech({"Um,", "so", "we", "start.", "Then", "more"});
    d.transcribed = true;
    // Passing false leaves the stack empty, so a test does not start with a step for this setup.
    project.replace(d, false, "Transcribe");
  }

  // Calls with the default key can merge into one step when they follow quickly; with std::nullopt
  // a real change gets a step of its own. The label stays the same whatever the key is.
  void size(double value, std::optional<QString> key = QStringLiteral("size")) {
    project.edit("Change Size", key, [&](CaptionDraft& d) { d.style.fontSize = value; });
  }

  Sandbox sandbox;
  double now = 0;
  QUndoStack stack;
  // Declared last because its path needs the sandbox already built, and because it must be
  // destroyed before the stack and the clock variable it refers to.
  CaptionProject project{sandbox.home() + "/videos/clip.mp4", CaptionStyle(), TranscriptionOptions()};
};

TEST_F(CaptionProjectTest, QuickSameKeyEditsCoalesceIntoOneStep) {
  struct Step {
    double at;
    std::optional<QString> key;
    double value;
  };
  // The gap counts from the latest real edit, not from the first of the run: 0, 1.0 and 2.1 s make
  // one step although the ends are 2.1 s apart, while a gap of 1.2 s starts a new one. In the last
  // row the edit at 1.0 s changes nothing and does not extend the run, so 1.5 s is measured from 0
  // and gives a second step.
  const struct {
    const char* name;
    QList<Step> steps;
    int undoSteps;
  } rows[] = {
      {"ChainUnderWindow", {{0, "size", 70}, {1.0, "size", 71}, {2.1, "size", 72}}, 1},
      {"ExactlyWindowApart", {{0, "size", 70}, {1.2, "size", 71}}, 2},
      {"UnkeyedEditBreaksRun", {{0, "size", 70}, {0.5, std::nullopt, 71}, {1.0, "size", 72}}, 3},
      {"DifferentKeys", {{0, "size", 70}, {0.5, "blur", 71}}, 2},
      {"NoOpKeepsCoalescingUntouched", {{0, "size", 70}, {1.0, "size", 70}, {1.5, "size", 72}}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    stack.clear();
    // Size 64 makes the 70 that opens a row a real change. The stack is cleared again afterwards
    // so that the count covers the row's own edits and nothing of this setup.
    size(64, std::nullopt);
    stack.clear();
    const CaptionDraft start = project.draft();
    for (const Step& s : row.steps) {
      now = 100 + s.at;
      size(s.value, s.key);
    }
    EXPECT_EQ(stack.count(), row.undoSteps);
    EXPECT_EQ(stack.undoText(), "Change Size");
    while (stack.canUndo()) stack.undo();
    // A merged step has to remember the draft from before its first edit: in ChainUnderWindow a
    // single undo leads from 72 back to 64, not to 71.
    EXPECT_EQ(project.draft(), start);
    now += 10;
  }
}

TEST_F(CaptionProjectTest, EditAfterUndoStartsANewStep) {
  stack.clear();
  const CaptionDraft start = project.draft();
  size(70);
  stack.undo();
  EXPECT_EQ(project.draft(), start);
  // The new edit has the same key and comes 0.1 s later, so by key and time it would merge. The
  // undo must end the run, or the new value would join a step that is no longer applied.
  now = 0.1;
  size(71);
  // QUndoStack still counts an undone step, so a count of 1 alone proves little. That redo is gone
  // shows the new step was pushed over the undone one.
  EXPECT_EQ(stack.count(), 1);
  EXPECT_FALSE(stack.canRedo());
  EXPECT_EQ(project.draft().style.fontSize, 71);
  stack.undo();
  EXPECT_EQ(project.draft(), start);
}

TEST_F(CaptionProjectTest, PushAppliesOnceAndUndoRedoRestoreWordsWithRemovedRanges) {
  stack.clear();
  const CaptionDraft start = project.draft();
  int changes = 0;
  project.onChange = [&](CaptionProject&) { ++changes; };
  const int revision = project.revision();
  project.edit("Remove Filler Words", std::nullopt, [](CaptionDraft& d) {
    // The call edits the words in place and returns the time they took up. Both results go into
    // the draft within one edit, so one undo brings back the words and the removed ranges
    // together.
    const QList<TimeRange> ranges = CaptionEdits::removeFillers(d.words);
    d.removed = SilenceDetector::merged(d.removed + ranges);
  });
  // QUndoStack::push() runs redo() at once, so an edit that also applied itself beforehand would
  // raise the revision by two and notify twice.
  EXPECT_EQ(project.revision(), revision + 1);
  EXPECT_EQ(changes, 1);
  const CaptionDraft edited = project.draft();
  EXPECT_EQ(edited.words.first().text, "So");
  EXPECT_EQ(edited.removed, (QList<TimeRange>{{0, 0.4}}));
  EXPECT_EQ(stack.undoText(), "Remove Filler Words");
  stack.undo();
  EXPECT_EQ(project.draft(), start);
  stack.redo();
  EXPECT_EQ(project.draft(), edited);
  stack.undo();
  EXPECT_EQ(project.draft(), start);
  // The edit, the undo, the redo and the second undo raise the revision by one each.
  EXPECT_EQ(project.revision(), revision + 4);
}

TEST_F(CaptionProjectTest, NoOpEditChangesNothing) {
  stack.clear();
  int changes = 0;
  project.onChange = [&](CaptionProject&) { ++changes; };
  const int revision = project.revision();
  // The callback leaves the draft as it was, and that result is what counts: no new revision, no
  // notification and no step, even with a key given.
  project.edit("Change Size", "size", [](CaptionDraft&) {});
  EXPECT_EQ(project.revision(), revision);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(stack.count(), 0);
}

TEST_F(CaptionProjectTest, EditWithoutUndoStackStillAppliesAndCoalesces) {
  project.setUndoStack(nullptr);
  stack.clear();
  const int revision = project.revision();
  size(70);
  EXPECT_EQ(project.revision(), revision + 1);
  EXPECT_EQ(stack.count(), 0);
  // The run of keyed edits is remembered by the project, not by the stack. The edit 0.5 s later
  // therefore joins one made while no stack was attached, and nothing is pushed.
  project.setUndoStack(&stack);
  now = 0.5;
  size(71);
  EXPECT_EQ(stack.count(), 0) << "the earlier keyed edit still coalesces";
}

TEST_F(CaptionProjectTest, ReplaceRegistersOnlyForTranscribedDrafts) {
  size(70, std::nullopt);
  ASSERT_EQ(stack.count(), 1);
  CaptionDraft next = project.draft();
  next.words = speech({"again"});
  const CaptionDraft before = project.draft();
  project.replace(next, true, "Transcribe");
  EXPECT_EQ(stack.count(), 2);
  stack.undo();
  EXPECT_EQ(project.draft(), before);

  const int revision = project.revision();
  const int steps = stack.count();
  // Unlike edit(), replace() raises the revision even when the new draft equals the old one. The
  // count stays at 2, one applied step and one undone.
  project.replace(project.draft(), true, "Transcribe");
  EXPECT_EQ(stack.count(), steps);
  EXPECT_EQ(project.revision(), revision + 1);

  // Passing false empties the stack, because the steps on it belong to the draft that is being
  // replaced.
  project.replace(next, false, "Transcribe");
  EXPECT_EQ(stack.count(), 0);

  CaptionDraft untranscribed = next;
  untranscribed.transcribed = false;
  project.replace(untranscribed, false, "Transcribe");
  size(72, std::nullopt);
  // The outgoing draft decides here: the new one is transcribed, but the one it replaces is not,
  // so there is nothing worth returning to. The size step from before stays.
  project.replace(next, true, "Transcribe");
  EXPECT_EQ(stack.count(), 1) << "an untranscribed draft registers no step and keeps the others";
}

TEST_F(CaptionProjectTest, MoveCaptionPlacesFirstWordOnly) {
  stack.clear();
  const TimedCue cue = project.derived().timeline.cues.first();
  TimedCue unknown = cue;
  unknown.id = QUuid::createUuid();
  EXPECT_FALSE(project.move(unknown, {0.3, 0.3}, false));

  CaptionDraft d = project.draft();
  // A leftover place on a later word of the caption, which the move has to clear; the place of a
  // caption is held by its first word.
  d.words[1].place = CaptionPlace{0.9, 0.9};
  project.edit("Setup", std::nullopt, [&](CaptionDraft& x) { x = d; });
  EXPECT_TRUE(project.move(cue, {0.3, 0.4}, false));
  EXPECT_EQ(project.draft().words[0].place, (CaptionPlace{0.3, 0.4}));
  EXPECT_EQ(project.draft().words[1].place, std::nullopt);
  EXPECT_EQ(stack.undoText(), "Move Caption");
  // Moving a caption to where it already is reports false, as an unknown id does.
  EXPECT_FALSE(project.move(project.derived().timeline.cues.first(), {0.3, 0.4}, false));

  project.resetAllPlaces();
  // With true the style's own position changes instead of one word's place, under the plural
  // label.
  EXPECT_TRUE(project.move(project.derived().timeline.cues.first(), {0.6, 0.5}, true));
  EXPECT_DOUBLE_EQ(project.draft().style.horizontal, 0.6);
  EXPECT_NEAR(project.draft().style.position, 0.5, 1e-12);
  EXPECT_EQ(stack.undoText(), "Move Captions");
}

TEST_F(CaptionProjectTest, RenameClearsNameForEmptyOrBaseName) {
  stack.clear();
  // The file is clip.mp4, so this name equals the one shown without a custom name and nothing is
  // stored.
  project.rename("clip");
  EXPECT_EQ(stack.count(), 0);
  project.rename("Interview");
  EXPECT_EQ(project.draft().name, "Interview");
  project.rename("");
  EXPECT_EQ(project.draft().name, std::nullopt);
  EXPECT_EQ(stack.count(), 2);
}

TEST_F(CaptionProjectTest, DerivedDataFollowsRevisionAndMedia) {
  const CaptionDerived& plain = project.derived();
  // Without media the length comes from the last word, which ends at 2.9 s.
  EXPECT_EQ(plain.map.segments, (QList<TimeRange>{{0, 2.9}}));
  EXPECT_EQ(plain.cues.size(), 2);
  EXPECT_EQ(plain.timeline.cues.size(), 2);
  project.edit("Cut Pauses", std::nullopt, [](CaptionDraft& d) {
    d.cutPauses = true;
    d.silences = {{0.9, 2.1}};
  });
  EXPECT_EQ(project.derived().map.segments.size(), 1) << "without media the cut settings are ignored";

  const int revision = project.revision();
  project.setMedia(video(1920, 1080, 10));
  EXPECT_EQ(project.revision(), revision + 1);
  ASSERT_EQ(project.cuts().size(), 1);
  EXPECT_NEAR(project.cuts()[0].start, 1.05, 1e-9);
  EXPECT_NEAR(project.cuts()[0].end, 1.95, 1e-9);
  // The cut runs from 1.05 to 1.95 s, but the kept segments end and begin on whole frames of 0.04
  // s: 26 frames are 1.04 s and 49 frames are 1.96 s.
  EXPECT_EQ(project.derived().map.segments, (QList<TimeRange>{{0, 1.04}, {1.96, 10}}));
  // The same address twice means the data is kept between calls while the project does not change.
  EXPECT_EQ(&project.derived(), &project.derived());
}

TEST(CaptionProjectEmptyTest, WithoutMediaOrWordsDerivesNothing) {
  Sandbox sandbox;
  CaptionProject project(sandbox.home() + "/a.mp4", CaptionStyle(), TranscriptionOptions());
  EXPECT_TRUE(project.derived().cues.isEmpty());
  EXPECT_TRUE(project.derived().timeline.cues.isEmpty());
  EXPECT_EQ(project.derived().map.duration, 0);
  EXPECT_EQ(project.phase().text(), "Opening…");
  EXPECT_EQ(CaptionPhase::transcribing(0.42).text(), "Transcribing 42%");
  EXPECT_EQ(CaptionPhase::failed("Tessik couldn't read this video.").text(), "Tessik couldn't read this video.");
}

TEST_F(CaptionProjectTest, ReframeClampsZoomAndStoresTheRealCentre) {
  project.reframe("Zoom Video", "zoom", [](VideoFrame& f) { f.zoom = 6; });
  EXPECT_EQ(project.draft().frame, std::nullopt) << "no media: nothing happens";

  project.setMedia(video(1920, 1080));
  // A vertical crop of a 1920 x 1080 picture is 1080 * 9 / 16 = 607.5 px wide, so its centre can
  // go no further right than 1312.5 + 303.75 = 1616.25 px. The requested 0.95 would be 1824 px,
  // and about 0.842 is stored instead.
  const struct {
    const char* name;
    std::function<void(VideoFrame&)> change;
    VideoFrame stored;
  } rows[] = {
      {"ZoomAboveFour", [](VideoFrame& f) { f = {FrameShape::original, 6, 0.5, 0.5}; }, {FrameShape::original, 4, 0.5, 0.5}},
      {"ZoomBelowOne", [](VideoFrame& f) { f = {FrameShape::original, 0.5, 0.5, 0.5}; }, {FrameShape::original, 1, 0.5, 0.5}},
      {"CentreAtEdge", [](VideoFrame& f) { f = {FrameShape::vertical, 1, 0.95, 0.5}; },
       {FrameShape::vertical, 1, (1312.5 + 303.75) / 1920, 0.5}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    project.reframe("Change Crop", std::nullopt, row.change);
    ASSERT_TRUE(project.draft().frame);
    EXPECT_EQ(project.draft().frame->shape, row.stored.shape);
    EXPECT_DOUBLE_EQ(project.draft().frame->zoom, row.stored.zoom);
    EXPECT_DOUBLE_EQ(project.draft().frame->x, row.stored.x);
    EXPECT_DOUBLE_EQ(project.draft().frame->y, row.stored.y);
  }
  stack.clear();
  now = 50;
  project.reframe("Zoom Video", "zoom", [](VideoFrame& f) { f.zoom = 2; });
  now = 50.5;
  project.reframe("Zoom Video", "zoom", [](VideoFrame& f) { f.zoom = 3; });
  EXPECT_EQ(stack.count(), 1);

  project.setMedia(video(0, 0));
  // Without a picture there is nothing to clamp against, so even values out of range are stored as
  // given.
  project.reframe("Move Video", std::nullopt, [](VideoFrame& f) { f = {FrameShape::square, 9, 2, -1}; });
  EXPECT_EQ(project.draft().frame, (VideoFrame{FrameShape::square, 9, 2, -1}));
}

TEST_F(CaptionProjectTest, OutputSizeAndGuides) {
  // Guides belong to the 9:16 shape: 1080 x 1350 is upright too but gets none. The vertical crop
  // covers 607.5 x 1080 source pixels and still comes out at 1080 x 1920.
  const struct {
    const char* name;
    std::optional<CaptionMedia> media;
    std::optional<VideoFrame> frame;
    QSizeF size;
    bool guides;
  } rows[] = {
      {"NoMedia", std::nullopt, std::nullopt, {1920, 1080}, false},
      {"AudioOnly", video(0, 0), std::nullopt, {1920, 1080}, false},
      {"TallOriginal", video(1080, 1920), std::nullopt, {1080, 1920}, true},
      {"Portrait", video(1080, 1350), std::nullopt, {1080, 1350}, false},
      {"VerticalCrop", video(1920, 1080), VideoFrame{FrameShape::vertical}, {1080, 1920}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    project.setMedia(row.media);
    project.edit("Frame", std::nullopt, [&](CaptionDraft& d) { d.frame = row.frame; });
    EXPECT_EQ(project.outputSize(), row.size);
    EXPECT_EQ(project.showsGuides(), row.guides);
  }
}

TEST(CaptionProjectDraftTest, AdoptsOnlyTranscribedStoredDrafts) {
  Sandbox sandbox;
  const QString media = sandbox.write("clip.mp4", "not really a video");
  CaptionStyle style;
  // A size unlike the default tells a fresh draft in the caller's style apart from the stored one.
  style.fontSize = 33;
  CaptionDraft stored = CaptionDraft::fresh(CaptionStyle(), {"en", false});
  stored.words = speech({"hello"});

  DraftStore::save(stored, DraftStore::key(media));
  EXPECT_EQ(CaptionProject(media, style, {"auto", false}).draft(), CaptionDraft::fresh(style, {"auto", false}));

  stored.transcribed = true;
  DraftStore::save(stored, DraftStore::key(media));
  // The stored draft is taken over whole, with its own style and language settings rather than
  // those passed in.
  EXPECT_EQ(CaptionProject(media, style, {"auto", false}).draft(), stored);

  const QString path = DraftStore::path(DraftStore::key(media));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // This parses as JSON but is not a draft the store accepts. The project starts fresh and the
  // file's content stays available under the added suffix.
  file.write(R"({"words":[],"guide":"cinema"})");
  file.close();
  EXPECT_EQ(CaptionProject(media, style, {"auto", false}).draft(), CaptionDraft::fresh(style, {"auto", false}));
  EXPECT_TRUE(QFileInfo::exists(path + ".unreadable"));
}

}  // namespace
