/*
 * Tests the clean-voice job from end to end with real ffmpeg runs on generated noisy speech, and
 * the step that turns ffmpeg's loudness report into a filter chain. The job decodes, isolates the
 * voice, measures its loudness and renders clean.wav, leaving its working files in the given
 * folder. Failures are staged by putting a shell script in place of ffmpeg: it misbehaves for one
 * kind of command line and passes the others to the real program. Each test then checks the error,
 * the processes left running or the files left behind.
 */
#include "Features/Audio/CleanAudio.h"

#include "Core/ProcessRunner.h"
#include "Features/Audio/VoiceIsolation.h"
#include "Features/Audio/VoiceIsolationError.h"
#include "Features/Files/MediaError.h"
#include "Support/HelperFolder.h"
#include "Support/MediaFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <future>
#include <mutex>
#include <thread>

namespace {

// Tone "words" at 0.5-1.5 s and 2.5-3.5 s over steady white noise, mono 44.1 kHz.
QString noisySpeech(const QString& folder) {
  const QString path = QDir(folder).filePath("talk.wav");
  // The doubled backslashes reach ffmpeg as single ones and keep the commas inside between() from
  // ending the filter. The fixed seed gives the same noise on each run, and normalize=0 makes amix
  // add the two sources at their set levels.
  const bool ok = MediaFixtures::ffmpeg(
      {"-f", "lavfi", "-i",
       "aevalsrc='0.3*sin(2*PI*220*t)*gt(between(t\\,0.5\\,1.5)+between(t\\,2.5\\,3.5)\\,0)':s=44100:d=4", "-f",
       "lavfi", "-i", "anoisesrc=color=white:amplitude=0.02:seed=7:s=44100:d=4", "-filter_complex",
       "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=mono", "-c:a", "pcm_s16le", path});
  return ok ? path : QString();
}

// ffmpeg's own measurement of a stretch of a file: RMS level in dB.
double rmsLevel(const QString& file, double from, double to) {
  QString errors;
  QProcess p;
  p.start(TESSIK_REAL_FFMPEG, {"-hide_banner", "-i", file, "-af",
                               QStringLiteral("atrim=%1:%2,astats=measure_overall=RMS_level:measure_perchannel=none")
                                   .arg(from)
                                   .arg(to),
                               "-f", "null", "-"});
  p.waitForFinished(60000);
  const auto m = QRegularExpression("RMS level dB: (-?[0-9.]+|-inf)").match(QString::fromUtf8(p.readAllStandardError()));
  return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

double integratedLoudness(const QString& file) {
  QProcess p;
  p.start(TESSIK_REAL_FFMPEG, {"-hide_banner", "-i", file, "-af", "ebur128", "-f", "null", "-"});
  p.waitForFinished(60000);
  const QString text = QString::fromUtf8(p.readAllStandardError());
  // The ebur128 filter also logs a running I: value as it goes, so the pattern asks for the
  // summary heading in front of it.
  const auto m = QRegularExpression(R"(Integrated loudness:\s+I:\s+(-?[0-9.]+) LUFS)").match(text);
  return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

}

TEST(CleanAudioTest, LoudnessChainCarriesTheMeasurementOrFallsBack) {
  // Shaped like loudnorm's JSON report, where the numbers are strings. Only the four input values
  // and the offset reach the chain, copied as text: -7.10 keeps its last zero.
  const QString measured = R"({
	"input_i" : "-23.54",
	"input_tp" : "-7.10",
	"input_lra" : "3.20",
	"input_thresh" : "-33.91",
	"output_i" : "-14.20",
	"normalization_type" : "dynamic",
	"target_offset" : "0.05"
})";
  const QString chain =
      "loudnorm=I=-14:TP=-1.5:LRA=11:measured_I=-23.54:measured_TP=-7.10:measured_LRA=3.20:measured_thresh=-33.91:"
      "offset=0.05:linear=true,aresample=48000";
  // Both results end in the same resampling, so the output is 48 kHz whether or not the
  // measurement could be used.
  const QString fallback = "aresample=48000";
  // replace() changes a string in place, so each row works on a fresh copy of the report.
  const auto with = [&](const QString& from, const QString& to) { return QString(measured).replace(from, to); };
  const struct {
    const char* name;
    QString text;
    QString expected;
  } rows[] = {
      {"measured", measured, chain},
      {"the last block wins", "[Parsed_x] {\"junk\": 1}\n[Parsed_loudnorm_1 @ 0x55]\n" + measured, chain},
      {"last close before last open", measured + "\n{ trailing", fallback},
      {"minus infinity", with("-23.54", "-inf"), fallback},
      {"exactly -40", with("-23.54", "-40.00"), fallback},
      {"near silence", with("-23.54", "-70.00"), fallback},
      {"not a number", with("-23.54", "loud"), fallback},
      {"a value that is not a string", with("\"0.05\"", "0.05"), fallback},
      {"a key missing", with("\"input_thresh\"", "\"thresh\""), fallback},
      {"filter syntax in a value", with("\"0.05\"", "\"0.05:linear=false,volume=20\""), fallback},
      {"a value outside loudnorm's range", with("-7.10", "120"), fallback},
      {"no braces", "Error while filtering", fallback},
      {"empty", "", fallback},
      {"broken json", "{ \"input_i\" : }", fallback},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CleanAudio::loudnessChain(row.text), row.expected);
  }
}

