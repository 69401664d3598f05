/*
 * Checks the loudness envelope of a sound, a list of levels from 0 to 1 with fifty to the second,
 * from the arithmetic up to whole files. The first tests need no media: they cover the decibel
 * scale, the lookup over a time span and the grouping of samples into blocks. The rest make files
 * with ffmpeg and pass them to Waveform::load, which yields an envelope or nothing. Missing sound,
 * unreadable files and a requested stop must give nothing, whereas silence and damaged streams
 * still give levels.
 */
#include "Features/Captions/Media/Waveform.h"

#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <stop_token>

namespace {

TEST(WaveformTest, LevelOfPeakShowsTheTop48Decibels) {
  struct Row {
    float peak;
    float level;
  };
  // The level is (20 * log10(peak) + 48) / 48, held between 0 and 1. A peak of 0.0630957 is -24 dB
  // and gives 0.5, 0.00398107 is -48 dB and gives 0, and 2.0 is cut to 1. Zero, negative and NaN
  // peaks have no usable logarithm and must give 0.
  const Row rows[] = {
      {1.0f, 1.0f},   {2.0f, 1.0f},    {0.0630957f, 0.5f}, {0.00398107f, 0.0f}, {0.001f, 0.0f},
      {0.0f, 0.0f},   {-1.0f, 0.0f},   {NAN, 0.0f},        {0.5f, (20 * std::log10(0.5f) + 48) / 48},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.peak);
    EXPECT_NEAR(Waveform::levelOfPeak(row.peak), row.level, 1e-4);
  }
}

TEST(WaveformTest, SpanLevelTakesTheHighestLevelItTouches) {
  Waveform wave;
  // A sawtooth from 0 to 0.45 repeats every ten levels, with one spike of 1.0 at level 1. A span
  // that wrongly reaches the spike, or wrongly misses it, changes the result at once.
  for (int i = 0; i < 200; ++i) wave.levels.push_back(i == 1 ? 1.0f : (i % 10) / 20.0f);
  struct Row {
    double from, to;
    float level;
  };
  // Times turn into levels at 0.02 s each, with the end rounded up and excluded: 0.04 to 0.1
  // covers levels 2, 3 and 4, whose highest is 4 / 20 = 0.2.
  const Row rows[] = {
      {0.031, 0.031, 1.0f},   // lo 1, hi 2: the second level
      {0.0, 0.0, 0.0f},       // lo 0, hi raised to 1
      {5.0, 6.0, 0.0f},       // past the end of a 4 s envelope
      {0.04, 0.1, 0.2f},      // levels 2...4
      {0.1, 0.21, 0.45f},     // levels 5...10 hold 0.45 at level 9
      {-3.0, 0.019, 0.0f},    // before the start clamps to level 0
      {3.99, 100.0, 0.45f},   // the last level
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.from << " .. " << row.to);
    EXPECT_FLOAT_EQ(wave.level(row.from, row.to), row.level);
  }
  // An empty envelope answers 0 for any span.
  EXPECT_EQ(Waveform().level(0, 10), 0.0f);
}

TEST(WaveformTest, BuilderRunsBlocksAcrossBuffersAndKeepsThePartialOne) {
  WaveformBuilder builder;
  std::vector<float> samples(250, 0.1f);
  // Negative on purpose: a peak is the largest absolute value, so this must read as full level.
  samples[170] = -1.0f;  // second block
  // The first buffer ends inside the first block, so the builder has to carry its running peak
  // into the next call. The expected result needs a block of 125 to 170 samples: 250 samples then
  // make two levels, and index 170 falls in the second.
  builder.add(samples.data(), 100);
  builder.add(samples.data() + 100, 150);
  const Waveform wave = builder.finish();
  ASSERT_EQ(wave.levels.size(), 2u);
  EXPECT_NEAR(wave.levels[0], Waveform::levelOfPeak(0.1f), 1e-6);
  EXPECT_EQ(wave.levels[1], 1.0f);
}

class WaveformFileTest : public testing::Test {
protected:
  QTemporaryDir dir;
};

