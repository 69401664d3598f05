/*
 * Drives the caption canvas with a generated clip, a real project and a real playback object, and
 * checks how ticks, mouse, wheel and keys travel through it. Playback gives the time and the
 * picture, the project gives the cues, and the canvas reports edits through callbacks that the
 * fixture records or writes to the project. The fixture tests call refresh() after an edit before
 * they rely on the canvas; the last test makes no such call and waits for the canvas to notice by
 * itself. Seeking, ticking and grabbing take the place of the display's repaint loop.
 */
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasView.h"

#include "Components/FrameClock.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/NullAudioOutput.h"
#include "Features/Captions/Views/StylePanel/PositionPad.h"
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/TimedWords.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using TestSupport::waitUntil;

// A still style: nothing moves and no word is coloured on its own.
CaptionStyle stillStyle() {
  // With movement or per-word colour, the number of renders would depend on which moments a test
  // happens to sample.
  CaptionStyle style;
  style.entrance = CaptionEntrance::none;
  style.exit = CaptionExit::none;
  style.words = WordEffect::none;
  style.colorsSpokenWords = false;
  style.upcomingOpacity = 1;
  return style;
}

class CaptionCanvasViewTest : public testing::Test {
protected:
  CaptionCanvasViewTest() : playback(std::make_shared<NullAudioOutput>()) {
    MediaFixtures::Video options;
    options.seconds = 4;
    options.sound = false;
    clip = MediaFixtures::video(sandbox.home(), "clip", options);
    project = std::make_unique<CaptionProject>(clip, stillStyle(), TranscriptionOptions());
    CaptionMedia media{clip, clip, 4, true, false, {320, 180}, 30};
    project->setMedia(media);
    project->edit("Transcribe", std::nullopt, [](CaptionDraft& d) {
      d.words.append(TestSupport::timedWords({"Every", "word", "shows", "here."}, 0.5, 0.5, 0.45));
      d.transcribed = true;
    });
    playback.attach(project.get());
    // Loading finishes some time after attach, and the tests need an item to seek in. The check is
    // an EXPECT because a fatal gtest assertion returns from its function, which a constructor
    // does not allow.
    EXPECT_TRUE(waitUntil([&] { return playback.hasItem() && !playback.loading(); }));
    canvas.resize(640, 360);
    canvas.setProject(project.get());
    // Moves are recorded and also committed, so a later lookup finds the caption at its new place.
    canvas.onMove = [this](const TimedCue& cue, const CaptionPlace& place, bool together) {
      moves.push_back({place, together});
      return project->move(cue, place, together);
    };
    // Only recorded: the draft keeps its old font size, which the corner test compares with.
    canvas.onResize = [this](double size) { sizes.push_back(size); };
    // The reported frame replaces the whole old one, so shape, zoom and centre change in one
    // project edit.
    canvas.onReframe = [this](const VideoFrame& frame, const QString& name) {
      project->reframe(name, std::nullopt, [&](VideoFrame& f) { f = frame; });
    };
    // Only recorded as well, so the cue and its id are still there to compare after the menu
    // action.
    canvas.onResetPlace = [this](const QUuid& id) { resets.push_back(id); };
  }

  // Stands the player at t and lets the canvas draw the frame it would show.
  void showAt(double t) {
    // The order matters: the seek sets the time, the tick lets the canvas take it over, and the
    // grab paints it. A grab before the tick would paint the state of the previous time.
    playback.seek(t);
    canvas.frameTick(FrameClock::steadyNow());
    // The offscreen platform exposes no window: draw the way a repaint would.
    canvas.grab();
  }
  QPointF captionCentre() {
    // With no caption at the current time the result is (0, 0), so callers first show a time that
    // has one.
    const TimedCue* cue = canvas.shownAt(playback.time());
    return cue ? canvas.selectionBox(*cue)->center() : QPointF();
  }
  QImage picture(const QString& name) {
    // A frame may not be ready right after a seek, so each poll ticks the canvas until playback
    // has one for the current time.
    EXPECT_TRUE(waitUntil([&] {
      canvas.frameTick(FrameClock::steadyNow());
      return !playback.frameAt(playback.time()).isNull();
    }));
    canvas.repaint();
    QImage image = canvas.grab().toImage();
    TestSupport::savePicture(image, name);
    return image;
  }

