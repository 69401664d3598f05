/*
 * Checks the samples that CompositionAudioReader delivers when kept ranges of a sound file are
 * joined: total length, the fade around a seam, seeking, silence where sound is lacking, and
 * cancellation. Tests generate a file with ffmpeg in the fixture's temporary folder, build a
 * composition over it and pull interleaved stereo floats through read until it returns 0. Expected
 * values come mostly from a second reader over a single range of the same file, so the joined
 * output is compared with sound that has no seam in it. Positions are counted in frames of one
 * left and one right sample.
 */
#include "Features/Captions/Media/CompositionAudioReader.h"

#include "Support/MediaFixtures.h"

#include "Support/CompositionFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr int rate = CompositionAudioReader::sampleRate;
constexpr int fade = 576;  // 12 ms at 48 kHz

class CompositionAudioReaderTest : public testing::Test {
protected:
  // Returns the path even when ffmpeg fails, because EXPECT_TRUE records the failure without
  // leaving the method.
  QString tone(const QString& name, double seconds) {
    const QString path = QDir(dir.path()).filePath(name + ".wav");
    EXPECT_TRUE(MediaFixtures::ffmpeg(
        {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds), path}));
    return path;
  }
  // Ranges are the kept parts in source seconds, and output time runs through them without gaps:
  // {0, 1} and {1.5, 2} give 1.5 s. The optional path names a separate sound file to play instead
  // of the media's own.
  CaptionComposition composition(const QString& file, const std::vector<std::pair<double, double>>& ranges,
                                 std::optional<QString> audio = std::nullopt) {
    return CaptionComposition::make(CompositionFixtures::media(file, false, true, {0, 0}, 30), ranges, audio);
  }
  // Left channel of everything the reader gives, read in pieces of the given size.
  std::vector<float> left(CompositionAudioReader& reader, std::int64_t piece = 1 << 20) {
    // Two floats per frame, since read counts frames and not samples.
    std::vector<float> all, buffer(std::size_t(piece) * 2);
    // Zero frames marks the end. A short read is fine, because just the frames reported are copied
    // and the loop asks again.
    while (std::int64_t got = reader.read(buffer.data(), piece))
      for (std::int64_t i = 0; i < got; ++i) all.push_back(buffer[std::size_t(i) * 2]);
    return all;
  }
  QTemporaryDir dir;
};

TEST_F(CompositionAudioReaderTest, SeamFadesToSilenceAndIsUntouchedBeyondTwelveMilliseconds) {
  const QString file = tone("tone", 2.0);
  CompositionAudioReader cut(composition(file, {{0, 1}, {1.5, 2.0}}));
  // These two hold one range each and so have no seam; they supply the unfaded samples to which
  // the ramps below are applied.
  CompositionAudioReader first(composition(file, {{0, 1}}));
  CompositionAudioReader second(composition(file, {{1.5, 2.0}}));
  EXPECT_EQ(cut.totalFrames(), 72000);
  // Odd pieces so that reads straddle the seam and the segment boundary.
  const std::vector<float> out = left(cut, 1000), a = left(first), b = left(second);
  ASSERT_EQ(out.size(), 72000u);
  ASSERT_EQ(a.size(), 48000u);
  ASSERT_EQ(b.size(), 24000u);

  // The fade reaches exact zero on the first frame of the second range, which is frame 1.0 *
  // 48000.
  EXPECT_EQ(out[48000], 0.0f);
  for (int n = 0; n < 48000 - fade; n += 97) ASSERT_EQ(out[n], a[n]) << n;
  // The gain falls linearly towards the seam: at j = 576 it is 1, at j = 288 one half, and on the
  // last frame before the seam 1/576.
  for (int j = 1; j <= fade; ++j) ASSERT_NEAR(out[48000 - j], a[48000 - j] * j / double(fade), 1e-5) << j;
  // The rise mirrors the fall, from gain 0 at k = 0 to 575/576 at k = 575; from k = 576 on,
  // samples must match bit for bit.
  for (int k = 0; k < fade; ++k) ASSERT_NEAR(out[48000 + k], b[k] * k / double(fade), 1e-5) << k;
  for (int k = fade; k < 24000; ++k) ASSERT_EQ(out[48000 + k], b[k]) << k;
  // The tone (lavfi sine at 1/8, mono spread over two channels) really is there.
  EXPECT_GT(*std::max_element(b.begin(), b.begin() + 100), 0.05f);
}

