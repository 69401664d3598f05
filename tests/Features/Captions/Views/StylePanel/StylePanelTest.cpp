/*
 * Drives a whole style panel against a real caption store with two transcribed clips, using
 * clicks, drags and keys, and checks what reaches the document, the presets and the undo stack. An
 * input edits the first project's draft, the edit lands on the undo stack under a name, and the
 * panel refreshes itself on a later event pass. Tests therefore call settle() between an input and
 * a check of the widgets. The last test renders the panel beside a sample caption, with its
 * sections closed and then open.
 */
#include "Features/Captions/Views/StylePanel/StylePanel.h"

#include "Components/SegmentedSwitch.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikButton.h"
#include "Components/TessikSelect.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Fonts/FontCatalog.h"
#include "Features/Captions/Views/CaptionControls/ColorWell.h"
#include "Features/Captions/Views/CaptionControls/ControlSection.h"
#include "Features/Captions/Views/CaptionControls/InlineField.h"
#include "Features/Captions/Views/CaptionControls/StepperPill.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Features/Captions/Views/FontBrowser/FontPicker.h"
#include "Features/Captions/Views/StylePanel/PositionPad.h"
#include "Features/Captions/Views/StylePanel/PresetTile.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Core/Motion.h"
#include "Core/Theme.h"
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QColorDialog>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace {

// Finds a control as a user would name it: by accessible name or, for buttons, by visible text.
// The first match wins, and the result is null when nothing matches, so callers check it before
// use.
template <class W>
W* labelled(QWidget* root, const QString& label) {
  for (W* w : root->findChildren<W*>()) {
    if (w->accessibleName() == label) return w;
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->text() == label) return w;
  }
  return nullptr;
}

// Two transcribed clips in a store; the panel styles the first.
class StylePanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Rows that come with a choice appear whole at once, ready for a click.
    Motion::setReducesMotion(true);
    // The model has to be in place before files are added, since the wait below ends only when
    // both clips are transcribed.
    workspace.install(WhisperModel::balanced);
    store = workspace.storeWithExporter();
    const QString media = sandbox.file("media");
    store->addFiles({MediaFixtures::video(media, "talk", {.seconds = 3.0}), MediaFixtures::video(media, "walk")});
    // A fatal failure here makes the test framework skip the test body, so tests can rely on
    // project and panel being set.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->ready().size() == 2; }, 30000));
    project = store->projects()[0];
    store->select(project->id());
    // Attached before the panel exists, so that every edit the panel makes can be undone through
    // this stack.
    project->setUndoStack(&undo);
    panel = std::make_unique<StylePanel>(*store, project);
    panel->resize(340, 1400);
    panel->show();
  }

  void TearDown() override { Motion::setReducesMotion(false); }

  // Lets the panel's once-per-pass refresh run.
  void settle() { QCoreApplication::processEvents(); }
  const CaptionStyle& style() const { return project->draft().style; }
  // Looks the tile up again on each call instead of keeping a pointer, and returns null for an id
  // the panel doesn't show.
  PresetTile* tile(const QString& id) const {
    for (PresetTile* t : panel->presetTiles())
      if (t->preset().id == id) return t;
    return nullptr;
  }
  // Presses at the first x, moves through the others and releases at the last, in the slider's own
  // coordinates. The list must not be empty; a single x is a plain press and release without a
  // move.
  void dragSlider(const QString& label, std::initializer_list<int> xs) {
    auto* slider = labelled<TessikSlider>(panel.get(), label);
    // Leaves this helper alone when it fails; the calling test goes on.
    ASSERT_NE(slider, nullptr) << label.toStdString();
    auto it = xs.begin();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(*it, 11));
    for (++it; it != xs.end(); ++it) {
      QTest::mouseMove(slider, QPoint(*it, 11));
      // A refresh between moves shows that the panel updating itself mid-drag doesn't break the
      // drag.
      settle();
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(*(xs.end() - 1), 11));
    settle();
  }

  // The order of these fields matters. The workspace is built from the sandbox, and destruction
  // runs backwards, so the panel goes first, before the undo stack, the project and the store it
  // works on.
  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
  CaptionStore::ProjectPtr project;
  QUndoStack undo;
  std::unique_ptr<StylePanel> panel;
};

