#include "Features/Captions/Views/TranscriptPanel/TranscribeStatus.h"

#include "Components/FrameClock.h"
#include "Components/TessikButton.h"
#include "Components/TessikPanel.h"
#include "Components/TessikProgress.h"
#include "Components/TessikSwitch.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/TranscriptPanel/ModelProgress.h"
#include "Features/Captions/Views/TranscriptPanel/TranscribeOptionsForm.h"

#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Support/ModelFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/ViewTexts.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

using Kind = CaptionPhase::Kind;
using Plan = ScriptedModels::Plan;
using TestSupport::shownButton;
using TestSupport::visibleTexts;
using TestSupport::waitUntil;

namespace {

// Describes media with sound and no picture, where one path serves as both source and playable
// file.
CaptionMedia sound(double duration) {
  CaptionMedia m;
  m.source = m.playable = "/talks/voice.wav";
  m.duration = duration;
  m.hasAudio = true;
  return m;
}

// A caption store over scripted speech models and the stand-in recogniser.
class TranscribeStatusTest : public ::testing::Test {
protected:
  // Called by each test instead of SetUp(), so a test can first install models or hold the
  // recogniser.
  std::unique_ptr<CaptionStore> makeStore() {
    return std::make_unique<CaptionStore>(workspace.settings, models.store(), workspace.presets, workspace.defaults,
                                          StoreFixtures::Recogniser::transcriber(workspace.recogniser));
  }
  // Adds a one-second sound and waits for the phase the test wants to start from. On a timeout it
  // reports the phase reached and still returns the project, because fatal checks can't be used in
  // a function that returns a value.
  CaptionStore::ProjectPtr open(CaptionStore& store, Kind until) {
    store.addFiles({MediaFixtures::sound(sandbox.home() + "/media", "voice", 1.0)});
    auto p = store.projects().back();
    EXPECT_TRUE(waitUntil([&] { return p->phase().kind == until; }, 20000)) << p->phase().text().toStdString();
    return p;
  }
  QStringList shown(TranscribeStatus& card) {
    // The refresh runs on the next pass; widgets added to a shown layout show on the one after.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return visibleTexts(card.content());
  }

  Sandbox sandbox;
  StoreFixtures::Workspace workspace{sandbox};
  ScriptedModels models{sandbox};
};

}

TEST(TranscribeStatusBarTest, BarFollowsThePhase) {
  // Reading the sound fills the first 0.08 of the bar and transcribing the next 0.88: half of it
  // gives 0.08 + 0.44 = 0.52, all of it 0.96. Finishing sits just above at 0.97, so the bar never
  // steps back, and a queued file has no value.
  const struct {
    CaptionPhase phase;
    std::optional<double> value;
  } rows[] = {
      {CaptionPhase::queued(), std::nullopt},
      {CaptionPhase::extracting(0.5), 0.04},
      {CaptionPhase::transcribing(0.5), 0.52},
      {CaptionPhase::transcribing(1), 0.96},
      {CaptionPhase::finishing(), 0.97},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phase.text().toStdString());
    const auto value = TranscribeStatus::barValue(row.phase);
    // Fatal, so that the values below are compared only when both sides agree on having one.
    ASSERT_EQ(value.has_value(), row.value.has_value());
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *row.value);
    }
  }
}

TEST_F(TranscribeStatusTest, BlocksFollowEveryPhase) {
  models.install(WhisperModel::balanced);
  models.store().setPreferred(WhisperModel::balanced);
  auto store = makeStore();
  // A document outside the store's queue, put into each phase by hand.
  CaptionProject project("/talks/voice.wav", CaptionStyle{}, TranscriptionOptions{});
  project.setMedia(sound(12));
  TranscribeStatus card(project, *store);
  card.resize(360, 600);
  card.show();
  // Selects are listed in angle brackets with their current choice, text buttons in square ones,
  // and other buttons in round ones.
  const QStringList form{"Spoken in", "<Detect automatically>", "Translate", "To English", "Model", "<Balanced>"};
  // The lists are compared whole and in order, so a block that shouldn't be there fails a row as
  // much as a missing one. In the needsModel row Balanced is installed and offers deletion, while
  // the other two offer a download.
  const struct {
    CaptionPhase phase;
    bool withSound;
    QStringList texts;
  } rows[] = {
      {CaptionPhase::preparing(), true, {"Opening…"}},
      {CaptionPhase::queued(), true, QStringList{"Waiting to transcribe", "[Cancel]"} + form + QStringList{"[Use these settings]"}},
      {CaptionPhase::extracting(0.5), true, {"Reading the sound…", "[Cancel]"}},
      {CaptionPhase::transcribing(0.42), true, {"Transcribing 42%", "[Cancel]"}},
      {CaptionPhase::finishing(), true, {"Lining up words…", "[Cancel]"}},
      {CaptionPhase::needsModel(), true,
       QStringList{"Pick a speech model", "Fast", "148 MB, 99 languages", "[Download]", "Balanced", "Default",
                   "190 MB, 99 languages", "(Delete Balanced)", "Studio", "574 MB, 99 languages", "[Download]"} +
           form + QStringList{"[Use these settings]"}},
      {CaptionPhase::failed("The speech model could not be read."), true,
       QStringList{"The speech model could not be read."} + form + QStringList{"[Try again]"}},
      // A file that never opened says so in the desk header alone.
      {CaptionPhase::failed("Tessik can't read this file."), false, {}},
      {CaptionPhase::canceled(), true, QStringList{"Transcription canceled"} + form + QStringList{"[Transcribe]"}},
      {CaptionPhase::ready(), true, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phase.text().toStdString());
    // The media goes in before the phase, since a failure shows differently on the card when there
    // is no media. The same card is used for all rows, so blocks of the previous phase must also
    // disappear.
    project.setMedia(row.withSound ? std::optional(sound(12)) : std::nullopt);
    project.setPhase(row.phase);
    EXPECT_EQ(shown(card), row.texts);
  }
  project.setPhase(CaptionPhase::transcribing(0.5));
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(*card.findChild<TessikProgress*>()->value(), 0.52);
}