TEST(CleanAudioTest, VoiceIsCleanedAndNormalisedToStereo48kHz) {
  QTemporaryDir dir;
  const QString source = noisySpeech(dir.path());
  ASSERT_FALSE(source.isEmpty());
  std::vector<double> progress;
  const QString clean = CleanAudio::voice(source, dir.path(), [&](double f) { progress.push_back(f); });
  EXPECT_EQ(clean, dir.filePath("clean.wav"));

  const auto voice = VoiceIsolation::readWavFormat(dir.filePath("voice.wav"));
  const auto isolated = VoiceIsolation::readWavFormat(dir.filePath("isolated.wav"));
  const auto result = VoiceIsolation::readWavFormat(clean);
  ASSERT_TRUE(voice && isolated && result);
  EXPECT_EQ(voice->channels, 1) << "a mono source stays mono until the last pass";
  EXPECT_EQ(voice->sampleRate, 48000);
  EXPECT_EQ(voice->bitsPerSample, 32);
  EXPECT_EQ(isolated->channels, 1);
  EXPECT_EQ(isolated->bitsPerSample, 32);
  EXPECT_EQ(isolated->frames, voice->frames);
  EXPECT_EQ(result->channels, 2);
  EXPECT_EQ(result->sampleRate, 48000);
  EXPECT_EQ(result->bitsPerSample, 24);
  // Allows 960 frames, or 20 ms, of difference, since the last pass runs through filters that may
  // not return exactly the same length.
  EXPECT_NEAR(double(result->frames), double(voice->frames), 48000 * 0.02);

  QFile chain(dir.filePath("loudness.txt"));
  ASSERT_TRUE(chain.open(QIODevice::ReadOnly));
  // Shows that the measured chain was used: the fallback has no loudnorm, and the loudness check
  // below could then pass only by luck.
  EXPECT_TRUE(chain.readAll().startsWith("aformat=channel_layouts=stereo,loudnorm=I=-14:TP=-1.5:LRA=11:measured_I="));

  EXPECT_NEAR(integratedLoudness(clean), -14, 1.0);
  // The first stretch lies inside the word at 0.5-1.5 s, the second in the gap at 1.5-2.5 s, both
  // away from the edges. Subtracting them cancels the overall gain added by normalising, so a rise
  // can only come from quieter noise: from 20 dB before, more than 32 dB is needed after.
  const double before = rmsLevel(source, 0.7, 1.3) - rmsLevel(source, 1.8, 2.3);
  const double after = rmsLevel(clean, 0.7, 1.3) - rmsLevel(clean, 1.8, 2.3);
  EXPECT_GT(after, before + 12) << "noise between the words drops against the voice: " << before << " dB -> " << after;

  ASSERT_GE(progress.size(), 3u);
  EXPECT_DOUBLE_EQ(progress.front(), 0.1);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress must also move between the opening 0.1 and the end, so a job that reports only its
  // start and finish fails here.
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double f) { return f > 0.1 && f <= 0.85; }));
}

