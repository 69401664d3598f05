/*
 * Checks how a media file becomes something the caption editor can play. The first tests compare
 * plain decisions: which streams are wanted, which frame rate to use, and which ffmpeg argument
 * lists to try in turn. The others generate real files and pass them to load, which describes a
 * playable file in place and otherwise writes a proxy into the cache folder and describes that.
 * Tests of failing, silent and cancelled proxy runs put a shell script in place of ffmpeg and read
 * its log to count the attempts. Posters and cover art are checked on the described media and on
 * song files.
 */
#include "Features/Captions/Media/CaptionMediaLoader.h"

#include "Core/Places.h"
#include "Core/ProcessRunner.h"
#include "Features/Files/MediaError.h"
#include "Support/HelperFolder.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Thrown.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <future>
#include <thread>

using TestSupport::thrownCase;

namespace {

// These paths need not exist, as the plan test compares argument lists and runs nothing.
const QString source = "/in/clip.mov";
const QString cache = "/cache/DOC";

// The head shared by all attempts. The -y flag lets a later attempt write over what a failed one
// left at the same output path, and -progress sends regular reports to standard output, by which a
// working run can be told from a hung one.
QStringList opening() { return {"-hide_banner", "-nostdin", "-nostats", "-y", "-progress", "pipe:1", "-i", source}; }
// The shared tail drops subtitle and data streams and the source's metadata. With +faststart the
// index is moved to the front of the finished file, so a player finds it without reading to the
// end.
QStringList closing(const QString& output) {
  return {"-sn", "-dn", "-map_metadata", "-1", "-movflags", "+faststart", cache + "/" + output};
}
// The yuv420p format stores colour at half size in both directions, so both sides must be even:
// 2*trunc(1081/2) gives 1080.
const QString crop = "crop=w='2*trunc(iw/2)':h='2*trunc(ih/2)',format=yuv420p";

// The arguments for a picture re-encode, in the exact order the plan must give them. The
// expression forces a key frame once t reaches n_forced*2, so at 0, 2, 4 s and so on whatever the
// frame rate, and -forced-idr makes these frames ones a player can start from. The hvc1 tag is for
// HEVC only, which some players refuse in an MP4 file under its other tag.
QStringList encode(const char* encoder, const char* bits, bool tag = false) {
  QStringList a{"-map", "0:v:0", "-vf", crop, "-c:v", encoder, "-b:v", bits, "-preset", "veryfast"};
  a << "-force_key_frames" << "expr:gte(t,n_forced*2)" << "-forced-idr" << "1";
  if (tag) a << "-tag:v" << "hvc1";
  return a;
}
const QStringList aacSound{"-map", "0:a:0", "-c:a", "aac", "-b:a", "192k"};
const QStringList copiedSound{"-map", "0:a:0", "-c:a", "copy"};

ProbedFile probed(MediaKind kind, const char* format, std::optional<int> w, std::optional<int> h,
                  std::optional<QString> video, std::optional<QString> audio) {
  return ProbedFile{kind, format, w, h, video, audio};
}

// Writes a one-second stream with no container around it. An empty string means ffmpeg failed,
// which the caller has to check.
QString makeRawH264(const QString& folder) {
  const QString path = QDir(folder).filePath("camera.h264");
  if (!MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264",
                              "-preset", "ultrafast", "-f", "h264", path}))
    return {};
  return path;
}

// A bare H.264 stream: ffprobe reads it, but it has no length to play by, so it needs a proxy.
class CaptionMediaLoaderProxyTest : public ::testing::Test {
protected:
  // Makes the stream before any test body can put a fake ffmpeg in place. A failed assertion in
  // SetUp also keeps the test body from running.
  void SetUp() override {
    raw = makeRawH264(dir.path());
    ASSERT_FALSE(raw.isEmpty());
  }
  Sandbox sandbox;
  QTemporaryDir dir;
  QString raw;
};

