/*
 * Tests when the caption store looks for pauses, which results it keeps, and how a style is
 * applied to all documents. The store works on real sound files of tone bursts, and the helper
 * programs it calls are logged, so a detection can be counted by the filter name and settings in
 * its command. A change of settings marks the document as detecting and runs the search later,
 * after which the draft holds the pauses together with the settings they were found for. That pair
 * decides whether the pauses are stale.
 */
#include "Features/Captions/Store/CaptionStore.h"

#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <QUndoStack>

#include <memory>

#include <gmock/gmock.h>

namespace {

using Kind = CaptionPhase::Kind;
using StoreFixtures::Workspace;

class CaptionStorePausesTest : public ::testing::Test {
protected:
  void SetUp() override {
    workspace.install(WhisperModel::balanced);
    store = workspace.store();
  }

  // A transcribed document of tone bursts whose pauses were found with its settings.
  CaptionStore::ProjectPtr speech(const QString& name) {
    // Tones from 0.2 to 1.0 and from 2.0 to 2.8 in a 3 s file leave a clear silence of one second
    // between them.
    store->addFiles({MediaFixtures::bursts(sandbox.home(), name, 3.0, {{0.2, 1.0}, {2.0, 2.8}})});
    auto p = store->projects().back();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return p->phase().kind == Kind::ready; }));
    EXPECT_TRUE(idle(p));
    return p;
  }
  // The short pause first lets work that is only about to begin raise the flag; without it, a
  // document could look idle too early.
  static bool idle(const CaptionStore::ProjectPtr& p) {
    TestSupport::waitUntil([] { return false; }, 50);
    return TestSupport::waitUntil([&] { return !p->detectingPauses(); });
  }
  // Counts the logged commands that contain the name of FFmpeg's silence filter.
  int detections() const { return helpers.count(QStringLiteral("silencedetect")); }

  Sandbox sandbox;
  StoreFixtures::LoggedHelpers helpers;
  Workspace workspace{sandbox};
  std::unique_ptr<CaptionStore> store;
};

// The document's clock stands still while the detection runs, so where its
// result lands against the 1.2 s undo window does not depend on the machine.
TEST_F(CaptionStorePausesTest, ABurstOfSliderChangesRunsOneDetectionAfterTheLast) {
  const struct {
    const char* name;
    double storedAfter;  // seconds on the document's clock from the last change to the stored result
    int steps;
  } rows[] = {{"within the window", 0.5, 1}, {"after the window", 2.0, 2}};
  // The burst itself takes 0.4 s on the document's clock; the rows differ only in how late the
  // result is stored after it.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto p = speech(QString::fromLatin1(row.name).replace(u' ', u'-'));
    // Ahead of the document's own clock, so the first change is a step of its own.
    const auto now = std::make_shared<double>(p->clock() + 60);
    // The function shares ownership of the time because the document keeps it beyond this pass.
    p->clock = [now] { return *now; };
    QUndoStack undo;
    p->setUndoStack(&undo);
    const int before = detections();
    const int beforeAt45 = helpers.count(QStringLiteral("noise=-45.0dB"));
    for (int i = 1; i <= 10; ++i) {
      // Ten changes move the threshold from -36 to -45, so a detection at -45 proves that the last
      // value was used.
      store->updateSilence(*p, [i](SilenceSettings& s) { s.threshold = -35 - i; });
      TestSupport::waitUntil([] { return false; }, 40);
      *now += 0.04;
    }
    *now += row.storedAfter;
    // The flag is already up while the store waits for the slider to settle, before a helper has
    // been started.
    EXPECT_TRUE(p->detectingPauses());
    EXPECT_EQ(detections(), before) << "a detection started before the slider settled";
    ASSERT_TRUE(idle(p));
    EXPECT_EQ(detections(), before + 1);
    EXPECT_EQ(helpers.count(QStringLiteral("noise=-45.0dB")), beforeAt45 + 1);
    EXPECT_EQ(p->draft().silencesFor, p->draft().silence);
    // Stored within 1.2 s of the last change: one step with the slider's; later: a step of its own.
    ASSERT_EQ(undo.count(), row.steps);
    for (int i = 0; i < row.steps; ++i) EXPECT_EQ(undo.text(i), QStringLiteral("Change Pause Settings"));
    // Undoing the later step takes back only the stored result: the threshold stays at -45, and
    // the settings on record for the pauses no longer match it.
    if (row.steps == 2) {
      undo.undo();
      EXPECT_EQ(p->draft().silence.threshold, -45);
      EXPECT_NE(p->draft().silencesFor, p->draft().silence);
    }
    undo.undo();
    EXPECT_EQ(p->draft().silence.threshold, -35);
    // The stack is a local of this pass, so the document must let go of it before it is destroyed.
    p->setUndoStack(nullptr);
  }
}