TEST(CleanAudioTest, FailuresGiveTheirErrors) {
  QTemporaryDir dir;
  MediaFixtures::Video mute;
  mute.sound = false;
  mute.seconds = 0.5;
  const QString silentVideo = MediaFixtures::video(dir.path(), "mute", mute);
  const QString speech = noisySpeech(dir.path());
  ASSERT_FALSE(silentVideo.isEmpty() || speech.isEmpty());
  try {
    CleanAudio::voice(silentVideo, dir.path(), {});
    ADD_FAILURE() << "a video without sound was cleaned";
  } catch (const VoiceIsolationError& e) {
    EXPECT_EQ(e.kind(), VoiceIsolationErrorCase::failed);
    EXPECT_EQ(e.message(), "Tessik couldn't clean the sound in this file.");
  }
  {
    HelperFolder helpers(/*withFfmpeg=*/false);
    try {
      CleanAudio::voice(speech, dir.path(), {});
      ADD_FAILURE() << "ran without ffmpeg";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaErrorCase::toolMissing);
    }
  }
  {
    // An ffmpeg built without the denoiser answers its filter help as the real program does.
    HelperFolder helpers(/*withFfmpeg=*/false);
    // The help request is known by its second argument. The answer still exits with 0, so only the
    // printed text can tell that the filter is missing; other commands go on to the real ffmpeg.
    helpers.script("ffmpeg", "if [ \"$2\" = -h ]; then echo \"Unknown filter '${3#filter=}'.\"; exit 0; fi\nexec " +
                                 QByteArray(TESSIK_REAL_FFMPEG) + " \"$@\"\n");
    try {
      CleanAudio::voice(speech, dir.path(), {});
      ADD_FAILURE() << "isolated without a denoiser";
    } catch (const VoiceIsolationError& e) {
      EXPECT_EQ(e.kind(), VoiceIsolationErrorCase::unavailable);
      EXPECT_EQ(e.message(), "This computer can't separate voices from noise.");
    }
  }
}

// A look for the denoiser that ffmpeg never answered (killed here) fails that
// one job without deciding anything: the next clean-voice job asks again.
TEST(CleanAudioTest, DenoiserProbeThatWasKilledIsAskedAgain) {
  QTemporaryDir dir;
  const QString speech = noisySpeech(dir.path());
  ASSERT_FALSE(speech.isEmpty());
  HelperFolder helpers(/*withFfmpeg=*/false);
  const QString killed = QDir(dir.path()).filePath("probe-killed");
  // The marker file makes this happen once: the first help request creates it and the shell kills
  // itself, and later requests find it and reach the real program.
  helpers.script("ffmpeg", "if [ \"$2\" = -h ] && [ ! -e '" + killed.toUtf8() + "' ]; then : > '" + killed.toUtf8() +
                               "'; kill -9 $$; fi\nexec " + QByteArray(TESSIK_REAL_FFMPEG) + " \"$@\"\n");
  try {
    CleanAudio::voice(speech, dir.path(), {});
    ADD_FAILURE() << "cleaned without an answer about the denoiser";
  } catch (const VoiceIsolationError& e) {
    EXPECT_EQ(e.kind(), VoiceIsolationErrorCase::failed);
  }
  // Proves that the failure came from the killed probe and not from something earlier in the job.
  ASSERT_TRUE(QFile::exists(killed));
  const QString clean = CleanAudio::voice(speech, dir.path(), {});
  EXPECT_EQ(QFileInfo(clean).fileName(), "clean.wav");
  const auto format = VoiceIsolation::readWavFormat(clean);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->channels, 2);
  // More than three of the four seconds must be there, so an empty or cut-off file doesn't count
  // as success.
  EXPECT_GT(format->frames, 48000 * 3);
}

// The helper runs of a clean-voice job, each by what only its command line holds.
const struct {
  const char* pass;
  QByteArray pattern;
} passes[] = {
    {"decode", "*'0:a:0'*"},
    {"isolate", "*whole_len*"},
    {"measure", "*print_format=json*"},
    {"render", "*-filter_script:a*"},
};