TEST_F(StylePanelTest, EditedBadgeFollowsAChangeAndItsUndo) {
  const CaptionPreset& standard = CaptionPreset::standard();
  ASSERT_EQ(style(), standard.style);
  EXPECT_TRUE(tile(standard.id)->selected());
  EXPECT_FALSE(tile(standard.id)->edited());
  EXPECT_FALSE(panel->saveAsPresetButton()->isEnabled());
  QTest::mouseClick(tile(standard.id), Qt::LeftButton);
  settle();
  // Empties the stack so that the count below covers the drag and nothing from the click before
  // it.
  undo.clear();

  dragSlider("Size", {20, 60, 120});
  EXPECT_NE(style().fontSize, standard.style.fontSize);
  EXPECT_TRUE(tile(standard.id)->selected());
  EXPECT_TRUE(tile(standard.id)->edited());
  EXPECT_TRUE(panel->saveAsPresetButton()->isEnabled());
  // The whole drag is one step.
  ASSERT_EQ(undo.count(), 1);
  EXPECT_EQ(undo.undoText(), "Change Size");
  // One undo brings back the style from before the first move, and the badge goes with it, because
  // it depends on the style and not on whether an edit once happened.
  undo.undo();
  settle();
  EXPECT_EQ(style(), standard.style);
  EXPECT_FALSE(tile(standard.id)->edited());
}

TEST_F(StylePanelTest, ChoosingAPresetIsOneNamedStep) {
  const CaptionPreset& clean = CaptionPreset::builtIn()[0];
  QTest::mouseClick(tile(clean.id), Qt::LeftButton);
  settle();
  EXPECT_EQ(style(), clean.style);
  // The draft stores the preset's id beside its style, so the panel still knows the base after
  // later edits.
  EXPECT_EQ(project->draft().preset, clean.id);
  EXPECT_EQ(undo.undoText(), "Choose " + clean.name);
  EXPECT_TRUE(tile(clean.id)->selected());
  EXPECT_FALSE(tile(CaptionPreset::standard().id)->selected());
}