TEST_F(CompositionAudioReaderTest, ResampledSourceKeepsItsLengthAndFadesAtTheSeam) {
  // 44.1 kHz stereo, resampled to 48 kHz.
  const QString file = MediaFixtures::sound(dir.path(), "cd", 2.0);
  CompositionAudioReader cut(composition(file, {{0, 1}, {1.5, 2.0}}));
  const std::vector<float> out = left(cut, 777);
  ASSERT_EQ(out.size(), 72000u);
  // A small tolerance instead of exact zero, unlike the test without resampling.
  EXPECT_LT(std::abs(out[48000]), 0.01f);
  auto loudest = [&](int from, int to) {
    float m = 0;
    for (int i = from; i < to; ++i) m = std::max(m, std::abs(out[std::size_t(i)]));
    return m;
  };
  EXPECT_GT(loudest(1000, 47000), 0.05f);
  EXPECT_GT(loudest(49000, 71000), 0.05f);
  // Within 10 frames of the seam a 576-frame ramp lets through at most 10/576, under 2 percent,
  // while 49000 lies 1000 frames past the seam and is at full level.
  EXPECT_LT(loudest(47990, 48010), loudest(49000, 49100) / 4);
}

TEST_F(CompositionAudioReaderTest, SeekStartsAtTheMappedSourceSample) {
  const QString file = tone("tone", 2.0);
  CompositionAudioReader cut(composition(file, {{0, 1}, {1.5, 2.0}}));
  CompositionAudioReader second(composition(file, {{1.5, 2.0}}));
  const std::vector<float> b = left(second);
  // The order goes forward, back across the seam and forward again on one reader, so a seek must
  // not depend on what was read before. The three places lie more than 576 frames from the seam,
  // where exact equality holds.
  for (double output : {1.2, 0.3, 1.45}) {
    SCOPED_TRACE(output);
    cut.seek(LibAv::ticksFromSeconds(output));
    std::vector<float> piece(200);
    ASSERT_EQ(cut.read(piece.data(), 100), 100);
    if (output < 1.0) {
      // Before the seam, output time equals source time, so an uncut reader seeked to the same
      // time is the reference.
      CompositionAudioReader whole(composition(file, {{0, 2}}));
      whole.seek(LibAv::ticksFromSeconds(output));
      std::vector<float> reference(200);
      whole.read(reference.data(), 100);
      EXPECT_EQ(piece, reference);
    } else {
      // Output 1.2 s is 0.2 s into the second range, frame 9600 of b. Rounding matters: 1.2 - 1.0
      // is slightly below 0.2 in binary, and truncation would give 9599.
      const int at = int(std::lround((output - 1.0) * rate));
      for (int i = 0; i < 100; ++i) ASSERT_EQ(piece[std::size_t(i) * 2], b[std::size_t(at + i)]) << i;
    }
  }
}

TEST_F(CompositionAudioReaderTest, SeparateSoundThatEndsEarlyLeavesSilence) {
  MediaFixtures::Video options;
  options.seconds = 2.0;
  const QString clip = MediaFixtures::video(dir.path(), "clip", options);
  const QString clean = tone("clean", 1.0);
  // The range 0.5 to 1.5 s applies to the separate sound as well, which lasts 1 s: half a second
  // of tone remains, then nothing. Falling back to the clip's own sound would break the silence
  // check.
  CompositionAudioReader reader(CaptionComposition::make(CompositionFixtures::media(clip, true, true, {320, 180}, 30), {{0.5, 1.5}}, clean));
  const std::vector<float> out = left(reader);
  ASSERT_EQ(out.size(), 48000u);
  EXPECT_GT(*std::max_element(out.begin(), out.begin() + 24000), 0.05f);
  // The sound ends at frame 24000; the 100 extra frames leave room for a soft end.
  EXPECT_TRUE(std::all_of(out.begin() + 24100, out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(CompositionAudioReaderTest, MediaWithoutSoundReadsSilenceOfTheWholeLength) {
  MediaFixtures::Video options;
  options.seconds = 1.0;
  options.sound = false;
  const QString clip = MediaFixtures::video(dir.path(), "silent", options);
  // 0.25 s and 0.5 s kept make 0.75 s, or 36000 frames, even with no sound track to count them
  // from.
  CompositionAudioReader reader(CaptionComposition::make(CompositionFixtures::media(clip, true, false, {320, 180}, 30), {{0, 0.25}, {0.5, 1.0}}));
  const std::vector<float> out = left(reader);
  EXPECT_EQ(out.size(), 36000u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(CompositionAudioReaderTest, StopRequestCancelsTheNextRead) {
  std::stop_source stop;
  CompositionAudioReader reader(composition(tone("tone", 1.0), {{0, 1}}), stop.get_token());
  std::vector<float> buffer(2048);
  // Takes 1024 of 48000 frames, so the later exception cannot be confused with the end of the
  // sound.
  ASSERT_EQ(reader.read(buffer.data(), 1024), 1024);
  stop.request_stop();
  EXPECT_THROW(reader.read(buffer.data(), 1024), Cancelled);
}

}