// Padding is not part of the search itself, so the pauses found before can be kept as they are.
TEST_F(CaptionStorePausesTest, PaddingAloneKeepsThePausesAndDetectsNothing) {
  const auto p = speech("talk");
  const int before = detections();
  const auto pauses = p->draft().silences;
  store->updateSilence(*p, [](SilenceSettings& s) { s.padding = 0.4; });
  EXPECT_FALSE(p->detectingPauses());
  // Detections start with a delay, so the flag alone is not enough; the pause gives one time to
  // appear in the log.
  TestSupport::waitUntil([] { return false; }, 600);
  EXPECT_EQ(detections(), before);
  EXPECT_EQ(p->draft().silences, pauses);
  EXPECT_EQ(p->draft().silence.padding, 0.4);
}

TEST_F(CaptionStorePausesTest, SwitchingCuttingOnDetectsOnlyWhenThePausesAreStale) {
  const struct {
    const char* name;
    std::function<void(CaptionDraft&)> before;
    bool detects;
  } rows[] = {
      {"pauses found with the current settings", [](CaptionDraft&) {}, false},
      {"only the padding differs", [](CaptionDraft& d) { d.silence.padding = 0.3; }, true},
      {"never detected", [](CaptionDraft& d) { d.silencesFor.reset(); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The running count gives each pass a file name of its own.
    const auto p = speech(QStringLiteral("talk-%1").arg(detections()));
    QUndoStack undo;
    p->setUndoStack(&undo);
    p->edit(QStringLiteral("Arrange"), std::nullopt, row.before);
    const int before = detections();
    store->setCutPauses(*p, true);
    EXPECT_EQ(p->detectingPauses(), row.detects);
    ASSERT_TRUE(idle(p));
    EXPECT_EQ(detections(), before + (row.detects ? 1 : 0));
    EXPECT_EQ(p->draft().silencesFor, p->draft().silence);
    store->setCutPauses(*p, false);
    // Switching off what is already off must change nothing, which is why the undo list below
    // holds just one such step.
    store->setCutPauses(*p, false);
    EXPECT_FALSE(p->detectingPauses());
    QStringList names;
    for (int i = 0; i < undo.count(); ++i) names << undo.text(i);
    EXPECT_THAT(names, ::testing::Contains(QStringLiteral("Cut Pauses")));
    EXPECT_EQ(names.back(), QStringLiteral("Keep Pauses"));
    EXPECT_EQ(names.count(QStringLiteral("Keep Pauses")), 1);
  }
}

TEST_F(CaptionStorePausesTest, AChangeWhileDetectingDropsTheEarlierResult) {
  const auto p = speech("talk");
  // Slows the helper down, so that the second change arrives while the first detection is still
  // running.
  helpers.slow("detect", 0.8);
  store->updateSilence(*p, [](SilenceSettings& s) { s.threshold = -50; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return helpers.count(QStringLiteral("noise=-50.0dB")) == 1; }));
  store->updateSilence(*p, [](SilenceSettings& s) { s.minimum = 0.3; });
  ASSERT_TRUE(idle(p));
  // Both changes are in the settings on record, so the pauses come from a search made with both;
  // the result for -50 alone was dropped.
  EXPECT_EQ(p->draft().silencesFor, (SilenceSettings{-50, 0.3, 0.15}));
}

TEST_F(CaptionStorePausesTest, PausesFoundForSettingsThatWereUndoneAreNotStored) {
  const auto p = speech("talk");
  const CaptionDraft before = p->draft();
  QUndoStack undo;
  p->setUndoStack(&undo);
  helpers.slow("detect", 0.8);
  store->updateSilence(*p, [](SilenceSettings& s) { s.threshold = -20; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return helpers.count(QStringLiteral("noise=-20.0dB")) == 1; }));
  // Undo changes the settings without a detection of its own.
  undo.undo();
  // The search for -20 does finish, but the document has the old settings again, so its result has
  // no place to go.
  ASSERT_TRUE(idle(p));
  EXPECT_EQ(p->draft().silencesFor, before.silencesFor);
  EXPECT_EQ(p->draft().silences, before.silences);
}