// Makes the cover first, because the second run reads it as an input. The attached_pic mark is
// what sets the picture apart from a real video stream. Returns an empty string if either run
// fails.
QString makeSongWithCover(const QString& folder) {
  const QString cover = QDir(folder).filePath("cover.png");
  const QString song = QDir(folder).filePath("song.mp3");
  if (!MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:duration=0.1", "-frames:v", "1", cover}) ||
      !MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-i", cover, "-map", "0", "-map", "1", "-c:a",
                              "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", song}))
    return {};
  return song;
}

}

TEST(CaptionMediaLoaderTest, ProxyPlanCopiesWhatItCanAndReEncodesLast) {
  // The bit rate is width * height * 6, held between 4 and 80 million: 1920 * 1080 * 6 = 12441600,
  // while 5120 by 2880 would give 88473600 and is capped. Attempts go from cheap to sure: streams
  // that can be copied are copied first, and the last attempt re-encodes everything. If nothing
  // can be copied, there is just that one attempt.
  const struct {
    const char* name;
    ProbedFile file;
    QString output;
    std::vector<QStringList> attempts;
  } rows[] = {
      {"h264 with mp3: copy the picture, then re-encode both",
       probed(MediaKind::video, "MOV", 1920, 1080, "h264", "mp3"), "preview.mp4",
       {opening() + QStringList{"-map", "0:v:0", "-c:v", "copy"} + aacSound + closing("preview.mp4"),
        opening() + encode("libx264", "12441600") + aacSound + closing("preview.mp4")}},
      {"prores with pcm: one full re-encode", probed(MediaKind::video, "MOV", 3840, 2160, "prores", "pcm_s16le"),
       "preview.mp4", {opening() + encode("libx264", "49766400") + aacSound + closing("preview.mp4")}},
      {"hevc with aac: copy both with the hvc1 tag first",
       probed(MediaKind::video, "MKV", 1280, 720, "hevc", "aac"), "preview.mp4",
       {opening() + QStringList{"-map", "0:v:0", "-c:v", "copy", "-tag:v", "hvc1"} + copiedSound +
            closing("preview.mp4"),
        opening() + encode("libx264", "5529600") + aacSound + closing("preview.mp4")}},
      {"above 4096 pixels: hevc, capped at 80 Mbit", probed(MediaKind::video, "MOV", 5120, 2880, "prores", std::nullopt),
       "preview.mp4", {opening() + encode("libx265", "80000000", true) + closing("preview.mp4")}},
      {"small picture: the 4 Mbit floor", probed(MediaKind::video, "AVI", 640, 360, "mpeg4", std::nullopt),
       "preview.mp4", {opening() + encode("libx264", "4000000") + closing("preview.mp4")}},
      {"unknown size counts as 1920 by 1080", probed(MediaKind::video, "WMV", std::nullopt, std::nullopt, "wmv3", "wmav2"),
       "preview.mp4", {opening() + encode("libx264", "12441600") + aacSound + closing("preview.mp4")}},
      {"mp3 with cover art: sound only", probed(MediaKind::audio, "MP3", 500, 500, "mjpeg", "mp3"), "preview.m4a",
       {opening() + aacSound + closing("preview.m4a")}},
      {"aac sound only: copy, then re-encode", probed(MediaKind::audio, "AAC", std::nullopt, std::nullopt, std::nullopt, "aac"),
       "preview.m4a", {opening() + copiedSound + closing("preview.m4a"), opening() + aacSound + closing("preview.m4a")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto plan = CaptionMediaLoader::proxyPlan(source, cache, row.file);
    EXPECT_EQ(plan.output, cache + "/" + row.output);
    // The lengths must match before the loop below indexes both lists.
    ASSERT_EQ(plan.attempts.size(), row.attempts.size());
    for (std::size_t i = 0; i < row.attempts.size(); ++i) EXPECT_EQ(plan.attempts[i], row.attempts[i]) << "attempt " << i;
  }
}

// The kind of the file decides what a picture means. In an audio file it is cover art and is left
// out, so an audio file with nothing else counts as empty; in a video file the same png stream is
// wanted.
TEST(CaptionMediaLoaderTest, WantedStreamsRefuseImagesAndFilesWithNothingToPlay) {
  const struct {
    const char* name;
    ProbedFile file;
    std::optional<CaptionMediaErrorCase> error;
    // Picture first, then sound. Rows that expect an error leave this at its default, and it is
    // not compared.
    std::pair<bool, bool> wanted;
  } rows[] = {
      {"image extension", probed(MediaKind::image, "PNG", 64, 48, "png", std::nullopt), CaptionMediaErrorCase::unreadable, {}},
      {"audio kind with only a picture", probed(MediaKind::audio, "MKA", 64, 48, "png", std::nullopt),
       CaptionMediaErrorCase::empty, {}},
      {"video kind with a png picture is still video", probed(MediaKind::video, "MKV", 64, 48, "png", std::nullopt),
       std::nullopt, {true, false}},
      {"cover art is not wanted", probed(MediaKind::audio, "M4A", 64, 48, "mjpeg", "aac"), std::nullopt, {false, true}},
      {"video with sound", probed(MediaKind::video, "MP4", 64, 48, "h264", "aac"), std::nullopt, {true, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.error) {
      EXPECT_EQ(thrownCase<CaptionMediaError>([&] { CaptionMediaLoader::wantedStreams(row.file); }), row.error);
    } else {
      EXPECT_EQ(CaptionMediaLoader::wantedStreams(row.file), row.wanted);
    }
  }
  EXPECT_EQ(CaptionMediaError(CaptionMediaErrorCase::unreadable).message(), "Tessik can't play this file.");
  EXPECT_EQ(CaptionMediaError(CaptionMediaErrorCase::empty).message(), "This file has no video or sound.");
}

TEST(CaptionMediaLoaderTest, FrameRateStaysWithinTenAndSixty) {
  // A nominal rate within range wins, even over a slightly different shortest frame. If it is zero
  // or too high, the shortest frame decides when it gives a believable rate: 1/50 s turns 300 into
  // 50, but 1/1000 s is ignored. With no help from it, 120 is held to 60 and an unknown rate
  // becomes 30. A shortest frame of 0 counts as unknown, so nothing is divided by it.
  const struct {
    double nominal;
    std::optional<double> shortest;
    double expected;
  } rows[] = {
      {25, std::nullopt, 25},     {29.97, 1 / 30.0, 29.97}, {0, 1 / 25.0, 25}, {120, std::nullopt, 60},
      {5, std::nullopt, 10},      {0, std::nullopt, 30},    {0, 0, 30},       {300, 1 / 50.0, 50},
      {0, 1 / 1000.0, 30},        {1, std::nullopt, 10},    {240, std::nullopt, 60},
  };
  for (const auto& row : rows) {
    // Prints -1 for a missing shortest frame, so that the trace tells it from a real 0.
    SCOPED_TRACE(testing::Message() << row.nominal << " / " << row.shortest.value_or(-1));
    EXPECT_DOUBLE_EQ(CaptionMediaLoader::frameRateFor(row.nominal, row.shortest), row.expected);
  }
}

// The source itself must come back as the playable file for all rows. The rotated clip is stored
// as 192 by 108 and has to be reported as shown, 108 by 192. Files without video have the default,
// invalid size and a frame rate of 30, including the song whose cover art is a picture stream.
TEST(CaptionMediaLoaderTest, FilesThatPlayAreDescribedWithoutAProxy) {
  Sandbox sandbox;
  QTemporaryDir dir;
  MediaFixtures::Video rotated;
  rotated.width = 192;
  rotated.height = 108;
  rotated.fps = 25;
  rotated.rotation = 90;
  MediaFixtures::Video webm;
  webm.container = "webm";
  webm.videoCodec = "libvpx";
  webm.fps = 24;
  const struct {
    const char* name;
    QString file;
    bool hasVideo, hasAudio;
    QSizeF size;
    double frameRate;
  } rows[] = {
      {"video with sound", MediaFixtures::video(dir.path(), "talk"), true, true, QSizeF(320, 180), 30},
      {"rotated phone clip", MediaFixtures::video(dir.path(), "phone", rotated), true, true, QSizeF(108, 192), 25},
      {"webm", MediaFixtures::video(dir.path(), "web", webm), true, true, QSizeF(320, 180), 24},
      {"sound only", MediaFixtures::sound(dir.path(), "tone", 2.0), false, true, QSizeF(), 30},
      {"song with cover art", makeSongWithCover(dir.path()), false, true, QSizeF(), 30},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.file.isEmpty());
    // A new identifier for each row means a folder found afterwards can only come from this load.
    const QString folder = CaptionMediaLoader::cacheDirectory(QUuid::createUuid());
    const CaptionMedia media = CaptionMediaLoader::load(row.file, folder);
    EXPECT_EQ(media.source, row.file);
    EXPECT_EQ(media.playable, row.file);
    // Comparing with a std::string compares the text; two char pointers would be compared by
    // address. The song is the only one-second file here, and the tolerance leaves room for the
    // padding that audio encoders add.
    EXPECT_NEAR(media.duration, row.name == std::string("song with cover art") ? 1.0 : 2.0, 0.08);
    EXPECT_EQ(media.hasVideo, row.hasVideo);
    EXPECT_EQ(media.hasAudio, row.hasAudio);
    EXPECT_EQ(media.size, row.size);
    EXPECT_NEAR(media.frameRate, row.frameRate, 0.01);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "no cache folder without a proxy";
    if (!row.hasVideo) {
      EXPECT_TRUE(CaptionMediaLoader::thumbnail(media).isNull());
    }
  }
}

TEST(CaptionMediaLoaderTest, CameraFilesReportTheirShownSizeAndMirror) {
  QTemporaryDir dir;
  const QString wide = dir.filePath("camera.m2ts");
  // The pixels are wider than they are high: 720 * 64 / 45 = 1024, so the 720 by 576 picture is
  // shown as 1024 by 576.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=1,setsar=64/45",
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", wide}));
  // A display matrix in fixed point, where 65536 is 1 and the last entry uses 1 << 30 for 1. The
  // -65536 in front negates x, which mirrors the picture left to right without turning it.
  int32_t flip[9] = {-65536, 0, 0, 0, 65536, 0, 0, 0, 1 << 30};
  const QString mirrored = CompositionFixtures::withDisplayMatrix(
      MediaFixtures::video(dir.path(), "selfie", {.seconds = 1.0}), dir.filePath("selfie-mirrored.mp4"), flip);
  const struct {
    const char* name;
    QString file;
    QSizeF size;
    double sampleAspect;
    bool mirrored;
    bool toneMapped;
    QSize poster;
  } rows[] = {{"anamorphic", wide, {1024, 576}, 64.0 / 45, false, false, {320, 180}},
              {"mirrored", mirrored, {320, 180}, 1, true, false, {320, 180}},
              {"hlg", CompositionFixtures::hdrClip(dir.path(), "phone", "arib-std-b67"), {64, 48}, 1, false, true, {64, 48}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CaptionMedia media = CaptionMediaLoader::load(row.file, CaptionMediaLoader::cacheDirectory(QUuid::createUuid()));
    EXPECT_EQ(media.size, row.size);
    EXPECT_NEAR(media.sampleAspect, row.sampleAspect, 1e-9);
    EXPECT_EQ(media.mirrored, row.mirrored);
    EXPECT_EQ(media.toneMapped, row.toneMapped);
    // Posters are fitted into 320 by 320 after the shape is corrected, so 1024 by 576 becomes 320
    // by 180. The 64 by 48 clip keeps its size, since small pictures are not enlarged.
    EXPECT_EQ(CaptionMediaLoader::thumbnail(media).size(), row.poster);
  }
}

TEST_F(CaptionMediaLoaderProxyTest, UnplayableSourceGetsAProxyInItsCacheFolder) {
  // Asking about the raw stream directly has to fail first; otherwise the load below would have no
  // reason to make a proxy.
  EXPECT_EQ(thrownCase<CaptionMediaError>([&] { CaptionMediaLoader::inspect(raw, raw, true, false); }),
            CaptionMediaErrorCase::unreadable)
      << "a bare stream has no length to play by";
  const QUuid document = QUuid::createUuid();
  const QString folder = CaptionMediaLoader::cacheDirectory(document);
  // The folder is named by the identifier in upper case without braces, so the same document finds
  // the same folder again.
  EXPECT_EQ(folder, Places::caches() + "/Captions/" + document.toString(QUuid::WithoutBraces).toUpper());
  const CaptionMedia media = CaptionMediaLoader::load(raw, folder);
  EXPECT_EQ(media.source, raw);
  EXPECT_EQ(media.playable, folder + "/preview.mp4");
  EXPECT_TRUE(media.hasVideo);
  EXPECT_FALSE(media.hasAudio);
  EXPECT_EQ(media.size, QSizeF(160, 90));
  EXPECT_NEAR(media.duration, 1.0, 0.1);
  EXPECT_NEAR(media.frameRate, 25, 0.01);
  // Inspecting the finished proxy again, with the raw file given as the source, must yield an
  // equal description. Nothing in the result of load may depend on having just made the proxy.
  EXPECT_EQ(CaptionMediaLoader::inspect(media.playable, raw, true, false), media);

  // Removes the shared Captions folder with all document folders in it, and may be called again
  // when that is already gone.
  CaptionMediaLoader::clearCaches();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(QFileInfo::exists(Places::caches() + "/Captions"));
  CaptionMediaLoader::clearCaches();  // nothing there: no error
}

TEST(CaptionMediaLoaderTest, ReEncodedProxyHasAKeyFrameEveryTwoSeconds) {
  Sandbox sandbox;
  QTemporaryDir dir;
  // A bare MPEG-4 stream has no length to play by and no codec to copy: the proxy is a full re-encode.
  const QString raw = dir.filePath("camera.m4v");
  // Two rates show that the spacing is in seconds and not in frames. An interval of 250 frames,
  // the usual x264 default, would be 10 s at the first rate and about 4.2 s at the second.
  for (const char* rate : {"25", "60"}) {
    SCOPED_TRACE(rate);
    // With -g 1000 no regular key frame falls within the 175 or 420 frames of the source, so the
    // two-second spacing can't have come from there.
    ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=160x90:rate=%1:duration=7").arg(rate),
                                       "-c:v", "mpeg4", "-g", "1000", "-f", "m4v", raw}));
    const CaptionMedia media = CaptionMediaLoader::load(raw, CaptionMediaLoader::cacheDirectory(QUuid::createUuid()));
    // Without this check the probe could end up reading the source.
    ASSERT_NE(media.playable, raw);
    QProcess probe;
    probe.start(QStringLiteral(TESSIK_REAL_FFPROBE), {"-v", "error", "-select_streams", "v", "-show_entries",
                                                       "packet=pts_time,flags", "-of", "csv=p=0", media.playable});
    ASSERT_TRUE(probe.waitForFinished(60000));
    QList<double> keys;
    // Each line holds a packet's time and its flags, such as "2.000000,K__", and a K in front
    // marks a key frame.
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
      if (line.section(',', 1).startsWith('K')) keys.append(line.section(',', 0, 0).toDouble());
    ASSERT_GE(keys.size(), 4);
    // The 7 seconds hold key frames at 0, 2, 4 and 6. An extra one in between would shift the
    // later entries and fail here.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(keys[i], 2.0 * i, 0.05) << "key frame " << i;
  }
}