TEST_F(WaveformFileTest, ReadsFiftyLevelsASecondWithThePartialLast) {
  // A started level counts as a whole one: 1.01 s * 50 = 50.5 gives 51, and 0.01 s gives 1.
  const std::pair<double, size_t> rows[] = {{1.01, 51}, {0.3, 15}, {0.01, 1}};
  for (const auto& [seconds, count] : rows) {
    SCOPED_TRACE(seconds);
    const QString tone = MediaFixtures::sound(dir.path(), QString("tone-%1").arg(seconds), seconds);
    ASSERT_FALSE(tone.isEmpty());
    const auto wave = Waveform::load(tone);
    ASSERT_TRUE(wave);
    // Must stop the test on a mismatch, since the next checks index into the levels.
    ASSERT_EQ(wave->levels.size(), count);
    // lavfi's sine is at 1/8 of full scale.
    EXPECT_NEAR(wave->levels[count / 2], Waveform::levelOfPeak(0.125f), 0.03);
    // The partial last level has to come from real samples, not from padding with zeros.
    EXPECT_GT(wave->levels.back(), 0.0f);
  }
}

TEST_F(WaveformFileTest, DigitalSilenceIsFlat) {
  const QString quiet = MediaFixtures::sound(dir.path(), "quiet", 0.5, true);
  const auto wave = Waveform::load(quiet);
  ASSERT_TRUE(wave);
  // 0.5 s * 50 = 25: silence keeps its length and is not treated as missing sound.
  EXPECT_EQ(wave->levels.size(), 25u);
  for (float level : wave->levels) EXPECT_EQ(level, 0.0f);
}

TEST_F(WaveformFileTest, ReadsTheFirstAudioStreamInContainerOrder) {
  // Silent mono first, a stereo tone of a higher bit rate second: libav's
  // best-stream choice would take the tone.
  const QString path = dir.filePath("two.mkv");
  // The order of the -map options fixes the order of the streams in the file. Had the tone been
  // read, the levels would be above 0.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono:d=1", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=1,pan=stereo|c0=c0|c1=c0", "-map",
                                     "0:a", "-map", "1:a", "-c:a", "pcm_s16le", "-y", path}));
  const auto wave = Waveform::load(path);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->levels.size(), 50u);
  for (float level : wave->levels) EXPECT_EQ(level, 0.0f);
}

TEST_F(WaveformFileTest, NoWaveformWithoutSoundOrFromBrokenFiles) {
  MediaFixtures::Video silentVideo;
  silentVideo.sound = false;
  silentVideo.seconds = 0.5;
  const QString video = MediaFixtures::video(dir.path(), "mute", silentVideo);
  ASSERT_FALSE(video.isEmpty());
  QFile junk(dir.filePath("junk.m4a"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  // Three different failures: a readable file with no audio stream, bytes that are no media, and a
  // path that doesn't exist.
  for (const QString& path : {video, junk.fileName(), dir.filePath("missing.wav")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(Waveform::load(path));
  }
}

TEST_F(WaveformFileTest, ATruncatedStreamGivesWhatWasRead) {
  const QString tone = MediaFixtures::sound(dir.path(), "long", 3.0, false, "m4a");
  ASSERT_FALSE(tone.isEmpty());
  const QString cut = dir.filePath("cut.aac");
  // The stream is copied into ADTS, where each frame carries its own header, so a decoder can pick
  // up again after damage and needs no index from the lost tail.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", tone, "-c:a", "copy", "-f", "adts", "-y", cut}));
  QFile file(cut);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // Garbage in the middle, the tail cut off.
  for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 600; ++i) bytes[i] = char(i * 37);
  bytes.truncate(bytes.size() * 2 / 3);
  // Reading left the position at the end, so the write must start over from 0, and the resize is
  // needed to drop the old tail.
  file.seek(0);
  file.write(bytes);
  file.resize(bytes.size());
  file.close();
  const auto wave = Waveform::load(cut);
  ASSERT_TRUE(wave);
  // Two thirds of 3 s is roughly 100 levels. The damage begins near level 50, so more than 50
  // shows that reading went on past it, and fewer than 150 that the tail is gone.
  EXPECT_GT(wave->levels.size(), 50u);
  EXPECT_LT(wave->levels.size(), 150u);
}

TEST_F(WaveformFileTest, AStoppedReadGivesNothing) {
  const QString tone = MediaFixtures::sound(dir.path(), "tone", 1.0);
  std::stop_source stop;
  // Stopped before the load begins; unlike a truncated stream, a stopped read returns no partial
  // envelope.
  stop.request_stop();
  EXPECT_FALSE(Waveform::load(tone, stop.get_token()));
}

}
