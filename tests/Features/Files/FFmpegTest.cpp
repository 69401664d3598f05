/*
 * Checks how media files are probed and whether the ffmpeg in use has the features the app relies
 * on. FFmpeg::probe() runs on real files made in a temporary folder, while FFmpeg::probedFile() is
 * given an exit status and JSON directly, so the reading rules can be tested without starting a
 * process. Unusable input must end in a MediaError of kind unsupported, and an absent ffprobe in
 * toolMissing. The last test lists ffmpeg's filters, encoders and formats and then runs one short
 * command.
 */
#include "Features/Files/FFmpeg.h"

#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"
#include "Support/HelperFolder.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Thrown.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using TestSupport::thrownCase;

namespace {

struct ProbeCase {
  const char* name;
  QString file;  // made by make() inside the fixture folder
  std::optional<ProbedFile> expected;  // none: unsupported
};

}

TEST(FFmpegTest, ProbeReadsRealFiles) {
  QTemporaryDir dir;
  MediaFixtures::Video rotated;
  rotated.width = 192;
  rotated.height = 108;
  rotated.rotation = 90;
  // Copied from the rotated clip so that only the angle differs: both are stored as 192 by 108,
  // and only the quarter turn swaps the sides.
  MediaFixtures::Video upsideDown = rotated;
  upsideDown.rotation = 180;
  MediaFixtures::Video silent;
  silent.sound = false;
  silent.container = "mkv";

  const QString unknownVideo = dir.filePath("clip.data");
  // The same kind of content under an unknown extension: the streams must decide between video and
  // audio, while the extension still supplies the label "DATA".
  ASSERT_TRUE(QFile::copy(MediaFixtures::video(dir.path(), "plain"), unknownVideo));
  const QString unknownSound = dir.filePath("voice.bin");
  ASSERT_TRUE(QFile::copy(MediaFixtures::sound(dir.path(), "tone", 1.0), unknownSound));
  const QString noExtension = dir.filePath("voice");
  ASSERT_TRUE(QFile::copy(unknownSound, noExtension));
  const QString picture = dir.filePath("still.png");
  // ffprobe reports a picture as a video stream too, so this file checks that the .png extension
  // decides the kind.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1", picture}));
  Sandbox sandbox;
  // A familiar extension isn't enough: this file and the empty one below must still be refused for
  // what they hold.
  const QString text = sandbox.write("notes.mp4", "this is not a video\n");
  const QString empty = sandbox.write("empty.mov", "");

  // The values run in the order kind, label, width, height, video codec and audio codec. A part
  // the file lacks is nullopt, while a missing extension gives an empty label.
  const ProbeCase rows[] = {
      {"video with sound", MediaFixtures::video(dir.path(), "talk"),
       ProbedFile{MediaKind::video, "MP4", 320, 180, "h264", "aac"}},
      {"quarter turn swaps the size", MediaFixtures::video(dir.path(), "phone", rotated),
       ProbedFile{MediaKind::video, "MP4", 108, 192, "h264", "aac"}},
      {"half turn keeps the size", MediaFixtures::video(dir.path(), "flipped", upsideDown),
       ProbedFile{MediaKind::video, "MP4", 192, 108, "h264", "aac"}},
      {"picture only", MediaFixtures::video(dir.path(), "mute", silent),
       ProbedFile{MediaKind::video, "MKV", 320, 180, "h264", std::nullopt}},
      {"sound only", MediaFixtures::sound(dir.path(), "song", 1.0, false, "mp3"),
       ProbedFile{MediaKind::audio, "MP3", std::nullopt, std::nullopt, std::nullopt, "mp3"}},
      {"unknown extension with video", unknownVideo, ProbedFile{MediaKind::video, "DATA", 320, 180, "h264", "aac"}},
      {"unknown extension with sound", unknownSound,
       ProbedFile{MediaKind::audio, "BIN", std::nullopt, std::nullopt, std::nullopt, "pcm_s16le"}},
      {"no extension", noExtension,
       ProbedFile{MediaKind::audio, "", std::nullopt, std::nullopt, std::nullopt, "pcm_s16le"}},
      {"image extension wins over the video stream", picture, ProbedFile{MediaKind::image, "PNG", 64, 48, "png", std::nullopt}},
      {"no picture or sound", MediaFixtures::noStreams(dir.path(), "subs"), std::nullopt},
      {"text named mp4", text, std::nullopt},
      {"zero-length file", empty, std::nullopt},
      {"missing file", dir.filePath("gone.mp4"), std::nullopt},
  };
  for (const ProbeCase& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty path has to stop the test, or a fixture that wasn't made could pass as an
    // unsupported file.
    ASSERT_FALSE(row.file.isEmpty());
    if (row.expected) {
      EXPECT_EQ(FFmpeg::probe(row.file), *row.expected);
    } else {
      EXPECT_EQ(thrownCase<MediaError>([&] { FFmpeg::probe(row.file); }), MediaErrorCase::unsupported);
    }
  }
  // No probe may leave a child process behind, including those that ended in an error.
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

TEST(FFmpegTest, ProbeReadingFollowsTheStreamListStrictly) {
  // The stream object is left open so that extra can add keys, which is why it starts with a
  // comma. The fractional width row closes the object itself and opens a second stream, which the
  // shared ending then closes.
  const auto stream = [](const char* extra) {
    return QByteArray(R"({"streams":[{"codec_type":"video","codec_name":"h264","width":1920,"height":1080)") + extra +
           "}]}";
  };
  // The aspect is inserted as raw JSON, with its own quotes, so a row can add more keys after it.
  const auto pal = [](const char* aspect) {
    return QByteArray(R"({"streams":[{"codec_type":"video","codec_name":"mpeg2video","width":720,"height":576,)"
                      R"("sample_aspect_ratio":)") + aspect + "}]}";
  };
  const ProbedFile landscape{MediaKind::video, "MOV", 1920, 1080, "h264", std::nullopt};
  const ProbedFile portrait{MediaKind::video, "MOV", 1080, 1920, "h264", std::nullopt};
  // Minus 90 and 270 swap the sides; 180 and 45 don't. The sample aspect is applied before the
  // turn: 720 * 64 / 45 is 1024, so 1024 by 576 becomes 576 by 1024. An aspect of 0:1 or 1000:1
  // leaves 720 as it is. One value of the wrong type rejects the whole list, even if the other
  // streams are fine, whereas null counts as absent.
  const struct {
    const char* name;
    int status;
    QByteArray json;
    std::optional<ProbedFile> expected;
  } rows[] = {
      {"no side data", 0, stream(""), landscape},
      {"minus 90", 0, stream(R"(,"side_data_list":[{"rotation":-90}])"), portrait},
      {"270", 0, stream(R"(,"side_data_list":[{"rotation":270}])"), portrait},
      {"180", 0, stream(R"(,"side_data_list":[{"rotation":180}])"), landscape},
      {"45", 0, stream(R"(,"side_data_list":[{"rotation":45}])"), landscape},
      {"first rotation counts", 0,
       stream(R"(,"side_data_list":[{"side_data_type":"x"},{"rotation":90},{"rotation":0}])"), portrait},
      {"sample aspect widens", 0, pal(R"("64:45")"), ProbedFile{MediaKind::video, "MOV", 1024, 576, "mpeg2video", std::nullopt}},
      {"sample aspect then the turn", 0, pal(R"("64:45","side_data_list":[{"rotation":-90}])"),
       ProbedFile{MediaKind::video, "MOV", 576, 1024, "mpeg2video", std::nullopt}},
      {"zero aspect is square", 0, pal(R"("0:1")"), ProbedFile{MediaKind::video, "MOV", 720, 576, "mpeg2video", std::nullopt}},
      {"absurd aspect is square", 0, pal(R"("1000:1")"),
       ProbedFile{MediaKind::video, "MOV", 720, 576, "mpeg2video", std::nullopt}},
      {"null values are absent", 0,
       R"({"streams":[{"codec_type":"video","codec_name":null,"width":null,"height":1080}]})",
       ProbedFile{MediaKind::video, "MOV", std::nullopt, 1080, std::nullopt, std::nullopt}},
      {"first audio stream gives the codec", 0,
       R"({"streams":[{"codec_type":"subtitle","codec_name":"mov_text"},{"codec_type":"audio","codec_name":"aac"},)"
       R"({"codec_type":"audio","codec_name":"ac3"}]})",
       ProbedFile{MediaKind::video, "MOV", std::nullopt, std::nullopt, std::nullopt, "aac"}},
      {"fractional width fails the whole list", 0, stream(R"(,"side_data_list":[]}, {"codec_type":"audio","width":1.5)"),
       std::nullopt},
      {"rotation as text fails the whole list", 0, stream(R"(,"side_data_list":[{"rotation":"-90"}])"), std::nullopt},
      {"codec type of another case", 0, R"({"streams":[{"codec_type":"Video"}]})", std::nullopt},
      {"failed run whatever it printed", 1, stream(""), std::nullopt},
      {"no streams key", 0, R"({"format":{}})", std::nullopt},
      {"not json", 0, "Invalid data found", std::nullopt},
      {"data stream only", 0, R"({"streams":[{"codec_type":"data"}]})", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.expected) {
      // The path is only a name here. It gives the label "MOV" and the kind, which is why the row
      // with just subtitle and audio streams still expects a video.
      EXPECT_EQ(FFmpeg::probedFile("/m/clip.mov", row.status, row.json), *row.expected);
    } else {
      EXPECT_EQ(thrownCase<MediaError>([&] { FFmpeg::probedFile("/m/clip.mov", row.status, row.json); }),
                MediaErrorCase::unsupported);
    }
  }
}

TEST(FFmpegTest, ProbeRefusesAPipeNamedLikeAClipAtOnce) {
  QTemporaryDir dir;
  const QString pipe = dir.filePath("clip.mp4");
  // The name ends in .mp4, so only the file's type can give it away. mkfifo is a POSIX call and
  // takes the path as bytes, hence encodeName().
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // A pipe nobody writes to: reading it would wait for ever.
  for (const QString& path : {pipe, dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    const auto error = TestSupport::thrown<MediaError>([&] { FFmpeg::probe(path); });
    // Checked before the error is dereferenced below; the loop's second path, a plain folder, must
    // be refused in the same way.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), MediaErrorCase::unsupported);
  }
}

TEST(FFmpegTest, ProbeWithoutFfprobeReportsTheMissingTool) {
  QTemporaryDir dir;
  // Made before the helper folder without ffprobe takes effect, so that the probe is the step that
  // misses a tool.
  const QString file = MediaFixtures::sound(dir.path(), "tone", 0.5);
  // Has to stay in scope until the probe has run.
  HelperFolder helpers(/*withFfmpeg=*/true, /*withFfprobe=*/false);
  try {
    FFmpeg::probe(file);
    // Reached only if the probe returns normally, which would mean the missing tool went
    // unnoticed.
    FAIL() << "expected an error";
  } catch (const MediaError& e) {
    EXPECT_EQ(e.kind(), MediaErrorCase::toolMissing);
    EXPECT_EQ(e.message(), "Tessik is missing a file it needs. Reinstall the app.");
  }
}

TEST(FFmpegTest, ShippedFfmpegOffersEverythingTheCommandLinesUse) {
  const auto ffmpeg = ToolPaths::ffmpeg();
  ASSERT_TRUE(ffmpeg);
  // The names are searched for with a space on each side, so a filter whose name merely contains
  // "aformat" can't stand in for it.
  const QString filters = ProcessRunner::capture(*ffmpeg, {"-hide_banner", "-filters"}).output;
  for (const char* filter : {"silencedetect", "aformat", "loudnorm", "aresample", "afftdn"})
    EXPECT_TRUE(filters.contains(QStringLiteral(" %1 ").arg(filter))) << filter;
  const QString encoders = ProcessRunner::capture(*ffmpeg, {"-hide_banner", "-encoders"}).output;
  for (const char* encoder : {"pcm_s16le", "pcm_f32le", "pcm_s24le"})
    EXPECT_TRUE(encoders.contains(QStringLiteral(" %1 ").arg(encoder))) << encoder;
  const QString formats = ProcessRunner::capture(*ffmpeg, {"-hide_banner", "-formats"}).output;
  for (const char* format : {"null", "wav"}) EXPECT_TRUE(formats.contains(QStringLiteral(" %1 ").arg(format))) << format;
  // The options the callers combine, in one run: the filter graph from a file, progress on standard output.
  QTemporaryDir dir;
  const QString script = dir.filePath("graph.txt");
  {
    // The inner block closes the file, and so writes out its buffer, before ffmpeg reads the graph
    // from it.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("aresample=16000,aformat=channel_layouts=mono");
  }
  // The input is a generated tone of 0.2 seconds, so no media file is needed. The graph is read
  // from the script file, and "-progress pipe:1" sends key=value lines to standard output.
  const auto run = ProcessRunner::capture(
      *ffmpeg, {"-hide_banner", "-nostdin", "-nostats", "-y", "-progress", "pipe:1", "-f", "lavfi", "-i",
                "sine=duration=0.2", "-map", "0:a:0", "-vn", "-sn", "-dn", "-filter_script:a", script, "-ac", "1",
                "-ar", "16000", "-c:a", "pcm_s16le", dir.filePath("out.wav")});
  // ffmpeg's own messages are added to the failure, since the status alone doesn't say which
  // option was refused.
  EXPECT_EQ(run.status, 0) << run.errors.toStdString();
  EXPECT_TRUE(run.output.contains("out_time_us=")) << run.output.toStdString();
}