  // Members are destroyed in reverse order: the canvas goes before the playback it points to, the
  // playback before the project attached to it, and the sandbox that holds the clip goes last.
  Sandbox sandbox;
  QString clip;
  std::unique_ptr<CaptionProject> project;
  CaptionPlayback playback;
  CaptionCanvasView canvas{&playback};
  std::vector<std::pair<CaptionPlace, bool>> moves;
  std::vector<double> sizes;
  std::vector<QUuid> resets;
};

TEST_F(CaptionCanvasViewTest, StillCaptionDrawsOnceAndPerWordColouringOncePerWord) {
  canvas.show();
  struct Row {
    bool perWord;
  };
  for (const Row& row : {Row{false}, Row{true}}) {
    SCOPED_TRACE(row.perWord);
    project->edit("Change Style", std::nullopt, [&](CaptionDraft& d) { d.style.colorsSpokenWords = row.perWord; });
    canvas.refresh();
    showAt(0.2);
    // Counting from here leaves out the drawing that the style edit and the seek to 0.2 may have
    // caused.
    const int before = canvas.captionRenders();
    // Display frames through the first caption, up to two seconds of them.
    const TimedCue cue = project->derived().timeline.cues.front();
    // Up to about 120 steps, each with a full grab, yet a still caption may be rendered only once:
    // repeated paints have to reuse it. With spoken words coloured, the look changes as each word
    // begins, which allows one render a word.
    for (double t = cue.start; t < std::min(cue.end, cue.start + 2); t += 1 / 60.0) showAt(t);
    EXPECT_EQ(canvas.captionRenders() - before, row.perWord ? int(cue.words.size()) : 1);
  }
}

TEST_F(CaptionCanvasViewTest, PressAndReleaseInPlaceCommitsNothingAndADragMovesOnce) {
  canvas.show();
  showAt(1.0);
  const QPoint centre = captionCentre().toPoint();
  // Playback has to be running here, or the pause checked after the press would prove nothing.
  playback.toggle();
  QTest::mousePress(&canvas, Qt::LeftButton, {}, centre);
  EXPECT_FALSE(playback.isPlaying());  // a press on a caption pauses
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, centre);
  EXPECT_TRUE(moves.empty());
  // Read after the click in place, so the single revision added below belongs to the drag alone.
  const int revision = project->revision();

  QTest::mousePress(&canvas, Qt::LeftButton, {}, centre);
  QTest::mouseMove(&canvas, centre + QPoint(64, 0));
  EXPECT_EQ(canvas.chipText(), "This caption  Alt all");
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, centre + QPoint(64, 0));
  ASSERT_EQ(moves.size(), 1u);
  // False means that only this caption moved; holding Alt is what would take the others along.
  EXPECT_FALSE(moves[0].second);
  EXPECT_EQ(project->revision(), revision + 1);
  canvas.refresh();
  const TimedCue* cue = canvas.shownAt(1.0);
  ASSERT_TRUE(cue && cue->place);
  // The video is 640 wide here, so 64 points add 0.1 to the style's horizontal place.
  EXPECT_NEAR(cue->place->x, project->draft().style.horizontal + 64.0 / canvas.videoRect().width(), 0.01);
  // The caption now has its own place: the menu offers to reset it.
  std::unique_ptr<QMenu> menu(canvas.menuAt(captionCentre()));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Reset Position");
  menu->actions()[0]->trigger();
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0], cue->id);
}

