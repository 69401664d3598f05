/*
 * Runs small shell scripts as helper processes and checks the lines, exit status, launch errors,
 * time limits and termination that come back. start gives a line reader and a handle, and the
 * tests read the lines to their end before they ask the handle how the helper finished. capture
 * does both in one call and returns the text joined by line breaks. The count of running helpers
 * is shared by the whole process, so a helper left over from one test would upset the count in
 * another. The last test sends real media files through the code that calls the media tools.
 */
#include "Core/ProcessRunner.h"

#include "Core/WhisperRunner.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "Features/Files/FFmpeg.h"
#include "Support/HelperFolder.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <future>
#include <thread>

namespace {

// Blocks until next() gives no value, which is the end of the helper's lines.
std::vector<ProcessLine> readAll(ProcessLines& lines) {
  std::vector<ProcessLine> result;
  while (auto line = lines.next()) result.push_back(*line);
  return result;
}

// Keeps the order within one stream. The order between output and errors is not compared, since
// two separate pipes do not preserve it.
std::vector<QString> textsOf(const std::vector<ProcessLine>& lines, bool isError) {
  std::vector<QString> result;
  for (const auto& line : lines)
    if (line.isError == isError) result.push_back(line.text);
  return result;
}

// The name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
struct LineCase {
  const char* name;
  QByteArray script;
  std::vector<QString> output;
  std::vector<QString> errors;
};

class ProcessRunnerLinesTest : public ::testing::TestWithParam<LineCase> {};

}

TEST_P(ProcessRunnerLinesTest, SplitsAndDecodesLines) {
  HelperFolder helpers;
  const LineCase& c = GetParam();
  auto run = ProcessRunner::start(helpers.script("tool", c.script), {});
  const auto lines = readAll(*run.lines);
  EXPECT_EQ(textsOf(lines, false), c.output);
  EXPECT_EQ(textsOf(lines, true), c.errors);
  // The lines have ended by now, so the handle must already hold the final status.
  EXPECT_EQ(run.handle->terminationStatus(), 0);
  EXPECT_FALSE(run.handle->isRunning());
}

