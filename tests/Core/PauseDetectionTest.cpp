/*
 * Checks how silencedetect log lines become pause ranges, how the filter text is written, and how
 * detection behaves on generated sound, on unusable input and when stopped. The parser tests pass
 * log lines straight in and start no helper. The fixture tests run detection on files in a
 * temporary folder, which is removed when the test ends.
 */
#include "Core/PauseDetection.h"

#include "Core/ProcessRunner.h"
#include "Core/TranscriptionError.h"
#include "Support/Cancellation.h"
#include "Support/HelperFolder.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>

using Ranges = QList<TimeRange>;

// GoogleTest calls this when a comparison fails, so the message shows the start and end of each
// range.
void PrintTo(const TimeRange& r, std::ostream* os) { *os << "(" << r.start << ", " << r.end << ")"; }

TEST(SilenceDetectorTest, ParsesPausesFromTheLog) {
  const QString p = "[silencedetect @ 0x55d0c8a0] ";
  // One log, the file's duration and the pauses expected from them. With a duration of 10, a start
  // of 9 and an end of 12 give 9 to 10. A start written as "inf" or "+3" opens nothing, so the end
  // that follows has nothing to close.
  struct Row {
    const char* name;
    QStringList lines;
    double duration;
    Ranges pauses;
  } rows[] = {
      {"start and end", {p + "silence_start: 1.23", p + "silence_end: 2.5 | silence_duration: 1.27"}, 10, {{1.23, 2.5}}},
      {"negative start opens at zero", {p + "silence_start: -0.02", p + "silence_end: 0.4 | silence_duration: 0.42"}, 10,
       {{0, 0.4}}},
      {"open at the end runs to the duration", {p + "silence_start: 8.5"}, 10, {{8.5, 10}}},
      {"open at or after the duration gives nothing", {p + "silence_start: 10"}, 10, {}},
      {"end beyond the duration is cut", {p + "silence_start: 9", p + "silence_end: 12 | silence_duration: 3"}, 10,
       {{9, 10}}},
      {"end without start is ignored", {p + "silence_end: 2 | silence_duration: 1", "size=N/A time=00:00:10.00"}, 10, {}},
      {"exponent", {p + "silence_start: 1.5e-1", p + "silence_end: 0.5"}, 10, {{0.15, 0.5}}},
      {"unreadable starts open nothing",
       {p + "silence_start: inf", p + "silence_end: 1", p + "silence_start: +3", p + "silence_end: 4"}, 10, {}},
      {"a second start replaces the first", {p + "silence_start: 1", p + "silence_start: 2", p + "silence_end: 3"}, 10,
       {{2, 3}}},
      {"end not after start is dropped", {p + "silence_start: 3", p + "silence_end: 3", p + "silence_end: 4"}, 10, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SilenceDetector::parse(row.lines, row.duration), row.pauses);
  }
}

TEST(SilenceDetectorTest, FilterTextUsesAFullStopInEveryLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The text returned by setlocale may be overwritten by the next call, so it is copied before the
  // locale changes.
  const std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
  // If the locale is not installed, the call returns null and changes nothing; the Qt default set
  // above is then what is tested.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where the machine has it
  // The noise level is rounded to one decimal (-27.36 gives -27.4) and the length is written with
  // three. The third value does not appear in the text. A decimal comma would break it, as ffmpeg
  // separates filters with commas.
  EXPECT_EQ(SilenceDetector::filterText({-27.36, 1.25, 0.1}), "silencedetect=noise=-27.4dB:d=1.250");
  EXPECT_EQ(SilenceDetector::filterText({-35, 0.6, 0.15}), "silencedetect=noise=-35.0dB:d=0.600");
  std::setlocale(LC_NUMERIC, cLocale.c_str());
  QLocale::setDefault(before);
}

class SilenceDetectorRunTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
};

TEST_F(SilenceDetectorRunTest, FindsTheSilencesOfGeneratedSound) {
  // Sound from 0.3 to 1.2 and from 2.0 to 3.5 in 4 seconds leaves three silences, the first and
  // last touching the ends of the file. The first lasts 0.3 seconds, so it drops out below when
  // the minimum is 0.5.
  const QString audio = MediaFixtures::bursts(dir.path(), "speech", 4.0, {{0.3, 1.2}, {2.0, 3.5}});
  const Ranges pauses = SilenceDetector::detect(audio, {-35, 0.18, 0.15}, 4.0);
  const Ranges expected{{0, 0.3}, {1.2, 2.0}, {3.5, 4.0}};
  // The loop indexes both lists, so a different count has to end the test here.
  ASSERT_EQ(pauses.size(), expected.size()) << ::testing::PrintToString(pauses);
  for (qsizetype i = 0; i < pauses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pauses[i].start, expected[i].start, 0.02);
    EXPECT_NEAR(pauses[i].end, expected[i].end, 0.02);
  }
  // Pauses shorter than the minimum are not reported.
  EXPECT_EQ(SilenceDetector::detect(audio, {-35, 0.5, 0.15}, 4.0).size(), 2);
}

TEST_F(SilenceDetectorRunTest, FailuresHaveTheirSentence) {
  // The name says sound but the bytes are text, so the failure comes from the content.
  const QString text = QDir(dir.path()).filePath("notes.wav");
  QFile f(text);
  f.open(QIODevice::WriteOnly);
  f.write("not a sound");
  f.close();
  try {
    SilenceDetector::detect(text, {}, 1.0);
    ADD_FAILURE() << "detected";
  } catch (const TranscriptionFailure& e) {
    EXPECT_EQ(e.kind(), TranscriptionError::failed);
    EXPECT_EQ(e.message(), "Tessik couldn't check this file for pauses.");
  }
  // With this helper folder in place, the same call on the same file must report a missing tool
  // instead of a failed check.
  HelperFolder none(false, false);
  try {
    SilenceDetector::detect(text, {}, 1.0);
    ADD_FAILURE() << "detected";
  } catch (const TranscriptionFailure& e) {
    EXPECT_EQ(e.kind(), TranscriptionError::toolMissing);
  }
}

TEST_F(SilenceDetectorRunTest, CancelStopsTheHelper) {
  const QString input = TestSupport::neverEndingInput(dir.path());
  TestSupport::expectStopEndsHelper([&](std::stop_token stop) { SilenceDetector::detect(input, {}, 1.0, stop); });
}