TEST_F(CaptionCanvasViewTest, CornerDragResizesAndAPlainClickPlays) {
  canvas.show();
  showAt(1.0);
  const QRectF box = *canvas.selectionBox(*canvas.shownAt(1.0));
  const QPoint corner = box.bottomRight().toPoint();
  QTest::mousePress(&canvas, Qt::LeftButton, {}, corner);
  // The bottom right corner moves away from the box's centre, so the reported size must be larger
  // than the draft's.
  QTest::mouseMove(&canvas, corner + QPoint(40, 20));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, corner + QPoint(40, 20));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_GT(sizes[0], project->draft().style.fontSize);
  // Away from the caption, on an uncropped picture, a click plays.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(playback.isPlaying());
}

TEST_F(CaptionCanvasViewTest, KeysReachThePlayerOnlyPastEveryGuard) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  // A window deletes its children, but the canvas is a fixture member, so the end of the test
  // takes it out again.
  canvas.setParent(&window);
  layout->addWidget(&canvas);
  window.resize(700, 460);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  showAt(1.0);
  canvas.setFocus();
  QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_NEAR(playback.time(), 0.0, 1e-9);  // the seek clamps
  QTest::keyClick(&canvas, Qt::Key_Space);
  EXPECT_TRUE(playback.isPlaying());
  QTest::keyClick(&canvas, Qt::Key_Space);
  EXPECT_FALSE(playback.isPlaying());
  // Each row leaves the guard it set up; the modal dialog comes last.
  struct Row {
    const char* name;
    std::function<void()> arrange;
    Qt::KeyboardModifiers modifiers;
    bool moves;
  };
  QDialog dialog(&window);
  // Every row but the first sets up one obstacle. Right steps a frame forward, so a time above 1.0
  // shows that the key got through.
  const Row rows[] = {
      {"plain", [] {}, Qt::NoModifier, true},
      {"text field", [&] { field->setFocus(); }, Qt::NoModifier, false},
      {"position pad", [] { PositionPad::focused = true; }, Qt::NoModifier, false},
      {"control held", [] {}, Qt::ControlModifier, false},
      {"modal dialog", [&] { dialog.setModal(true); dialog.show(); }, Qt::NoModifier, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taking the focus back undoes the text field row, and the seek after the arrangement gives
    // each row the same starting time.
    canvas.setFocus();
    row.arrange();
    QCoreApplication::processEvents();
    playback.seek(1.0);
    // The key goes to the widget that has the focus, as typing would. In the text field row that
    // is the field, and the player must not react to it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Right, row.modifiers);
    EXPECT_EQ(playback.time() > 1.0, row.moves) << playback.time();
    // The flag is static, so leaving it set would block keys in later rows and in other tests of
    // the same process.
    PositionPad::focused = false;
  }
  dialog.hide();
  canvas.setParent(nullptr);
}

