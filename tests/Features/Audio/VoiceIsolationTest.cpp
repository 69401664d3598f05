/*
 * Runs voice isolation on short generated sound files and compares each output with its input.
 * Format and frame count must survive whatever the mix, while the samples may stay the same only
 * at mix 0. Inputs with no usable sound must raise the isolation error instead of giving a result.
 */
#include "Features/Audio/VoiceIsolation.h"

#include "Features/Audio/VoiceIsolationError.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray samplesOf(const QString& wav) {
  QFile f(wav);
  f.open(QIODevice::ReadOnly);
  const QByteArray all = f.readAll();
  // WAV headers differ in length, so the samples are found by their chunk tag. The 8 bytes skipped
  // are the tag and the size after it: a tag at byte 36 puts the first sample at 44.
  const qsizetype data = all.indexOf("data");
  return data < 0 ? QByteArray() : all.mid(data + 8);
}

}

TEST(VoiceIsolationTest, OutputKeepsTheInputsFormatAndFrameCount) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    const char* layout;
    double seconds;
    double mix;
  } rows[] = {
      {"stereo, fully cleaned", "stereo", 1.3, 1.0},
      {"mono, half", "mono", 0.77, 0.5},
      {"mix 0 leaves the sound as it is", "stereo", 0.5, 0.0},
      {"mix above 1 counts as 1", "mono", 0.4, 7.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString input = dir.filePath(QStringLiteral("in-%1.wav").arg(row.name));
    ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i",
                                       QStringLiteral("anoisesrc=amplitude=0.1:s=48000:d=%1").arg(row.seconds), "-af",
                                       QStringLiteral("aformat=channel_layouts=%1").arg(row.layout), "-c:a",
                                       "pcm_f32le", input}));
    const QString output = dir.filePath(QStringLiteral("out-%1.wav").arg(row.name));
    std::vector<double> progress;
    VoiceIsolation::run(input, output, row.mix, [&](double f) { progress.push_back(f); });
    const auto in = VoiceIsolation::readWavFormat(input);
    const auto out = VoiceIsolation::readWavFormat(output);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(out->frames, in->frames);
    EXPECT_EQ(out->channels, in->channels);
    EXPECT_EQ(out->sampleRate, 48000);
    EXPECT_EQ(out->bitsPerSample, 32);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    if (row.mix == 0) {
      // Input and output are both 32-bit float, so an untouched sound can be compared byte for
      // byte, with no rounding to allow for.
      EXPECT_EQ(samplesOf(output), samplesOf(input));
    } else {
      EXPECT_NE(samplesOf(output), samplesOf(input));
    }
  }
}

TEST(VoiceIsolationTest, EmptyOrUnreadableInputFails) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.wav");
  // Zero seconds of silence gives a proper header with no frames after it.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "0", "-c:a", "pcm_f32le", empty}));
  const QString text = dir.filePath("text.wav");
  {
    // The block closes the file, so the text is on disk before it is read.
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins like a WAV file, so looking at the first four bytes isn't enough to reject it.
    f.write("RIFF but not really");
  }
  for (const QString& input : {empty, text, dir.filePath("missing.wav")}) {
    SCOPED_TRACE(input.toStdString());
    try {
      VoiceIsolation::run(input, dir.filePath("out.wav"), 1, {});
      ADD_FAILURE() << "no error";
    } catch (const VoiceIsolationError& e) {
      EXPECT_EQ(e.kind(), VoiceIsolationErrorCase::failed);
    }
  }
}
