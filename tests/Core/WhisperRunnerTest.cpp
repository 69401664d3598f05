#include "Core/WhisperRunner.h"

#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"
#include "Core/TranscriptionError.h"
#include "Support/Cancellation.h"
#include "Support/HelperFolder.h"
#include "Support/MediaFixtures.h"
#include "Support/Thrown.h"
#include "Support/WhisperFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>


using WhisperFixtures::Segment;
using WhisperFixtures::Token;

using TestSupport::thrown;

namespace {

// With no stream in the probe result, at(0) gives an undefined value and toObject an empty object,
// so a caller fails on its comparisons instead of crashing.
QJsonObject firstStream(const QString& file) {
  return QJsonDocument::fromJson(MediaFixtures::probe(file)).object().value("streams").toArray().at(0).toObject();
}

// A file that can't be opened gives an empty list. Text ending in a line feed splits into one
// empty item too many: "a\nb\n" gives "a", "b" and "", and only that last one is dropped, so empty
// lines in the middle survive.
QStringList readLines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// Two segments with offsets in milliseconds. The last number of each token is its DTW time in
// hundredths of a second, so 160 stands for 1.6 s. The five tokens make three words, because each
// full stop joins the word before it.
const QList<Segment> helloWorld{
    {0, 1500, " Hello world.", {{" Hello", 0, 500, 0.9, 10}, {" world", 500, 1000, 0.9, 60}, {".", 1000, 1100, 0.9, 100}}},
    {1500, 3000, " Again.", {{" Again", 1500, 2500, 0.9, 160}, {".", 2500, 2600, 0.9, 250}}}};

}