TEST(CaptionMediaLoaderTest, BadFilesFailWithTheirSentence) {
  Sandbox sandbox;
  QTemporaryDir dir;
  const QString picture = dir.filePath("still.png");
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1", picture}));
  const QString pictureOnly = dir.filePath("art.mka");
  // The container holds a png stream and nothing else. The .mka ending makes it an audio file, so
  // the picture is taken for cover art and nothing is left to play.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", picture, "-c:v", "png", "-f", "matroska", pictureOnly}));
  // Without its index (written last) the cut-off file is unreadable to ffprobe.
  const QString whole = MediaFixtures::video(dir.path(), "whole");
  const QString truncated = dir.filePath("truncated.mp4");
  {
    // The inner block closes both files, so the half that was written has reached the disk before
    // load opens it.
    QFile in(whole), out(truncated);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(in.size() / 2));
  }
  const QString text = sandbox.write("notes.mov", "not a movie");
  const QString empty = sandbox.write("empty.mp4", "");

  const struct {
    const char* name;
    QString file;
    QString sentence;
  } rows[] = {
      {"image", picture, "Tessik can't play this file."},
      {"audio extension holding only a picture", pictureOnly, "This file has no video or sound."},
      {"no streams", MediaFixtures::noStreams(dir.path(), "subs"), "Tessik can't read this file."},
      {"truncated", truncated, "Tessik can't read this file."},
      {"text with a video extension", text, "Tessik can't read this file."},
      {"zero-length", empty, "Tessik can't read this file."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString folder = CaptionMediaLoader::cacheDirectory(QUuid::createUuid());
    try {
      CaptionMediaLoader::load(row.file, folder);
      ADD_FAILURE() << "loaded";
    } catch (const TessikError& e) {
      EXPECT_EQ(e.message(), row.sentence);
    }
    // A refused file must not leave an empty cache folder behind.
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
}

TEST_F(CaptionMediaLoaderProxyTest, FailingProxyRunsTryEveryAttemptThenReportUnreadable) {
  HelperFolder helpers;
  const QString log = dir.filePath("calls.txt");
  helpers.script("ffmpeg", "printf '%s\\n' \"$@\" >> '" + log.toUtf8() + "'\necho ---- >> '" + log.toUtf8() +
                               "'\nexit 1\n");
  const QString folder = CaptionMediaLoader::cacheDirectory(QUuid::createUuid());
  EXPECT_EQ(thrownCase<CaptionMediaError>([&] { CaptionMediaLoader::load(raw, folder); }), CaptionMediaErrorCase::unreadable);

  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList calls = QString::fromUtf8(f.readAll()).split("----\n", Qt::SkipEmptyParts);
  // The description the loader should have reached by probing, written out by hand. H.264 without
  // sound can be copied, so the plan has two attempts: the copy and then the re-encode.
  const auto plan = CaptionMediaLoader::proxyPlan(raw, folder, {MediaKind::video, "H264", 160, 90, "h264", std::nullopt});
  ASSERT_EQ(calls.size(), 2);
  // Each argument was logged with a newline after it, which is why the joined list needs one more
  // at the end. This proves the order of the attempts as well as their arguments.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(calls[i], plan.attempts[std::size_t(i)].join('\n') + '\n');
}

// The missing tool has its own error type and is not turned into "unreadable", which would blame
// the file. The source is a bare stream because only a file that needs a proxy gets as far as
// running ffmpeg.
TEST_F(CaptionMediaLoaderProxyTest, MissingFfmpegIsReportedWhenAProxyIsNeeded) {
  HelperFolder helpers(/*withFfmpeg=*/false);
  EXPECT_EQ(thrownCase<MediaError>([&] { CaptionMediaLoader::load(raw, dir.filePath("cache")); }),
            MediaErrorCase::toolMissing);
}

TEST_F(CaptionMediaLoaderProxyTest, AProxyRunSilentPastTheQuietLimitIsStoppedAndTriesNoOther) {
  HelperFolder helpers;
  const QString log = dir.filePath("calls.txt");
  // The script logs its start and then reports no progress. With exec, sleep takes over the
  // shell's process, so stopping the helper stops the sleep too and leaves no child behind.
  helpers.script("ffmpeg", "echo run >> '" + log.toUtf8() + "'\nexec sleep 60\n");
  ProcessRunner::setProgressQuietLimit(std::chrono::milliseconds(300));
  // The limit is shared by the whole process. Resetting it in a destructor keeps it from reaching
  // later tests, even when an assertion leaves this one early.
  struct Restore {
    ~Restore() { ProcessRunner::setProgressQuietLimit({}); }
  } restore;
  try {
    CaptionMediaLoader::load(raw, dir.filePath("cache"));
    ADD_FAILURE() << "a hung proxy run gave a file";
  } catch (const CaptionMediaError& e) {
    EXPECT_EQ(e.kind(), CaptionMediaErrorCase::stalled);
    EXPECT_EQ(e.message(), "Tessik stopped preparing this file: reading it made no progress.");
  }
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // One line means one attempt. A run that merely fails leads to the next attempt, but a stalled
  // one ends the load.
  EXPECT_EQ(f.readAll(), "run\n");
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

TEST_F(CaptionMediaLoaderProxyTest, CancellingDuringTheFirstAttemptStopsTheHelperAndTriesNoOther) {
  HelperFolder helpers;
  const QString log = dir.filePath("calls.txt");
  const QString running = dir.filePath("running");
  // The marker file is made after the log line, so once it exists the first attempt has started
  // and been recorded.
  helpers.script("ffmpeg", "echo run >> '" + log.toUtf8() + "'\ntouch '" + running.toUtf8() + "'\nexec sleep 60\n");
  std::stop_source stop;
  // The load blocks until ffmpeg ends, so it needs a thread of its own. The future is declared
  // after the stop source and the paths the lambda refers to; its destructor waits for the thread,
  // so they outlive it even if an assertion fails.
  auto loading = std::async(std::launch::async, [&] {
    try {
      CaptionMediaLoader::load(raw, dir.filePath("cache"), stop.get_token());
    } catch (const Cancelled&) {
      return true;
    }
    return false;
  });
  ASSERT_TRUE(TestSupport::waitForFile(running));
  stop.request_stop();
  bool cancelled = false;
  try {
    // The token is already stopped, so this load has to throw before it starts a helper. Its own
    // run would show up as a second line in the log.
    CaptionMediaLoader::load(raw, dir.filePath("cache2"), stop.get_token());
  } catch (const Cancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled) << "a stopped load does not start";
  // Ten seconds is far less than the script's sleep of 60, so finishing in time means the helper
  // was stopped and not waited for.
  ASSERT_EQ(loading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(loading.get());
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "run\n");
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

TEST(CaptionMediaLoaderTest, PosterIsTheUprightFrameAtAThirdOrOneSecond) {
  Sandbox sandbox;
  QTemporaryDir dir;
  // Bright only around 2/3 s and around 1 s, dark elsewhere.
  const auto clip = [&](const QString& name, double seconds, const QString& size, const QStringList& extra) {
    const QString path = dir.filePath(name + ".mp4");
    // Uses EXPECT because a fatal assertion returns without a value, which a lambda returning a
    // path can't do. With -g 90 at 30 frames per second, regular key frames are 3 s apart, so the
    // bright frames lie between them and a poster taken from the nearest key frame would be dark.
    EXPECT_TRUE(MediaFixtures::ffmpeg(QStringList{"-f", "lavfi", "-i",
                                                  QStringLiteral("color=c=black:s=%1:r=30:d=%2").arg(size).arg(seconds),
                                                  "-vf",
                                                  "geq=lum='if(between(T,0.62,0.72)+between(T,0.95,1.05),235,16)':"
                                                  "cb=128:cr=128",
                                                  "-c:v", "libx264", "-preset", "ultrafast", "-g", "90", "-pix_fmt",
                                                  "yuv420p"} +
                                      extra + QStringList{path}));
    return path;
  };
  const QString shortClip = clip("short", 2.0, "640x360", {});
  const QString longClip = clip("long", 4.0, "640x360", {});
  const QString tall = clip("tall", 2.0, "400x1000", {});
  const QString phonePlain = clip("phone.unrotated", 4.0, "640x360", {});
  const QString phone = dir.filePath("phone.mp4");
  // Copies the stream unchanged and adds only the rotation mark, so the 640 by 360 picture has to
  // be turned when the poster is made.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", phonePlain, "-c", "copy", "-metadata:s:v:0", "rotate=90", phone}));
  const struct {
    const char* name;
    QString file;
    QSize size;
  } rows[] = {
      {"2-second clip at 2/3 s", shortClip, QSize(320, 180)},
      {"longer clip at 1 s", longClip, QSize(320, 180)},
      {"tall picture fits 320 high", tall, QSize(128, 320)},
      {"rotated clip stands upright", phone, QSize(180, 320)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CaptionMedia media = CaptionMediaLoader::load(row.file, dir.filePath("cache"));
    const QImage poster = CaptionMediaLoader::thumbnail(media);
    ASSERT_FALSE(poster.isNull());
    EXPECT_EQ(poster.size(), row.size);
    // The bright frames have a luma of 235 and the others 16, so a centre pixel above 200 proves
    // the time was hit. Being a centre pixel, it is the same point whichever way the picture is
    // turned.
    EXPECT_GT(qGray(poster.pixel(poster.width() / 2, poster.height() / 2)), 200) << "the frame at the poster time";
    poster.save(TestSupport::artifactsFolder() + "/poster-" + QFileInfo(row.file).baseName() + ".png");
  }
}

TEST(CaptionMediaLoaderTest, CoverArtOfASongIsItsAttachedPicture) {
  QTemporaryDir dir;
  const QString song = makeSongWithCover(dir.path());
  ASSERT_FALSE(song.isEmpty());
  const QImage cover = CaptionMediaLoader::coverArt(song);
  ASSERT_FALSE(cover.isNull());
  EXPECT_EQ(cover.size(), QSize(64, 48));
  cover.save(TestSupport::artifactsFolder() + "/cover-art.png");
  // A song without a picture and a path where no file exists both give a null image and no
  // exception.
  for (const QString& file : {MediaFixtures::sound(dir.path(), "plain", 0.5, false, "mp3"), dir.filePath("gone.mp3")}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_TRUE(CaptionMediaLoader::coverArt(file).isNull());
  }
}

TEST(CaptionMediaLoaderTest, CutOffFileWithItsIndexFirstPlaysWhatRemainsThroughAProxy) {
  Sandbox sandbox;
  QTemporaryDir dir;
  const QString whole = dir.filePath("whole.mp4");
  // With +faststart the index comes before the media data, so the first half of the file still
  // opens and claims the full 4 seconds.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4", "-f", "lavfi",
                                     "-i", "sine=duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                     "-movflags", "+faststart", "-shortest", whole}));
  const QString cut = dir.filePath("cut.mp4");
  {
    QFile in(whole), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    out.write(in.read(in.size() / 2));
  }
  const QString folder = CaptionMediaLoader::cacheDirectory(QUuid::createUuid());
  const CaptionMedia media = CaptionMediaLoader::load(cut, folder);
  EXPECT_EQ(media.playable, folder + "/preview.mp4") << "its index promises more than it holds";
  // The limits are loose because half the bytes need not be half the time. What matters is that
  // something is left and that the duration is that of the proxy, not the 4 seconds the index
  // claims.
  EXPECT_GT(media.duration, 0.5);
  EXPECT_LT(media.duration, 3.5);
  EXPECT_TRUE(media.hasVideo);
  EXPECT_TRUE(media.hasAudio);
}