TEST_F(TranscribeStatusTest, FormChoicesDriveTheNoteAndTheButton) {
  models.install(WhisperModel::balanced);
  auto store = makeStore();
  std::vector<std::pair<TranscriptionOptions, WhisperModel>> starts;
  // The callback records each start, so the end of the test can check both how often and with what
  // the form started.
  TranscribeOptionsForm form(*store, TranscriptionOptions{"de", true}, "Transcribe again",
                             [&](const TranscriptionOptions& o, WhisperModel m) { starts.emplace_back(o, m); });
  form.show();
  EXPECT_EQ(form.chosen(), WhisperModel::balanced);
  EXPECT_EQ(form.startButton()->text(), "Transcribe again");
  // Models not installed carry their size.
  std::vector<QString> labels;
  form.modelSelect()->openMenu();
  for (QAction* a : form.modelSelect()->menu()->actions()) labels.push_back(a->text());
  form.modelSelect()->menu()->close();
  EXPECT_EQ(labels, (std::vector<QString>{"Fast, 148 MB", "Fast English, 148 MB", "Balanced", "Studio, 574 MB"}));

  // English turns translation off and disables it; another language leaves it off.
  form.setLanguage("en");
  EXPECT_FALSE(form.options().translate);
  EXPECT_FALSE(form.translateSwitch()->isEnabled());
  form.setLanguage("fr");
  // The form began with translation on; going through English cleared it, and French makes the
  // switch usable without turning it back on.
  EXPECT_FALSE(form.options().translate);
  EXPECT_TRUE(form.translateSwitch()->isEnabled());

  // Fast English with another language: the note shows and the button is off.
  form.choose(WhisperModel::fastEnglish);
  // The note is updated on the next event pass, not inside choose().
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.showsEnglishNote());
  EXPECT_TRUE(visibleTexts(&form).contains("Fast English only knows English."));
  EXPECT_FALSE(form.startButton()->isEnabled());
  // The text follows the model's state, not the label given to the form: Fast English isn't
  // installed, so starting includes a download.
  EXPECT_EQ(form.startButton()->text(), "Download and transcribe");
  form.setLanguage("en");
  EXPECT_FALSE(form.showsEnglishNote());
  EXPECT_TRUE(form.startButton()->isEnabled());
  QTest::mouseClick(form.startButton(), Qt::LeftButton);
  // Exactly one start, with the language and model last chosen, and none from the changes made on
  // the way.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].first, (TranscriptionOptions{"en", false}));
  EXPECT_EQ(starts[0].second, WhisperModel::fastEnglish);
}

TEST_F(TranscribeStatusTest, PreferredEnglishOnlyModelGivesWayForOtherLanguages) {
  models.install(WhisperModel::fastEnglish);
  models.store().setPreferred(WhisperModel::fastEnglish);
  auto store = makeStore();
  const TranscribeOptionsForm automatic(*store, TranscriptionOptions{}, "Go", {});
  // Automatic detection needs a model for many languages, so the form passes over the installed
  // English one and picks Balanced, although that would have to be downloaded.
  EXPECT_EQ(automatic.chosen(), WhisperModel::balanced);
  const TranscribeOptionsForm english(*store, TranscriptionOptions{"en", false}, "Go", {});
  EXPECT_EQ(english.chosen(), WhisperModel::fastEnglish);
  models.install(WhisperModel::studio);
  const TranscribeOptionsForm later(*store, TranscriptionOptions{}, "Go", {});
  // Once a model for many languages is installed, it comes before the default that isn't.
  EXPECT_EQ(later.chosen(), WhisperModel::studio);
}