TEST_F(StylePanelTest, SavingAndRenamingPresetsNamesThemUniquely) {
  // Takes the default name beforehand, so the panel has to suggest "My style 2".
  store->presets().add(CaptionStyle(), "My style");
  settle();
  // The save button stays disabled while the style equals its preset, so a change must come first.
  dragSlider("Size", {40});
  QTest::mouseClick(panel->saveAsPresetButton(), Qt::LeftButton);
  EXPECT_TRUE(panel->naming());
  EXPECT_EQ(panel->nameField()->text(), "My style 2");
  QTest::mouseClick(panel->nameCommitButton(), Qt::LeftButton);
  settle();
  ASSERT_EQ(store->presets().custom().size(), 2);
  // A copy, because the list grows and its entries are renamed further down.
  const CaptionPreset saved = store->presets().custom().back();
  EXPECT_EQ(saved.name, "My style 2");
  EXPECT_EQ(saved.style, style());
  EXPECT_FALSE(panel->naming());
  // Saving makes the new preset the base of the document, so its tile is selected and carries no
  // badge.
  EXPECT_TRUE(tile(saved.id)->selected());
  EXPECT_FALSE(tile(saved.id)->edited());

  // Return with an empty name still saves, under the next free name.
  dragSlider("Size", {100});
  QTest::mouseClick(panel->saveAsPresetButton(), Qt::LeftButton);
  panel->nameField()->selectAll();
  QTest::keyClick(panel->nameField(), Qt::Key_Delete);
  // The button refuses an empty name, while Return below takes the other route and falls back to a
  // free name.
  EXPECT_FALSE(panel->nameCommitButton()->isEnabled());
  QTest::keyClick(panel->nameField(), Qt::Key_Return);
  settle();
  ASSERT_EQ(store->presets().custom().size(), 3);
  EXPECT_EQ(store->presets().custom().back().name, "My style 3");

  // Rename from the tile's menu, then Escape cancels the next rename.
  QMenu* menu = panel->openPresetMenu(tile(saved.id));
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "Rename…");
  EXPECT_EQ(actions[1]->text(), "Update to Current Style");
  EXPECT_TRUE(actions[1]->isEnabled());  // the document now has the third preset's style
  EXPECT_EQ(actions[3]->text(), "Delete");
  actions[0]->trigger();
  EXPECT_TRUE(panel->renaming());
  EXPECT_EQ(panel->nameCommitButton()->text(), "Rename");
  panel->nameField()->selectAll();
  // The spaces at both ends are trimmed before the name is stored.
  QTest::keyClicks(panel->nameField(), "  Big words ");
  QTest::keyClick(panel->nameField(), Qt::Key_Return);
  settle();
  // Renaming keeps the preset's place: the list is now "My style", "Big words", "My style 3".
  EXPECT_EQ(store->presets().custom()[1].name, "Big words");
  panel->startRename(store->presets().custom()[1]);
  QTest::keyClick(panel->nameField(), Qt::Key_Escape);
  EXPECT_FALSE(panel->renaming());
  EXPECT_TRUE(panel->saveAsPresetButton()->isVisible());
  // Ten built-in tiles plus the three custom ones.
  EXPECT_EQ(panel->presetTiles().size(), 13);
}