// In the first case "a\r\nb\n\nc" gives a, b and c: CR LF is one break, the empty line is dropped,
// and the last piece counts without a line break. A line of spaces is not empty and stays. The
// split cases sleep between writes so that the pieces arrive separately, even between CR and LF. A
// lone CR ends a line too, as in progress output.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessRunnerLinesTest,
    ::testing::Values(
        LineCase{"CrLfAndEmptyLines", "printf 'a\\r\\nb\\n\\nc'\n", {"a", "b", "c"}, {}},
        LineCase{"LineSplitAcrossWrites", "printf 'hel'; sleep 0.2; printf 'lo wor'; sleep 0.1; printf 'ld\\n'\n",
                 {"hello world"}, {}},
        LineCase{"CrLfSplitAcrossWrites", "printf 'one\\r'; sleep 0.1; printf '\\ntwo\\r\\n'\n", {"one", "two"}, {}},
        LineCase{"CarriageReturnProgress", "printf '10%%\\r20%%\\r30%%\\r'\n", {"10%", "20%", "30%"}, {}},
        LineCase{"InvalidUtf8BecomesReplacement", "printf 'a\\377b\\n\\303\\n'\n",
                 {QStringLiteral("a\uFFFDb"), QStringLiteral("\uFFFD")}, {}},
        LineCase{"SpacesAndTabsKept", "printf '   \\n\\tx \\n'\n", {"   ", "\tx "}, {}},
        LineCase{"ErrorStreamMarked", "echo out1; echo err1 >&2; echo out2; printf 'err2' >&2\n",
                 {"out1", "out2"}, {"err1", "err2"}},
        LineCase{"Utf8Text", "printf 'caf\\303\\251 \\342\\200\\224 \\360\\237\\216\\254\\n'\n",
                 {QStringLiteral("café — 🎬")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessRunnerTest, ArgumentsReachTheHelperVerbatimWithoutAShell) {
  HelperFolder helpers;
  // Prints each argument in brackets on a line of its own, so an empty argument shows as [] and a
  // split one would show as two.
  const QString tool = helpers.script("tool", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  const QStringList arguments{"two words", "$HOME", "a;b", "*", "", "'q'"};
  const auto run = ProcessRunner::capture(tool, arguments);
  // The line break after the last line is not part of the captured output.
  EXPECT_EQ(run.output, "[two words]\n[$HOME]\n[a;b]\n[*]\n[]\n['q']");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ProcessRunnerTest, EnvironmentGetsNoColorAndDumbTerminalUnlessTheCallerOverrides) {
  HelperFolder helpers;
  // Prints "none" when EXTRA is not set. The rows below show that an override replaces its own key
  // alone: with TERM set to xterm, NO_COLOR is still 1.
  const QString tool = helpers.script("tool", "echo \"$TERM $NO_COLOR ${EXTRA:-none}\"\n");
  const struct {
    ProcessRunner::Environment environment;
    QString expected;
  } rows[] = {
      {{}, "dumb 1 none"},
      {{{"TERM", "xterm"}}, "xterm 1 none"},
      {{{"NO_COLOR", "0"}, {"EXTRA", "x y"}}, "dumb 0 x y"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected.toStdString());
    EXPECT_EQ(ProcessRunner::capture(tool, {}, row.environment).output, row.expected);
  }
}

TEST(ProcessRunnerTest, StandardInputIsAtItsEndAndWorkingFolderIsApplied) {
  HelperFolder helpers;
  QTemporaryDir folder;
  // cat copies standard input until it ends, so "read-done" appears only if the input is already
  // at its end; otherwise the test would hang here.
  const QString tool = helpers.script("tool", "cat; echo read-done; pwd\n");
  auto run = ProcessRunner::start(tool, {}, {}, folder.path());
  const auto lines = readAll(*run.lines);
  // canonicalPath resolves symbolic links, so the comparison also holds where the temporary folder
  // is reached through one.
  EXPECT_EQ(textsOf(lines, false), (std::vector<QString>{"read-done", QDir(folder.path()).canonicalPath()}));
}

TEST(ProcessRunnerTest, ExitStatusIsReportedNotJudged) {
  HelperFolder helpers;
  const auto run = ProcessRunner::capture(helpers.script("tool", "echo partial; echo failing >&2; exit 3\n"), {});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, "partial");
  EXPECT_EQ(run.errors, "failing");
  EXPECT_FALSE(run.launchError);
}

TEST(ProcessRunnerTest, HelperThatCannotLaunchGivesLaunchErrorAndNoLines) {
  HelperFolder helpers;
  // Created without execute permission, so the file exists and has a valid first line but cannot
  // be started.
  QFile plain(helpers.path() + "/not-executable");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("#!/bin/sh\necho hi\n");
  plain.close();
  for (const QString& path : {helpers.path() + "/missing", plain.fileName()}) {
    SCOPED_TRACE(path.toStdString());
    const auto captured = ProcessRunner::capture(path, {"x"});
    // -1 marks a helper that never ran, so it can't be mistaken for an exit status.
    EXPECT_EQ(captured.status, -1);
    EXPECT_EQ(captured.output, "");
    EXPECT_EQ(captured.errors, "");
    ASSERT_TRUE(captured.launchError);
    EXPECT_TRUE(captured.launchError->message().startsWith("Tessik couldn't start "));

    auto started = ProcessRunner::start(path, {});
    EXPECT_TRUE(readAll(*started.lines).empty());
    EXPECT_TRUE(started.handle->failure());
    // There is no process to signal here; the call must still be accepted and mark the handle as
    // cancelled.
    started.handle->terminate();
    EXPECT_TRUE(started.handle->isCancelled());
  }
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

TEST(ProcessRunnerTest, StopRequestTerminatesHelperAndCaptureKeepsWhatItWrote) {
  HelperFolder helpers;
  const QString ready = helpers.path() + "/ready";
  // The ready file is made after the trap is set and "started" is written, so waiting for it keeps
  // the stop from arriving too early. A shell runs its trap once the current command has ended, so
  // the short sleeps let it answer quickly.
  const QString tool = helpers.script(
      "tool", "trap 'echo got-term; exit 7' TERM\necho started\ntouch '" + ready.toUtf8() +
                  "'\nwhile true; do sleep 0.05; done\n");
  std::stop_source stop;
  // capture blocks until the helper ends, so it runs on another thread while this one requests the
  // stop.
  auto pending = std::async(std::launch::async, [&] { return ProcessRunner::capture(tool, {}, {}, stop.get_token()); });
  ASSERT_TRUE(TestSupport::waitForFile(ready));
  stop.request_stop();
  const auto run = pending.get();
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.output, "started\ngot-term");
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

TEST(ProcessRunnerTest, CaptureStopsAHelperRunningPastItsTimeLimit) {
  HelperFolder helpers;
  // exec replaces the shell with sleep, so one process holds the pipes and receives the signal.
  const QString tool = helpers.script("tool", "echo started\nexec sleep 60\n");
  const auto late = ProcessRunner::capture(tool, {}, {}, {}, std::chrono::milliseconds(300));
  EXPECT_TRUE(late.timedOut);
  EXPECT_EQ(late.output, "started");
  EXPECT_NE(late.status, 0);
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
  const auto quick = ProcessRunner::capture(helpers.script("quick", "echo done\n"), {}, {}, {}, std::chrono::seconds(30));
  EXPECT_FALSE(quick.timedOut);
  EXPECT_EQ(quick.status, 0);
}

TEST(ProcessRunnerTest, AHelperThatFallsSilentPastItsQuietLimitIsStopped) {
  HelperFolder helpers;
  // Reports twice, then hangs as on a file that never answers.
  const QString tool = helpers.script("tool", "echo 1\nsleep 0.1\necho 2\nexec sleep 60\n");
  // The limit counts silence, not total running time. The second line comes about 0.1 seconds
  // after the first, within the 400 ms; the 60 second sleep after it is not.
  const auto run = ProcessRunner::start(tool, {}, {}, std::nullopt, std::chrono::milliseconds(400));
  QStringList lines;
  while (auto line = run.lines->next()) lines.append(line->text);
  EXPECT_EQ(lines, (QStringList{"1", "2"}));
  EXPECT_TRUE(run.handle->timedOut());
  EXPECT_TRUE(run.handle->endedBySignal());
  const auto talking = ProcessRunner::start(helpers.script("talking", "for i in 1 2 3 4 5; do echo $i; sleep 0.1; done\n"),
                                            {}, {}, std::nullopt, std::chrono::milliseconds(2000));
  // The lines are read to their end before the handle is asked for the result.
  while (talking.lines->next()) {
  }
  EXPECT_FALSE(talking.handle->timedOut());
  EXPECT_EQ(talking.handle->terminationStatus(), 0);
}

TEST(ProcessRunnerTest, HelperIgnoringTerminateIsKilledAfterTheGracePeriod) {
  HelperFolder helpers;
  const QString ready = helpers.path() + "/ready";
  // The sleep inherits the ignored SIGTERM and holds the pipes: only the group kill ends both.
  const QString tool =
      helpers.script("tool", "trap '' TERM\ntouch '" + ready.toUtf8() + "'\nsleep 60\necho not-reached\n");
  auto run = ProcessRunner::start(tool, {});
  ASSERT_TRUE(TestSupport::waitForFile(ready));
  // Asking twice must not change the outcome or cut the reading below short.
  run.handle->terminate();
  run.handle->terminate();
  // Reading ends once the pipes close, which happens after the kill. If the sleep alone were
  // killed, the shell would go on and "not-reached" would show up here.
  EXPECT_TRUE(readAll(*run.lines).empty());
  EXPECT_FALSE(run.handle->isRunning());
  EXPECT_TRUE(run.handle->endedBySignal());
  // When a signal ended the helper, the status is the number of that signal, not an exit code.
  EXPECT_EQ(run.handle->terminationStatus(), SIGKILL);
}

TEST(ProcessRunnerTest, StopRequestedBeforeCaptureStillEndsTheHelper) {
  HelperFolder helpers;
  std::stop_source stop;
  stop.request_stop();
  const auto run = ProcessRunner::capture(helpers.script("tool", "sleep 60\n"), {}, {}, stop.get_token());
  // The script has no trap, so the first signal ends it. An early stop is reported as a helper
  // that ended by a signal, not as one that couldn't start.
  EXPECT_EQ(run.status, SIGTERM);
  EXPECT_FALSE(run.launchError);
}

TEST(ProcessRunnerTest, TerminateAfterExitOnlyMarksCancelled) {
  HelperFolder helpers;
  auto run = ProcessRunner::start(helpers.script("tool", "echo done; exit 4\n"), {});
  readAll(*run.lines);
  // The helper has already exited with 4. Terminating it now must neither replace that status nor
  // make it look ended by a signal.
  run.handle->terminate();
  run.handle->terminate();
  EXPECT_TRUE(run.handle->isCancelled());
  EXPECT_EQ(run.handle->terminationStatus(), 4);
  EXPECT_FALSE(run.handle->endedBySignal());
}

TEST(ProcessRunnerTest, TerminateAllEndsEveryRunningHelper) {
  HelperFolder helpers;
  const QString polite = helpers.script("polite", "echo up; exec sleep 60\n");
  // Ignores SIGTERM, and the sleep inherits that, so terminateAll has to go on to a kill for this
  // one.
  const QString stubborn = helpers.script("stubborn", "trap '' TERM\necho up\nsleep 60\n");
  std::vector<ProcessRunner::Started> runs;
  for (const QString& tool : {polite, polite, stubborn}) {
    runs.push_back(ProcessRunner::start(tool, {}));
    // "up" is written after the trap is set, so once it is read the stubborn helper is sure to
    // ignore SIGTERM.
    ASSERT_EQ(runs.back().lines->next(), (ProcessLine{"up", false}));
  }
  EXPECT_EQ(ProcessRunner::runningCount(), 3u);
  ProcessRunner::terminateAll();
  // Checked straight after the call: terminateAll may return only when the helpers have ended.
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
  for (auto& run : runs) {
    EXPECT_TRUE(readAll(*run.lines).empty());
    EXPECT_FALSE(run.handle->isRunning());
    EXPECT_TRUE(run.handle->endedBySignal());
  }
}

TEST(ProcessRunnerTest, ManyHelpersAtOnceEachGetTheirOwnLines) {
  HelperFolder helpers;
  const QString tool = helpers.script("tool", "i=0; while [ $i -lt 200 ]; do echo \"$1 $i\"; i=$((i+1)); done\n");
  std::vector<std::future<ProcessRunner::Captured>> runs;
  // n is captured by value, because the thread may start after the loop has moved on to the next
  // number.
  for (int n = 0; n < 8; ++n)
    runs.push_back(std::async(std::launch::async, [&, n] { return ProcessRunner::capture(tool, {QString::number(n)}); }));
  for (int n = 0; n < 8; ++n) {
    const auto run = runs[std::size_t(n)].get();
    const QStringList lines = run.output.split('\n');
    ASSERT_EQ(lines.size(), 200);
    // Each line carries its helper's number and a counter, such as "3 0" to "3 199", so a line
    // lost, repeated or taken from another helper is found at once.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(lines[i], QStringLiteral("%1 %2").arg(n).arg(i));
  }
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

// Files given by a relative name (from the command line, say) reach ffmpeg,
// ffprobe and libav as files, whatever the name looks like.
TEST(ProcessRunnerTest, HelpersTakeFileNamesThatLookLikeOptionsOrProtocols) {
  Sandbox sandbox;
  QTemporaryDir dir;
  const QString clip = MediaFixtures::video(dir.path(), "source");
  ASSERT_FALSE(clip.isEmpty());
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // The first name could be read as an option, the second as ffmpeg's concat protocol.
  for (const QString& name : {QStringLiteral("-clip.mp4"), QStringLiteral("concat:clip.mp4")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(QFile::copy(clip, name));
    try {
      EXPECT_EQ(FFmpeg::probe(name).width, 320);
      EXPECT_NEAR(CaptionMediaLoader::load(name, CaptionMediaLoader::cacheDirectory(QUuid::createUuid())).duration,
                  2.0, 0.08);
      // The output name starts with a dash as well, so both ends of the command are covered.
      WhisperRunner::extractAudio(name, QStringLiteral("-sound.wav"), 2.0, {}, {});
      EXPECT_TRUE(QFile::exists(QStringLiteral("-sound.wav")));
      // Removed so that the next round can't pass on the file made by this one.
      QFile::remove(QStringLiteral("-sound.wav"));
    } catch (const TessikError& e) {
      // Caught here so that the other name is still tried and the current folder is restored.
      ADD_FAILURE() << e.message().toStdString();
    }
  }
  QDir::setCurrent(before);
}