// The number is read after "progress =", with or without the callback's prefix and with spaces or
// a tab between. 250% is capped at 1.0. The match is case sensitive, and a line without digits
// gives no value rather than 0, so it can't pull the progress back.
TEST(WhisperRunnerTest, ReportLinesGiveTheirPercentage) {
  struct Row {
    const char* line;
    std::optional<double> fraction;
  } rows[] = {
      {"whisper_print_progress_callback: progress =  40%", 0.4},
      {"whisper_print_progress_callback: progress = 100%", 1.0},
      {"progress =\t7%", 0.07},
      {"progress = 250%", 1.0},
      {"whisper_print_progress_callback: Progress =  40%", std::nullopt},
      {"progress = %", std::nullopt},
      {"system_info: n_threads = 4", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const auto fraction = WhisperRunner::progressFromReport(QString::fromUtf8(row.line));
    // This has to be an ASSERT: past it both optionals are filled or both are empty, so the one
    // check below covers both dereferences.
    ASSERT_EQ(fraction.has_value(), row.fraction.has_value());
    if (fraction) {
      EXPECT_DOUBLE_EQ(*fraction, *row.fraction);
    }
  }
}

// Only the end time counts: 01:00:00 is 3600 s, and over 7200 s that gives 0.5, whatever the start
// says. An end beyond the duration is capped at 1.0. A zero duration gives no value, which avoids
// the division. The line must begin with the bracket, carry hours and use the full arrow.
TEST(WhisperRunnerTest, SegmentLinesGiveTheirEndOverDuration) {
  struct Row {
    const char* line;
    double duration;
    std::optional<double> fraction;
  } rows[] = {
      {"[00:00:00.000 --> 00:00:30.000]   Hello.", 60, 0.5},
      {"[00:00:00.000 --> 00:00:30.000]   Hello.", 20, 1.0},
      {"[00:01:00.000 --> 01:00:00.000]  Later", 7200, 0.5},
      {"[00:00.000 --> 00:30.000]   Hello.", 60, std::nullopt},
      {"[00:00:00.000 --> 00:00:30.000]   Hello.", 0, std::nullopt},
      {" [00:00:00.000 --> 00:00:30.000]", 60, std::nullopt},
      {"[00:00:00.000 - 00:00:30.000]", 60, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const auto fraction = WhisperRunner::progressFromSegment(QString::fromUtf8(row.line), row.duration);
    ASSERT_EQ(fraction.has_value(), row.fraction.has_value());
    if (fraction) {
      EXPECT_DOUBLE_EQ(*fraction, *row.fraction);
    }
  }
}

TEST(WhisperRunnerTest, ThreadCountStaysBetweenTwoAndEight) {
  // The first pair is spelled out because the bare braces after it have no type of their own to
  // deduce from.
  for (auto [processors, threads] : {std::pair{1, 2}, {2, 2}, {5, 5}, {8, 8}, {16, 8}}) {
    SCOPED_TRACE(processors);
    EXPECT_EQ(WhisperRunner::threadCount(processors), threads);
  }
}

// The whole list is compared, order included, so moving an option in transcriptionArguments means
// changing this table too. Each model brings its own -dtw preset, and the translate flag adds -tr
// at the very end. The 4 passed in below comes back after -t.
TEST(WhisperRunnerTest, CommandLineFollowsModelAndOptions) {
  const QStringList common{"-m", "/m/model.bin", "-f", "/c/audio.wav", "-of", "/c/transcript", "-ojf", "-pp", "-mc", "0"};
  struct Row {
    WhisperModel model;
    TranscriptionOptions options;
    QStringList tail;
  } rows[] = {
      {WhisperModel::fast, {"auto", false}, {"-l", "auto", "-t", "4", "-dtw", "base", "-nfa"}},
      {WhisperModel::balanced, {"de", true}, {"-l", "de", "-t", "4", "-dtw", "small", "-nfa", "-tr"}},
      {WhisperModel::studio, {"ja", false}, {"-l", "ja", "-t", "4", "-dtw", "large.v3.turbo", "-nfa"}},
      // The English-only model is always told English and never asked to translate.
      {WhisperModel::fastEnglish, {"de", true}, {"-l", "en", "-t", "4", "-dtw", "base.en", "-nfa"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(toString(row.model).toStdString());
    EXPECT_EQ(WhisperRunner::transcriptionArguments(row.model, "/m/model.bin", "/c/audio.wav", "/c/transcript",
                                                    row.options, 4),
              common + row.tail);
  }
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, which
// QTemporaryDir deletes afterwards. Some tests list everything in this folder, so a helper file
// added here would break them.
class WhisperRunnerRunTest : public ::testing::Test {
protected:
  // Only builds the path; nothing is created.
  QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QTemporaryDir dir;
};

TEST_F(WhisperRunnerRunTest, ExtractionWritesSixteenKilohertzMonoPcm) {
  MediaFixtures::Video clip;
  clip.seconds = 2.0;
  const QString source = MediaFixtures::video(dir.path(), "clip", clip);
  const QString audio = file("audio.wav");
  std::vector<double> progress;
  bool sawUnfinished = false;
  // The callback runs during the extraction, which is the one moment when a half-written file
  // could be seen under the final name.
  WhisperRunner::extractAudio(source, audio, 2.0, [&](double f) {
    progress.push_back(f);
    // While ffmpeg writes, the finished name does not exist yet.
    sawUnfinished = sawUnfinished || QFile::exists(audio);
  }, {});
  const QJsonObject stream = firstStream(audio);
  EXPECT_EQ(stream.value("codec_name").toString(), "pcm_s16le");
  // ffprobe writes sample_rate and duration as JSON strings but channels as a number. Calling
  // toInt on the strings would give 0.
  EXPECT_EQ(stream.value("sample_rate").toString(), "16000");
  EXPECT_EQ(stream.value("channels").toInt(), 1);
  EXPECT_NEAR(stream.value("duration").toString().toDouble(), 2.0, 0.03);
  // Also gives the next check its meaning: without a single report, sawUnfinished would stay false
  // without having looked.
  ASSERT_FALSE(progress.empty());
  EXPECT_FALSE(sawUnfinished);
  for (double f : progress) {
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
  }
  // Hidden files are listed too, so a partial file left under a dotted name would raise the count
  // above 2.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "only the clip and the sound";

  // A second extraction replaces the first one's file.
  WhisperRunner::extractAudio(MediaFixtures::sound(dir.path(), "short", 0.5), audio, 0.5, {}, {});
  EXPECT_NEAR(firstStream(audio).value("duration").toString().toDouble(), 0.5, 0.03);
}

// A missing duration and a zero one are treated alike: there is nothing to divide by, so the
// callback stays silent while the sound is still written.
TEST_F(WhisperRunnerRunTest, ExtractionWithoutDurationReportsNothing) {
  const QString source = MediaFixtures::sound(dir.path(), "tone", 1.0);
  for (std::optional<double> duration : {std::optional<double>(), std::optional<double>(0.0)}) {
    int reports = 0;
    WhisperRunner::extractAudio(source, file("audio.wav"), duration, [&](double) { ++reports; }, {});
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(QFile::exists(file("audio.wav")));
  }
}

// Goes through the ways extraction can fail: a clip without sound has its own kind, unreadable
// input passes on what ffmpeg said, and a missing helper gets the reinstall message. The first two
// must not leave an output file behind.
TEST_F(WhisperRunnerRunTest, ExtractionFailuresHaveTheirSentence) {
  MediaFixtures::Video silent;
  silent.sound = false;
  silent.seconds = 0.5;
  const QString noSound = MediaFixtures::video(dir.path(), "silent", silent);
  QFile garbage(file("garbage.mp4"));
  garbage.open(QIODevice::WriteOnly);
  // Plain x bytes match no media format, so ffmpeg gives up on opening the input, whatever the
  // .mp4 name suggests.
  garbage.write(QByteArray(4096, 'x'));
  garbage.close();

  auto noAudio = thrown<TranscriptionFailure>([&] { WhisperRunner::extractAudio(noSound, file("a.wav"), 0.5, {}, {}); });
  ASSERT_TRUE(noAudio);
  EXPECT_EQ(noAudio->kind(), TranscriptionError::noAudio);
  EXPECT_EQ(noAudio->message(), "This file has no sound to transcribe.");

  auto unreadable = thrown<TranscriptionFailure>([&] { WhisperRunner::extractAudio(garbage.fileName(), file("b.wav"), 1.0, {}, {}); });
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->kind(), TranscriptionError::failed);
  // ffmpeg's own last error line.
  EXPECT_TRUE(unreadable->message().contains("Invalid data found", Qt::CaseInsensitive)) << unreadable->message().toStdString();
  EXPECT_FALSE(QFile::exists(file("a.wav")));
  EXPECT_FALSE(QFile::exists(file("b.wav")));

  // From here on the helpers can't be found. It has to come after the extractions above, which
  // need a working ffmpeg.
  HelperFolder empty(false, false);
  auto missing = thrown<TranscriptionFailure>([&] { WhisperRunner::extractAudio(noSound, file("c.wav"), 1.0, {}, {}); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message(), "Tessik is missing a file it needs. Reinstall the app.");
  // Neither c.wav nor m.bin exists, yet the kind must be toolMissing: the missing program is
  // reported ahead of the missing inputs.
  auto noWhisper = thrown<TranscriptionFailure>([&] {
    WhisperRunner::transcribe(file("c.wav"), WhisperModel::fast, file("m.bin"), {}, 1.0, dir.path(), {}, {});
  });
  ASSERT_TRUE(noWhisper);
  EXPECT_EQ(noWhisper->kind(), TranscriptionError::toolMissing);
}

// An input that never arrives keeps ffmpeg waiting until it is cancelled.
TEST_F(WhisperRunnerRunTest, CancelledExtractionLeavesNoHelperOrFile) {
  const QString input = TestSupport::neverEndingInput(dir.path());
  TestSupport::expectStopEndsHelper(
      [&](std::stop_token stop) { WhisperRunner::extractAudio(input, file("audio.wav"), 1.0, {}, stop); });
  // On Unix, QDir::Files alone skips fifos, sockets and devices; QDir::System brings them into the
  // list. Only the input may remain, so a partial sound file fails this.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"never.wav"});
}

TEST_F(WhisperRunnerRunTest, TranscribesWithStandInAndReportsRisingProgress) {
  HelperFolder helpers;
  WhisperFixtures::Script script;
  script.json = WhisperFixtures::transcript(helloWorld);
  // The 35 after the 40 is a step back and must be swallowed: 0.35 is not among the values
  // accepted below.
  script.progress = {10, 40, 35, 100};
  script.segments = helloWorld;
  script.argumentsFile = file("arguments.txt");
  WhisperFixtures::install(helpers, script);
  std::vector<double> progress;
  const WhisperResult result = WhisperRunner::transcribe(file("audio.wav"), WhisperModel::balanced, file("model.bin"),
                                                         {"auto", true}, 6.0, dir.path(),
                                                         [&](double f) { progress.push_back(f); }, {});
  EXPECT_EQ(result.language, "en");
  ASSERT_EQ(result.words.size(), 3);
  EXPECT_EQ(result.words[0].text, "Hello");
  EXPECT_EQ(result.words[1].text, "world.");
  EXPECT_EQ(result.words[2].text, "Again.");
  // Segment ends (1.5 s and 3 s of 6 s) and percentages, only ever rising. The
  // two streams arrive in either order, so which early values show varies.
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  // Strictly rising, so a repeated value fails as well as a falling one.
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_THAT(progress[i], ::testing::AnyOf(0.1, 0.25, 0.4, 0.5, 1.0));
    if (i > 0) {
      EXPECT_LT(progress[i - 1], progress[i]);
    }
  }
  EXPECT_EQ(readLines(file("arguments.txt")),
            WhisperRunner::transcriptionArguments(WhisperModel::balanced, file("model.bin"), file("audio.wav"),
                                                  file("transcript"), {"auto", true},
                                                  WhisperRunner::threadCount(QThread::idealThreadCount())));
}

TEST_F(WhisperRunnerRunTest, RunThatWritesNothingIsUnreadableNotTheOldTranscript) {
  HelperFolder helpers;
  QFile old(file("transcript.json"));
  old.open(QIODevice::WriteOnly);
  // A valid transcript on purpose: if the run read this leftover, it would succeed, nothing would
  // be thrown and the test would fail.
  old.write(WhisperFixtures::transcript(helloWorld));
  old.close();
  const struct {
    const char* name;
    QByteArray json;
  } rows[] = {{"nothing written", {}}, {"broken JSON", "{\"transcription\": [{\"text\": 1}]}"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WhisperFixtures::Script script;
    script.json = row.json;
    WhisperFixtures::install(helpers, script);
    auto failure = thrown<TranscriptionFailure>([&] {
      WhisperRunner::transcribe(file("audio.wav"), WhisperModel::fast, file("model.bin"), {}, 3.0, dir.path(), {}, {});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Tessik couldn't read the transcript. Try again.");
  }
}

// Shows how the message is chosen when the exit status isn't zero: a line marked "error:" comes
// first even if other output follows it, then the last line printed, and with no output at all the
// exit code.
TEST_F(WhisperRunnerRunTest, FailedRunNamesItsErrorLine) {
  HelperFolder helpers;
  QList<QByteArray> seven;
  for (int i = 1; i <= 7; ++i) seven << "line " + QByteArray::number(i);
  struct Row {
    const char* name;
    QList<QByteArray> lines;
    int status;
    QString message;
  } rows[] = {
      {"error line wins over a later one", {"error: failed to read audio", "whisper_free: done"}, 2,
       "Transcription failed: error: failed to read audio"},
      {"else the last of the kept lines", seven, 1, "Transcription failed: line 7"},
      {"no error output", {}, 3, "Transcription failed: whisper-cli exited with code 3."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WhisperFixtures::Script script;
    script.quiet = true;
    script.errorLines = row.lines;
    script.exitStatus = row.status;
    // With a good transcript in place, the exit status is the only reason left for the run to
    // fail.
    script.json = WhisperFixtures::transcript(helloWorld);
    WhisperFixtures::install(helpers, script);
    auto failure = thrown<TranscriptionFailure>([&] {
      WhisperRunner::transcribe(file("audio.wav"), WhisperModel::fast, file("model.bin"), {}, 3.0, dir.path(), {}, {});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TranscriptionError::failed);
    EXPECT_EQ(failure->message(), row.message);
  }
}

TEST_F(WhisperRunnerRunTest, CancelledTranscriptionLeavesNoHelper) {
  HelperFolder helpers;
  WhisperFixtures::Script script;
  script.progress = {5};
  script.sleepSeconds = 30;
  script.json = WhisperFixtures::transcript(helloWorld);
  WhisperFixtures::install(helpers, script);
  TestSupport::expectStopEndsHelper([&](std::stop_token stop) {
    WhisperRunner::transcribe(file("audio.wav"), WhisperModel::fast, file("model.bin"), {}, 3.0, dir.path(), {}, stop);
  });
  EXPECT_FALSE(QFile::exists(file("transcript.json")));
}

// The real whisper-cli accepts every option the run passes: without a model it
// fails for the model, not for an option it does not know.
TEST_F(WhisperRunnerRunTest, RealWhisperCliAcceptsTheOptionsAndFailsForTheModel) {
  // Without the program the runs below would fail as toolMissing, which says nothing about the
  // options.
  ASSERT_TRUE(ToolPaths::whisper());
  const QString tone = MediaFixtures::sound(dir.path(), "tone", 1.0);
  // Real sound, so the absent model is the one thing wrong with the run.
  WhisperRunner::extractAudio(tone, file("audio.wav"), 1.0, {}, {});
  // Every model is tried because each passes a different -dtw preset. German with translation adds
  // -tr, except for the English-only model, which drops it.
  for (WhisperModel model : allWhisperModels) {
    SCOPED_TRACE(toString(model).toStdString());
    auto failure = thrown<TranscriptionFailure>([&] {
      WhisperRunner::transcribe(file("audio.wav"), model, file("absent-model.bin"), {"de", true}, 1.0, dir.path(), {},
                                {});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TranscriptionError::failed);
    EXPECT_EQ(failure->message(), "Transcription failed: error: failed to initialize whisper context");
  }
}