TEST_F(CaptionStorePausesTest, AFailedDetectionClearsTheFlagAndKeepsThePauses) {
  const auto p = speech("talk");
  const CaptionDraft before = p->draft();
  helpers.failOnce("detect");
  store->setCutPauses(*p, false);
  // Puts settings on record that differ from the current ones, so that switching the cutting on
  // has to start a search, which then fails.
  p->edit(QStringLiteral("Forget"), std::nullopt, [](CaptionDraft& d) { d.silencesFor = SilenceSettings{-20, 2, 0}; });
  store->setCutPauses(*p, true);
  EXPECT_TRUE(p->detectingPauses());
  ASSERT_TRUE(idle(p));
  EXPECT_EQ(p->draft().silences, before.silences);
  // The record still differs from the current settings, so the pauses are not passed off as up to
  // date.
  EXPECT_EQ(p->draft().silencesFor, (SilenceSettings{-20, 2, 0}));
}

TEST_F(CaptionStorePausesTest, ADocumentWithoutSoundIsNeverDetected) {
  store->addFiles({MediaFixtures::video(sandbox.home(), "mute", {.seconds = 1.0, .sound = false})});
  const auto p = store->projects().back();
  // A video without sound has nothing to transcribe and ends as failed, but its settings can still
  // be changed.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return p->phase().kind == Kind::failed; }));
  store->setCutPauses(*p, true);
  store->updateSilence(*p, [](SilenceSettings& s) { s.threshold = -20; });
  EXPECT_FALSE(p->detectingPauses());
  EXPECT_TRUE(p->draft().cutPauses);
}

TEST_F(CaptionStorePausesTest, ApplyingAStyleChangesOnlyTheDocumentsThatDiffer) {
  const auto a = speech("a");
  const auto b = speech("b");
  const auto c = speech("c");
  QUndoStack undoB, undoC;
  b->setUndoStack(&undoB);
  c->setUndoStack(&undoC);
  a->edit(QStringLiteral("Choose Pop"), std::nullopt, [](CaptionDraft& d) {
    d.style.fontSize = 120;
    d.preset = QStringLiteral("pop");
  });
  // Document b gets the same style by hand but not the preset, so only the style can decide
  // whether it differs.
  b->edit(QStringLiteral("Change Size"), std::nullopt, [](CaptionDraft& d) { d.style.fontSize = 120; });
  c->edit(QStringLiteral("Choose Calm"), std::nullopt, [](CaptionDraft& d) { d.preset = QStringLiteral("calm"); });
  const CaptionDraft aBefore = a->draft(), bBefore = b->draft(), cBefore = c->draft();
  const int stepsB = undoB.count(), stepsC = undoC.count();
  const int revisionC = c->revision();

  store->applyStyleToAll(*a);
  EXPECT_EQ(a->draft(), aBefore);
  EXPECT_EQ(b->draft(), bBefore) << "a document with the same style keeps its own preset";
  EXPECT_EQ(undoB.count(), stepsB);
  EXPECT_EQ(c->draft().style, aBefore.style);
  EXPECT_EQ(c->draft().preset, QStringLiteral("pop"));
  // Style and preset change in a single edit, so the revision goes up by one and one undo restores
  // both.
  EXPECT_EQ(c->revision(), revisionC + 1);
  ASSERT_EQ(undoC.count(), stepsC + 1);
  EXPECT_EQ(undoC.text(undoC.count() - 1), QStringLiteral("Apply Style"));
  undoC.undo();
  EXPECT_EQ(c->draft().style, cBefore.style);
  EXPECT_EQ(c->draft().preset, QStringLiteral("calm"));
}

}  // namespace