TEST_F(StylePanelTest, OddPresetNamesAreKeptOrMadeUnique) {
  struct Case {
    const char* name;
    QString typed;
    QString stored;
  };
  // The rows build on each other, since the saved presets stay in the store. The first one gets
  // the plain "My style" because no custom preset exists yet, and "Clean" becomes "Clean 2"
  // because built-in names count as taken. A long name is kept whole.
  const std::vector<Case> cases = {
      {"only spaces", "     ", "My style"},
      {"a built-in name", "Clean", "Clean 2"},
      {"500 characters", QString(500, u'x'), QString(500, u'x')},
  };
  double size = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sizes 30, 31 and 32 give each round a style of its own, so the panel sees an edit and there
    // is something to save.
    project->edit("Setup", std::nullopt, [&](CaptionDraft& d) { d.style.fontSize = size++; });
    settle();
    QTest::mouseClick(panel->saveAsPresetButton(), Qt::LeftButton);
    panel->nameField()->selectAll();
    QTest::keyClicks(panel->nameField(), c.typed);
    QTest::keyClick(panel->nameField(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(store->presets().custom().isEmpty());
    EXPECT_EQ(store->presets().custom().back().name, c.stored);
    EXPECT_EQ(store->presets().custom().back().style, style());
  }
  EXPECT_EQ(panel->presetTiles().size(), 13);
}

TEST_F(StylePanelTest, UnwritablePresetsFileIsReportedAndNothingIsLost) {
  EXPECT_FALSE(panel->presetsError()->isVisibleTo(panel.get()));
  // A folder where the file should be: every write fails.
  QDir().mkpath(store->presets().file());
  // The preset stays in memory although its write fails, which is why its tile and name are still
  // there below.
  store->presets().add(style(), "Kept");
  settle();
  ASSERT_FALSE(store->presets().saveError().isEmpty());
  EXPECT_TRUE(panel->presetsError()->isVisibleTo(panel.get()));
  EXPECT_EQ(store->presets().custom().back().name, "Kept");
  dragSlider("Size", {60});
  // Ten built-in tiles and "Kept". The panel goes on editing and recording undo steps while the
  // error shows.
  EXPECT_EQ(panel->presetTiles().size(), 11);
  EXPECT_EQ(undo.undoText(), "Change Size");
}

TEST_F(StylePanelTest, ColourWellOpensWithoutAnEditAndPicksOpaqueColours) {
  // A half-transparent start makes the dialog's opaque colour differ from the stored one, so an
  // edit caused by merely opening it would show up on the undo stack.
  project->edit("Setup", std::nullopt, [](CaptionDraft& d) { d.style.textColor = {1, 1, 1, 0.5}; });
  settle();
  undo.clear();
  auto* well = labelled<ColorWell>(panel.get(), "Text color");
  ASSERT_NE(well, nullptr);
  QTest::mouseClick(well, Qt::LeftButton);
  ASSERT_NE(well->dialog(), nullptr);
  // Gives late signals from the dialog time to arrive before checking that none became an edit.
  QTest::qWait(20);
  EXPECT_EQ(undo.count(), 0);
  // The dialog has no opacity control: it shows the colour opaque.
  EXPECT_EQ(well->dialog()->currentColor().alpha(), 255);
  well->dialog()->setCurrentColor(QColor::fromRgbF(1, 0, 0));
  QTest::qWait(20);
  well->dialog()->accept();
  settle();
  EXPECT_EQ(undo.undoText(), "Change Text Color");
  EXPECT_EQ(style().textColor.red, 1);
  EXPECT_EQ(style().textColor.green, 0);
  // The old opacity of 0.5 isn't carried over to the picked colour.
  EXPECT_EQ(style().textColor.alpha, 1);
}

TEST_F(StylePanelTest, EachSectionsResetRestoresThePresetsValues) {
  struct Case {
    const char* section;
    std::function<void(CaptionStyle&)> change;
    const char* undoName;
  };
  // Each row changes fields belonging to one section and names the undo step its reset should
  // leave.
  const std::vector<Case> cases = {
      {"Text", [](CaptionStyle& s) { s.letterSpacing = 0.1, s.lineSpacing = 1.5; }, "Reset Text"},
      {"Colors", [](CaptionStyle& s) { s.colorsSpokenWords = true, s.upcomingOpacity = 0.3, s.spokenColor = RGBA::white(); },
       "Reset Word Colors"},
      {"Effects", [](CaptionStyle& s) { s.shadowColor = {1, 0, 0, 0.5}, s.shadowBlur = 2, s.pillPadding = 0.4; },
       "Reset Effects"},
      {"Animation", [](CaptionStyle& s) { s.setEntrance(CaptionEntrance::slideUp), s.entranceDuration = 0.5, s.wordAmount = 0.3; },
       "Reset Motion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    project->edit("Setup", std::nullopt, [&](CaptionDraft& d) {
      // Starts every row from the standard style, so nothing from the row before can make a
      // section look edited.
      d.style = CaptionPreset::standard().style;
      c.change(d.style);
    });
    // Taken before the reset. The branches below put back the section's fields by hand, and
    // comparing whole styles then catches a reset that touches a field outside its section.
    CaptionStyle expected = style();
    settle();
    ControlSection* section = panel->section(c.section);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->edited());
    section->setExpanded(true);
    ASSERT_TRUE(section->resetShown());
    // The setup edits may leave steps of their own, so the check is on the difference and not on a
    // fixed count.
    const int steps = undo.count();
    QTest::mouseClick(section->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(undo.count(), steps + 1);
    EXPECT_EQ(undo.undoText(), c.undoName);
    EXPECT_FALSE(section->edited());
    // Only the section's own fields went back.
    const CaptionStyle& standard = CaptionPreset::standard().style;
    if (std::string(c.section) == "Text") expected.letterSpacing = 0, expected.lineSpacing = 1;
    if (std::string(c.section) == "Colors")
      expected.colorsSpokenWords = false, expected.upcomingOpacity = 1, expected.spokenColor = CaptionStyle().spokenColor;
    if (std::string(c.section) == "Effects")
      expected.shadowColor = RGBA::black(), expected.shadowBlur = 1, expected.shadowDistance = 1, expected.pillPadding = 1;
    // The expected motion values come from the style's own resetMotion(), so this row checks that
    // the panel's reset agrees with it.
    if (std::string(c.section) == "Animation") expected.resetMotion();
    EXPECT_EQ(style(), expected);
    EXPECT_EQ(style().fontSize, standard.fontSize);
  }
}

