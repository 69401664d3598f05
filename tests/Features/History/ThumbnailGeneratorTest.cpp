/*
 * Runs the thumbnail generator on real files, mostly written by ffmpeg into a sandbox folder. The
 * fixture supplies that folder, a maker of still pictures and a size in points; the tests hand
 * file, media kind and size to the generator and compare the pixel size of what comes back. They
 * cover scaling and orientation, cover art of audio files, and input that must give no image.
 */
#include "Features/History/ThumbnailGenerator.h"

#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

namespace {

class ThumbnailGeneratorTest : public ::testing::Test {
protected:
  QString folder() const { return sandbox.home(); }

  // A still picture made by ffmpeg: testsrc2 at the given size.
  QString picture(const QString& name, int width, int height) {
    const QString path = QDir(folder()).filePath(name);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. After a
    // failed ffmpeg run the path is still returned and the test goes on.
    EXPECT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2").arg(width).arg(height),
                                       "-frames:v", "1", path}));
    return path;
  }

  Sandbox sandbox;
  const QSize points{128, 72};
};

TEST_F(ThumbnailGeneratorTest, VideosAndImagesFitTwiceThePointSizeUpright) {
  // Expected sizes fit into 256 x 144 with the proportions kept. The 200 x 400 picture is bound by
  // its height: 144 high and 200 * 144 / 400 = 72 wide. The turned clip is 9:16, so 144 * 9 / 16 =
  // 81 wide.
  const struct {
    const char* name;
    QString file;
    MediaKind kind;
    QSize expected;
  } rows[] = {
      {"landscape video", MediaFixtures::video(folder(), "wide", {}), MediaKind::video, {256, 144}},
      {"quarter-turned video", MediaFixtures::video(folder(), "turned", {.rotation = 90}), MediaKind::video, {81, 144}},
      {"short silent video", MediaFixtures::video(folder(), "short", {.seconds = 0.2, .sound = false}), MediaKind::video,
       {256, 144}},
      {"png image", picture("still.png", 200, 400), MediaKind::image, {72, 144}},
      {"image Qt cannot read", picture("still.tga", 640, 360), MediaKind::image, {256, 144}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto image = ThumbnailGenerator::generate(row.file, row.kind, points);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), row.expected);
    // testsrc2 is colourful everywhere: a real picture, not a blank one.
    EXPECT_GT(image->convertToFormat(QImage::Format_Grayscale8).pixelColor(image->width() / 2, image->height() / 2).value(), 0);
  }
}

TEST_F(ThumbnailGeneratorTest, AudioGivesItsCoverArtAndNeverAFrame) {
  const QString cover = picture("cover.png", 64, 48);
  const QString plain = MediaFixtures::sound(folder(), "plain", 1.0, false, "mp3");
  const QString withCover = QDir(folder()).filePath("covered.mp3");
  // Takes the sound from the first input and the picture from the second, copies both and marks
  // the picture as attached, which makes it cover art and not an ordinary video track.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", plain, "-i", cover, "-map", "0", "-map", "1", "-c", "copy",
                                     "-disposition:v", "attached_pic", "-id3v2_version", "3", withCover}));

  const auto art = ThumbnailGenerator::generate(withCover, MediaKind::audio, points);
  ASSERT_TRUE(art.has_value());
  // The cover is smaller than 256 x 144 and keeps its own size: pictures are scaled down, not up.
  EXPECT_EQ(art->size(), QSize(64, 48));
  EXPECT_EQ(ThumbnailGenerator::artwork(withCover)->size(), QSize(64, 48));

  EXPECT_EQ(ThumbnailGenerator::generate(plain, MediaKind::audio, points), std::nullopt);
  // A video asked for as audio has no artwork; its frames are not used.
  EXPECT_EQ(ThumbnailGenerator::generate(MediaFixtures::video(folder(), "clip"), MediaKind::audio, points),
            std::nullopt);
}

TEST_F(ThumbnailGeneratorTest, MissingAndUnreadableFilesGiveNoImage) {
  const QString broken = sandbox.write("broken.mp4", QByteArray(4096, 'x'));
  const QString fakeImage = sandbox.write("fake.png", "not a picture");
  const QString gone = QDir(folder()).filePath("gone.mp4");
  // The kind is passed apart from the file name, so each path is tried under each kind, mismatches
  // such as a .png asked for as audio included.
  for (MediaKind kind : allMediaKinds) {
    SCOPED_TRACE(toString(kind).toStdString());
    EXPECT_EQ(ThumbnailGenerator::generate(gone, kind, points), std::nullopt);
    EXPECT_EQ(ThumbnailGenerator::generate(broken, kind, points), std::nullopt);
    EXPECT_EQ(ThumbnailGenerator::generate(fakeImage, kind, points), std::nullopt);
    // A folder exists but is no file, which a mere check for existence would let through.
    EXPECT_EQ(ThumbnailGenerator::generate(folder(), kind, points), std::nullopt);
  }
}

}  // namespace