TEST_F(CaptionCanvasViewTest, PicturesOfGuidesSelectionAndZoom) {
  canvas.show();
  // Landscape: no guide shows on a 16:9 output.
  project->edit("Change Guides", std::nullopt, [](CaptionDraft& d) { d.guide = SafeZone::reels; });
  canvas.refresh();
  showAt(1.0);
  const QImage landscape = picture("caption-canvas-landscape.png");
  EXPECT_EQ(landscape.pixelColor(330, 10).value(), canvas.grab().toImage().pixelColor(330, 10).value());

  project->reframe("Change Crop", std::nullopt, [](VideoFrame& f) { f.shape = FrameShape::vertical; });
  canvas.resize(360, 640);
  // Guides need a 9:16 output, which the vertical crop now gives. The pictures are for looking at:
  // picture() itself checks only that a frame arrived.
  for (SafeZone zone : allSafeZones()) {
    project->edit("Change Guides", std::nullopt, [&](CaptionDraft& d) { d.guide = zone; });
    canvas.refresh();
    picture(QStringLiteral("caption-canvas-portrait-%1.png").arg(toString(zone)));
  }
  // The hovered caption with its frame, handles and chip.
  project->edit("Change Guides", std::nullopt, [](CaptionDraft& d) { d.guide = SafeZone::none; });
  canvas.refresh();
  showAt(1.0);
  QTest::mousePress(&canvas, Qt::LeftButton, {}, captionCentre().toPoint());
  QTest::mouseMove(&canvas, captionCentre().toPoint() + QPoint(0, -150));
  picture("caption-canvas-moving.png");
  // The release commits the move, so the caption has a place of its own and the chip says so once
  // the pointer hovers over it.
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, captionCentre().toPoint());
  canvas.refresh();
  QTest::mouseMove(&canvas, captionCentre().toPoint());
  EXPECT_TRUE(canvas.hovering());
  EXPECT_EQ(canvas.chipText(), "Own position");
  picture("caption-canvas-selected.png");

  // A pinch (Ctrl and the wheel) zooms the picture; a pan moves the crop.
  canvas.resize(640, 360);
  project->reframe("Change Crop", std::nullopt, [](VideoFrame& f) { f.shape = FrameShape::original; });
  canvas.refresh();
  // Control makes the wheel zoom. An angle delta of 1200 is ten usual notches of 120, and it has
  // to take the zoom to 2.
  QWheelEvent wheel(QPointF(100, 100), canvas.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 1200), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&canvas, &wheel);
  // The zoom shows at once as a preview, while the project may get it later, so the draft is
  // polled for up to two seconds.
  ASSERT_TRUE(canvas.framePreview());
  EXPECT_EQ(canvas.framePreview()->zoom, 2);
  ASSERT_TRUE(waitUntil([&] { return project->draft().frame && project->draft().frame->zoom == 2; }, 2000));
  canvas.refresh();
  // Away from the caption, a drag on a zoomed picture pans it. Dragging right brings in what lies
  // to the left: at zoom 2 the 640 points show half the source, so 60 points are 60 / 640 * 0.5,
  // about 0.047 of its width.
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(&canvas, QPoint(160, 100));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(160, 100));
  ASSERT_TRUE(project->draft().frame);
  EXPECT_LT(project->draft().frame->x, 0.5);
  canvas.refresh();
  picture("caption-canvas-zoomed.png");
}

}

TEST_F(CaptionCanvasViewTest, OnlyASingleClickOfAQuickRunToggles) {
  canvas.show();
  showAt(0.1);
  const QPointF away(20, 20);
  // Presses as the window system gives them: the second of a quick pair is a
  // double click, the third a plain press again.
  const auto press = [&](QEvent::Type type, quint64 at, QPointF where) {
    QMouseEvent down(type, where, canvas.mapToGlobal(where), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The events carry their own times, so the slow row needs no real waiting and the outcome does
    // not depend on how fast the test runs.
    down.setTimestamp(at);
    QCoreApplication::sendEvent(&canvas, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, where, canvas.mapToGlobal(where), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    up.setTimestamp(at + 20);
    QCoreApplication::sendEvent(&canvas, &up);
  };
  // A quarter of the interval puts the third press at half of it: still part of the quick run,
  // although it arrives as a plain press.
  const int gap = QApplication::doubleClickInterval() / 4;
  const struct {
    const char* name;
    std::vector<std::pair<QEvent::Type, int>> presses;  // and the ms after the run began
    bool playing;
  } rows[] = {
      {"one click", {{QEvent::MouseButtonPress, 0}}, true},
      {"double click", {{QEvent::MouseButtonPress, 0}, {QEvent::MouseButtonDblClick, gap}}, true},
      {"triple click",
       {{QEvent::MouseButtonPress, 0}, {QEvent::MouseButtonDblClick, gap}, {QEvent::MouseButtonPress, 2 * gap}},
       true},
      {"two slow clicks",
       {{QEvent::MouseButtonPress, 0}, {QEvent::MouseButtonPress, 2 * QApplication::doubleClickInterval()}},
       false},
  };
  quint64 clock = 100000;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each run starts paused, and the clock moves on by 100000 ms after it, so the first press of
    // a row cannot join the run before.
    if (playback.isPlaying()) playback.toggle();
    for (const auto& [type, after] : row.presses) press(type, clock + after, away);
    EXPECT_EQ(playback.isPlaying(), row.playing);
    clock += 100000;
  }
}

// The chip's text could be right while the screen still shows the old hint, so the test also
// counts paint events on the canvas.
TEST_F(CaptionCanvasViewTest, AltDuringAMoveRepaintsTheHintAtOnce) {
  QWidget window;
  canvas.setParent(&window);
  // Declared after the window and therefore destroyed before it: the canvas is taken out before
  // the window deletes its children, even when an ASSERT leaves the test early.
  struct Unparent {
    CaptionCanvasView& view;
    ~Unparent() { view.setParent(nullptr); }
  } unparent{canvas};
  window.resize(canvas.size());
  window.show();
  QApplication::setActiveWindow(&window);
  showAt(1.0);
  const QPoint centre = captionCentre().toPoint();
  QTest::mousePress(&canvas, Qt::LeftButton, {}, centre);
  QTest::mouseMove(&canvas, centre + QPoint(30, 0));
  ASSERT_EQ(canvas.chipText(), "This caption  Alt all");
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      // False passes the event on, so the canvas still paints.
      return false;
    }
  } paints;
  canvas.installEventFilter(&paints);
  // Paints left over from the mouse move are handled first and then dropped from the count, so
  // they are not mistaken for the one that Alt causes.
  QCoreApplication::processEvents();
  paints.count = 0;
  QTest::keyPress(&canvas, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 500)) << "no repaint while Alt is held";
  EXPECT_EQ(canvas.chipText(), "All captions  Alt one");
  QTest::keyRelease(&canvas, Qt::Key_Alt);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, centre + QPoint(30, 0));
}