// Noisy speech and a stand-in ffmpeg that is the real one except in one pass.
class CleanAudioPassTest : public testing::Test {
protected:
  void SetUp() override {
    speech = noisySpeech(dir.path());
    // A fatal failure in SetUp() keeps the test body from running, so the tests can take the
    // speech file for granted.
    ASSERT_FALSE(speech.isEmpty());
  }
  static void inPass(HelperFolder& helpers, const QByteArray& pattern, const QByteArray& commands) {
    // Commands that neither exit nor replace the shell would fall through to the real ffmpeg, so
    // the tests use exec or kill to end the pass there.
    helpers.script("ffmpeg", "case \"$*\" in " + pattern + ") " + commands + ";; esac\nexec " +
                                 QByteArray(TESSIK_REAL_FFMPEG) + " \"$@\"\n");
  }
  QTemporaryDir dir;
  QString speech;
};

TEST_F(CleanAudioPassTest, CancellingInAnyPassStopsTheHelperAndLeavesNoFile) {
  for (const auto& row : passes) {
    SCOPED_TRACE(row.pass);
    HelperFolder helpers(/*withFfmpeg=*/false);
    QTemporaryDir work;
    const QString marker = work.filePath("stalled");
    // The marker tells the test that the pass has begun. With exec, sleep takes over the shell's
    // own process, so stopping the helper leaves no child behind.
    inPass(helpers, row.pattern, "touch '" + marker.toUtf8() + "'; exec sleep 60");
    std::stop_source stop;
    // The job borrows locals by reference. This future is declared after them and its destructor
    // waits for the job, so they stay valid even if an assertion returns early.
    auto cleaning = std::async(std::launch::async, [&] {
      try {
        CleanAudio::voice(speech, work.path(), {}, stop.get_token());
      } catch (const Cancelled&) {
        return true;
      }
      return false;
    });
    ASSERT_TRUE(TestSupport::waitForFile(marker, 30000));
    stop.request_stop();
    // Twenty seconds is well under the 60 s sleep, so finishing in time shows that the helper was
    // stopped and didn't just run out.
    ASSERT_EQ(cleaning.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(cleaning.get());
    EXPECT_EQ(ProcessRunner::runningCount(), 0u);
    // The marker has neither extension, so only the job's own sound and text files count here.
    EXPECT_EQ(QDir(work.path()).entryList({"*.wav", "*.txt"}, QDir::Files), QStringList{});
  }
}

TEST_F(CleanAudioPassTest, AHelperKilledInAnyPassIsAnError) {
  for (const auto& row : passes) {
    SCOPED_TRACE(row.pass);
    HelperFolder helpers(/*withFfmpeg=*/false);
    QTemporaryDir work;
    inPass(helpers, row.pattern, "kill -KILL $$");
    try {
      const QString clean = CleanAudio::voice(speech, work.path(), {});
      ADD_FAILURE() << "a killed pass gave " << clean.toStdString();
    } catch (const VoiceIsolationError& e) {
      // This holds for the measuring pass too: unreadable measurements fall back to plain
      // resampling, but a helper that died is an error.
      EXPECT_EQ(e.kind(), VoiceIsolationErrorCase::failed);
    }
  }
}

TEST_F(CleanAudioPassTest, AHelperSilentInAnyPassIsStoppedWithAnError) {
  // Healthy passes report twice a second; a stand-in that hangs says nothing.
  ProcessRunner::setProgressQuietLimit(std::chrono::milliseconds(2500));
  struct Restore {
    // The limit applies to the whole process, so it is undone by a destructor, which also runs
    // when the test leaves early.
    ~Restore() { ProcessRunner::setProgressQuietLimit({}); }
  } restore;
  for (const auto& row : passes) {
    SCOPED_TRACE(row.pass);
    HelperFolder helpers(/*withFfmpeg=*/false);
    QTemporaryDir work;
    inPass(helpers, row.pattern, "exec sleep 60");
    try {
      const QString clean = CleanAudio::voice(speech, work.path(), {});
      ADD_FAILURE() << "a hung pass gave " << clean.toStdString();
    } catch (const VoiceIsolationError& e) {
      EXPECT_EQ(e.kind(), VoiceIsolationErrorCase::stalled);
      EXPECT_EQ(e.message(), "Tessik stopped cleaning the sound: reading this file made no progress.");
    }
    EXPECT_EQ(ProcessRunner::runningCount(), 0u);
  }
}