TEST_F(StylePanelTest, WordsPerLineSetsTheLineLengthWithIt) {
  auto* pill = labelled<StepperPill>(panel.get(), "Words per line");
  ASSERT_NE(pill, nullptr);
  project->edit("Setup", std::nullopt, [](CaptionDraft& d) { d.style.maxWordsPerLine = 3, d.style.maxCharactersPerLine = 20; });
  settle();
  // From 3 words to 4, the line length becomes 4 x 7 = 28 characters and replaces the 20 set by
  // hand.
  QTest::mouseClick(pill->plusButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(style().maxWordsPerLine, 4);
  EXPECT_EQ(style().maxCharactersPerLine, 28);
  // Changes the words alone and leaves the length at 28, so the 14 below can come only from the
  // next click recomputing it for two words.
  project->edit("Setup", std::nullopt, [](CaptionDraft& d) { d.style.maxWordsPerLine = 1; });
  settle();
  // One word is the lower end of the range, so the pill offers no way down.
  EXPECT_FALSE(pill->minusButton()->isEnabled());
  QTest::mouseClick(pill->plusButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(style().maxCharactersPerLine, 14);
  EXPECT_EQ(undo.undoText(), "Change Words per Line");
}

TEST_F(StylePanelTest, WeightOffersTheFamilysFacesOnly) {
  auto* weight = labelled<TessikSelect>(panel.get(), "Weight");
  ASSERT_NE(weight, nullptr);
  QStringList offered;
  weight->openMenu();
  for (QAction* action : weight->menu()->actions()) offered << action->text();
  weight->menu()->close();
  QStringList faces;
  // The expected list is read from the font catalog in its own order, so the menu has to match it
  // in order as well as content.
  for (const FontCatalog::Member& m : FontCatalog::members("Montserrat")) faces << m.style;
  ASSERT_FALSE(faces.isEmpty());
  EXPECT_EQ(offered, faces);
  EXPECT_EQ(weight->currentLabel(), "Black");

  // A pick in the font picker is one "Change Font" step; the weights follow the new family.
  auto* picker = panel->findChild<FontPicker*>();
  ASSERT_NE(picker, nullptr);
  // Sends the picker's signal directly, which tests the panel's side without opening the picker's
  // list.
  emit picker->picked("Anton-Regular");
  settle();
  EXPECT_EQ(style().fontName, "Anton-Regular");
  EXPECT_EQ(undo.undoText(), "Change Font");
  EXPECT_EQ(picker->fontName(), "Anton-Regular");
  // The "Black" of the old family isn't kept; the select shows the face that the new font name
  // stands for.
  EXPECT_EQ(weight->currentLabel(), "Regular");
}

TEST_F(StylePanelTest, LastStyleIsWrittenOnceAfterADrag) {
  QSignalSpy writes(&store->presets(), &CaptionPresets::saved);
  dragSlider("Size", {10, 30, 50, 70, 90, 110, 130, 150});
  // The eight positions of the drag each change the style, yet no write has happened so far,
  // because saving waits for a pause.
  EXPECT_EQ(writes.count(), 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return writes.count() > 0; }, 3000));
  // Waits one more full delay, so that a second, late write would be counted too.
  QTest::qWait(CaptionPresets::lastStyleDelayMs + 100);
  EXPECT_EQ(writes.count(), 1);
  // A newly made object has nothing in memory, so a matching style must have come from what was
  // saved.
  EXPECT_EQ(CaptionPresets().lastStyle(), style());
}