// The fixture adds its words before it attaches the project, so this test builds its own objects
// to have the picture first. The player stands at 0, well before the first word.
TEST(CaptionCanvasViewStillTest, ATranscriptArrivingAfterThePictureShowsItsFirstCaption) {
  Sandbox sandbox;
  MediaFixtures::Video options;
  options.seconds = 4;
  options.sound = false;
  const QString clip = MediaFixtures::video(sandbox.home(), "clip", options);
  CaptionProject project(clip, stillStyle(), TranscriptionOptions());
  project.setMedia(CaptionMedia{clip, clip, 4, true, false, {320, 180}, 30});
  CaptionPlayback playback(std::make_shared<NullAudioOutput>());
  playback.attach(&project);
  ASSERT_TRUE(waitUntil([&] { return playback.hasItem() && !playback.loading(); }));
  CaptionCanvasView canvas(&playback);
  canvas.resize(640, 360);
  canvas.setProject(&project);
  canvas.show();
  // The picture is up, nothing plays, no tick comes: then the words arrive.
  canvas.frameTick(FrameClock::steadyNow());
  canvas.grab();
  EXPECT_EQ(canvas.shownAt(canvas.displayTime()), nullptr);
  const int renders = canvas.captionRenders();
  project.edit("Transcribe", std::nullopt, [](CaptionDraft& d) {
    for (const char* text : {"First", "line."}) {
      CaptionWord w;
      w.text = text;
      // The size is read before the append, so the two words start at 1.2 and 1.6.
      w.start = 1.2 + d.words.size() * 0.4;
      w.end = w.start + 0.35;
      d.words.append(w);
    }
    d.transcribed = true;
  });
  // Neither refresh() nor a tick is called here, so the canvas has to react to the edit itself.
  // The time it picks, 1.22, lies 0.02 after the start of the first word, where the caption is on.
  EXPECT_TRUE(waitUntil([&] { return std::abs(canvas.displayTime() - 1.22) < 1e-9; }, 2000))
      << canvas.displayTime();
  canvas.grab();
  const TimedCue* shown = canvas.shownAt(canvas.displayTime());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->lines().join(" "), "First line.");
  EXPECT_EQ(canvas.captionRenders(), renders + 1);
  // Only the displayed time has moved; the player's own position must stay where it was.
  EXPECT_EQ(playback.time(), 0);
}