TEST_F(TranscribeStatusTest, DownloadThenCancelReturnsToTheCanceledCard) {
  auto store = makeStore();
  // No model is installed, so the new file stops at needsModel.
  auto project = open(*store, Kind::needsModel);
  TranscribeStatus card(*project, *store);
  card.resize(360, 700);
  card.show();
  auto* form = card.findChild<TranscribeOptionsForm*>();
  ASSERT_TRUE(form);
  form->choose(WhisperModel::studio);
  // Planned before the click that starts the download. Holding at 0.5 gives a steady state to look
  // at: half of 574 MB is the 287 MB in the text below.
  models.plan(WhisperModel::studio, Plan::holdDownload, 0.5);
  QTest::mouseClick(form->startButton(), Qt::LeftButton);
  // The download reports 0 first, then the half it holds at.
  const QStringList waiting{"Downloading Studio", "287 MB of 574 MB", "(Cancel download)"};
  ASSERT_TRUE(waitUntil([&] { return shown(card) == waiting; })) << shown(card).join(", ").toStdString();

  QTest::mouseClick(shownButton(card.content(), "Cancel download"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return project->phase().kind == Kind::canceled; }));
  // Canceling leaves no half-finished model behind; it counts as missing again.
  EXPECT_EQ(models.store().state(WhisperModel::studio).kind, WhisperModels::State::Kind::missing);
  EXPECT_EQ(shown(card).mid(0, 1), QStringList{"Transcription canceled"});
  // Studio is still the chosen model, so the form offers to download it again.
  EXPECT_TRUE(shown(card).contains("[Download and transcribe]"));
}

TEST_F(TranscribeStatusTest, CancelWhileTranscribingStopsTheRun) {
  models.install(WhisperModel::balanced);
  // Keeps the recogniser from finishing, so the run is certain to be in progress when Cancel is
  // clicked.
  workspace.recogniser->hold();
  auto store = makeStore();
  auto project = open(*store, Kind::transcribing);
  TranscribeStatus card(*project, *store);
  card.show();
  ASSERT_TRUE(waitUntil([&] { return shown(card).value(0).startsWith("Transcribing"); }));
  QTest::mouseClick(shownButton<TessikButton>(card.content(), "Cancel"), Qt::LeftButton);
  // Checked without waiting: the phase changes within the click, even though the recogniser is
  // still held.
  EXPECT_EQ(project->phase().kind, Kind::canceled);
  EXPECT_EQ(shown(card).mid(0, 1), QStringList{"Transcription canceled"});
  // Lets the held run go before the store is destroyed at the end of the test.
  workspace.recogniser->release();
}

TEST_F(TranscribeStatusTest, WritesPicturesOfEachState) {
  // A fixed moment makes anything animated look the same in each saved picture.
  FrameClock::freezeForTesting(0.3);
  models.install(WhisperModel::balanced);
  models.bringTo(WhisperModel::studio, Plan::holdDownload, 0.3);
  auto store = makeStore();
  TestSupport::Gallery g(1540);
  const std::pair<CaptionPhase, const char*> phases[] = {
      {CaptionPhase::preparing(), "preparing"},
      {CaptionPhase::queued(), "queued"},
      {CaptionPhase::transcribing(0.42), "transcribing"},
      {CaptionPhase::needsModel(), "needs a model"},
      {CaptionPhase::failed("The speech model could not be read."), "failed"},
      {CaptionPhase::canceled(), "canceled"},
  };
  // Held through pointers, so a project keeps its address while the vector grows; the cards are
  // given references to them.
  std::vector<std::unique_ptr<CaptionProject>> projects;
  int n = 0;
  for (const auto& [phase, name] : phases) {
    // Starts the second row before the fourth card, three to a row.
    if (n++ == 3) g.newRow();
    projects.push_back(std::make_unique<CaptionProject>("/talks/voice.wav", CaptionStyle{}, TranscriptionOptions{}));
    projects.back()->setMedia(sound(12));
    projects.back()->setPhase(phase);
    auto* frame = new TessikPanel;
    auto* card = new TranscribeStatus(*projects.back(), *store, frame);
    card->setGeometry(0, 0, 360, 520);
    g.caption(name);
    g.placeSized(frame, QSize(360, 520));
  }
  // The condition is never true, so this simply runs the event loop for 250 ms to let the cards
  // refresh; the result is ignored on purpose.
  waitUntil([] { return false; }, 250);
  EXPECT_FALSE(g.save("transcription-states.png").isEmpty());
  // The frozen clock is global and would otherwise stand still for the tests that follow.
  FrameClock::freezeForTesting(std::nullopt);
}