TEST_F(StylePanelTest, BatchCopiesTheStyleToEveryOpenFile) {
  ControlSection* batch = panel->section("Batch");
  ASSERT_TRUE(batch->isVisibleTo(panel.get()));
  EXPECT_EQ(panel->batchButton()->text(), "Use this style for all 2 files");
  // Changes the first project's style first; otherwise both could already be equal and the copy
  // would prove nothing.
  dragSlider("Size", {150});
  QTest::mouseClick(panel->batchButton(), Qt::LeftButton);
  EXPECT_EQ(store->projects()[1]->draft().style, style());
}

TEST_F(StylePanelTest, PlacedCaptionsRowCountsAndResets) {
  EXPECT_FALSE(panel->placedRow()->isVisibleTo(panel.get()));
  const QList<TimedCue> cues = project->derived().timeline.cues;
  ASSERT_FALSE(cues.isEmpty());
  // Gives one caption a place of its own, which takes it out of the common position and brings the
  // row into view.
  project->move(cues[0], {0.3, 0.3}, false);
  settle();
  ASSERT_TRUE(panel->placedRow()->isVisibleTo(panel.get()));
  EXPECT_EQ(panel->placedText()->text(), "1 caption doesn't follow this position");
  // Searches inside the row, so that a button with the same label elsewhere in the panel can't be
  // clicked by mistake.
  QTest::mouseClick(labelled<TessikButton>(panel->placedRow(), "Reset"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(panel->placedRow()->isVisibleTo(panel.get()));
  EXPECT_EQ(undo.undoText(), "Reset Positions");
}

TEST_F(StylePanelTest, PadMovesTheCommonPositionAsOneStep) {
  auto* pad = panel->findChild<PositionPad*>();
  ASSERT_NE(pad, nullptr);
  EXPECT_NEAR(pad->aspect(), 16.0 / 9, 1e-9);  // the 320 x 180 clip
  pad->setFocus(Qt::TabFocusReason);
  // Focus can arrive later than the call that asks for it, so the keys wait until the pad has it.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return pad->hasFocus(); }, 2000));
  QTest::keyClick(pad, Qt::Key_Up);
  settle();
  QTest::keyClick(pad, Qt::Key_Left, Qt::ShiftModifier);
  settle();
  // The plain Up key takes 0.02 off the vertical position, and the shifted Left key brings the
  // horizontal one to 0.4. Both presses join into one undo step although the panel refreshed
  // between them.
  EXPECT_DOUBLE_EQ(style().position, CaptionPreset::standard().style.position - 0.02);
  EXPECT_DOUBLE_EQ(style().horizontal, 0.4);
  EXPECT_EQ(undo.count(), 1);
  EXPECT_EQ(undo.undoText(), "Move Captions");
}

TEST_F(StylePanelTest, AnimationTilesAndChoosers) {
  ControlSection* animation = panel->section("Animation");
  project->edit("Setup", std::nullopt, [](CaptionDraft& d) { d.style = CaptionStyle(); });
  settle();
  // A plain style has no entrance, exit or moving words, so there is no motion to adjust yet.
  EXPECT_FALSE(animation->available());
  AnimationTile* slide = nullptr;
  for (AnimationTile* t : panel->findChildren<AnimationTile*>())
    if (t->preset().id == "slide") slide = t;
  ASSERT_NE(slide, nullptr);
  QTest::mouseClick(slide, Qt::LeftButton);
  settle();
  EXPECT_EQ(undo.undoText(), "Choose Slide up Animation");
  EXPECT_EQ(style().entrance, CaptionEntrance::slideUp);
  // The slide preset brings its own exit, a fade of 0.15 s, along with the entrance.
  EXPECT_EQ(style().exit, CaptionExit::fade);
  EXPECT_EQ(style().exitDuration, 0.15);
  EXPECT_TRUE(slide->selected());
  EXPECT_TRUE(animation->available());
  // Values that come with the preset don't count as edits, so there is nothing to reset.
  EXPECT_FALSE(animation->edited());
  animation->setExpanded(true);
  auto* distance = labelled<TessikSlider>(panel.get(), "Distance");
  ASSERT_NE(distance, nullptr);
  EXPECT_TRUE(distance->isVisibleTo(panel.get()));
  EXPECT_EQ(distance->readout(), "40%");
}

// The document's first caption as the preview would show it over a plain frame.
class CaptionStandIn : public QWidget {
public:
  // 480 x 270 has the 16:9 shape of the clip, so the scaling in paintEvent() doesn't distort the
  // text.
  explicit CaptionStandIn(const CaptionStore::ProjectPtr& project) : project_(project) { setFixedSize(480, 270); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x30, 0x3a, 0x44));
    const QList<TimedCue>& cues = project_->derived().timeline.cues;
    if (cues.isEmpty()) return;
    // Built anew on each paint, so the picture follows the draft's current style.
    CaptionRenderer renderer(project_->draft().style, false);
    const QSizeF frame = project_->outputSize();
    // The renderer works in output-frame coordinates; the painter maps those onto the widget, so
    // sizes keep their proportion to the video.
    painter.scale(width() / frame.width(), height() / frame.height());
    // Drawn 0.3 s into the cue, not at its first instant, when an entrance would only be starting.
    renderer.draw(cues[0], cues[0].start + 0.3, painter, frame);
  }

private:
  CaptionStore::ProjectPtr project_;
};

TEST_F(StylePanelTest, WritesThePanelWithItsSectionsClosedAndOpen) {
  panel->resize(340, 2400);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open);
    // Sets the whole style in both rounds, so the open round adds its effects to the same base as
    // the closed one.
    project->edit("Setup", std::nullopt, [&](CaptionDraft& d) {
      d.style = CaptionPreset::builtIn()[2].style;
      d.preset = CaptionPreset::builtIn()[2].id;
      d.style.fontSize = 80;
      if (open) {
        d.style.setEntrance(CaptionEntrance::pop);
        d.style.colorsSpokenWords = true;
        d.style.shadow = true;
        d.style.letterSpacing = 0.02;
      }
    });
    for (const char* title : {"Text", "Layout", "Colors", "Effects", "Animation"}) panel->section(title)->setExpanded(open);
    settle();
    // Without this wait, the saved picture could show tiles whose previews aren't drawn yet.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      const QList<PresetTile*> tiles = panel->presetTiles();
      return std::all_of(tiles.begin(), tiles.end(), [](PresetTile* t) { return t->pictureReady(); });
    }));
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* canvas = new CaptionStandIn(project);
    row->addWidget(canvas, 0, Qt::AlignTop);
    // The panel becomes a child of host for the picture, though the fixture's unique_ptr still
    // owns it.
    panel->setParent(&host);
    // Tall enough that nothing scrolls.
    const int height = panel->findChild<QScrollArea*>()->widget()->sizeHint().height();
    panel->setFixedSize(340, height);
    row->addWidget(panel.get(), 0, Qt::AlignTop);
    // Width is 16 + 480 + 16 + 340 + 16 = 868, and the extra 32 in height are the top and bottom
    // margins.
    host.resize(16 + 480 + 16 + 340 + 16, height + 32);
    host.show();
    QTest::qWait(400);  // switches and rings settle
    EXPECT_FALSE(TestSupport::writePicture(&host, open ? "style-panel-advanced-open.png" : "style-panel-advanced-closed.png",
                                           Theme::panel)
                     .isEmpty());
    // Must run before host goes out of scope, because a widget deletes its children and the
    // unique_ptr would then delete the panel a second time. The checks since the reparenting are
    // non-fatal, so this line is reached even when one fails.
    panel->setParent(nullptr);
  }
}

}
