/*
 * Exercises two writers of CaptionExporter below the level of run: encode, for a video with
 * captions burned in, and writeOverlay, for transparent captions alone. Fixture helpers make a
 * small clip and a composition of its ranges, and boxPainter stands in for real captions with
 * known colours and times. Results are checked by decoding them again, by reading ffprobe's report
 * or by comparing bytes. Further tests watch thread priorities from inside a progress callback and
 * compare the frames drawn by one worker with those drawn by three.
 */
#include "Features/Captions/Export/CaptionExporter.h"

#include "Features/Captions/Export/CaptionExportError.h"
#include "Features/Captions/Export/CaptionWorkers.h"
#include "Features/Captions/Export/RenderedCaptions.h"
#include "Features/Captions/Media/CompositionReadAhead.h"
#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A red box shown from 0.5 s to 1 s of the output, with a half-transparent white band below it.
const QRect box(8, 8, 32, 16);
// The band starts four rows under the box, whose last row is 23, so the area around both has rows
// that nothing paints.
const QRect band(8, 28, 32, 8);
constexpr double shownFrom = 0.5, shownUntil = 1.0;

// The first function returns one rectangle around both shapes, from 8,8 up to but not including
// 40,36, or an empty one when nothing shows. The second paints without a time check of its own, so
// it relies on being called for shown times.
FrameCaptions boxPainter() {
  return {[](double t, QSize) { return t >= shownFrom && t < shownUntil ? box.united(band) : QRect(); },
          [](QPainter& p, double, QSize) {
            p.fillRect(box, QColor(255, 0, 0));
            p.fillRect(band, QColor(255, 255, 255, 128));
          }};
}

// Returns the first stream of that type. A missing one gives an empty object, whose values read as
// empty strings or 0, so a check on it fails instead of crashing; isEmpty() tells that the track
// isn't there.
QJsonObject stream(const QJsonObject& probe, const QString& type) {
  for (const QJsonValue& s : probe.value("streams").toArray())
    if (s.toObject().value("codec_type").toString() == type) return s.toObject();
  return {};
}

// The threads of this process and the nice value of one (from its stat line; none once it is gone).
std::set<pid_t> threadIds() {
  std::set<pid_t> ids;
  for (const QString& name : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) ids.insert(name.toInt());
  return ids;
}
std::optional<int> niceOf(pid_t thread) {
  QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  // A thread's name may hold spaces and brackets itself, so splitting the whole line could shift
  // the fields.
  const QByteArray line = stat.readAll();
  // The fields after the command's name, which ends with the last ')', start at the state (field 3); nice is field 19.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  // The list starts at field 3, so field 19 is at index 19 - 3 = 16, and 17 entries are needed.
  if (fields.size() < 17) return std::nullopt;
  return fields[16].toInt();
}

class CaptionExporterTest : public testing::Test {
protected:
  QString source(bool sound = true, double seconds = 2.0) {
    MediaFixtures::Video options;
    options.seconds = seconds;
    options.sound = sound;
    options.width = 64;
    options.height = 48;
    return MediaFixtures::video(dir.path(), sound ? "source" : "silent", options);
  }
  // The default ranges add up to 0.5 + 1.0 = 1.5 s, which is 45 frames at 30 a second.
  CaptionComposition composition(const QString& file, bool sound,
                                 std::vector<std::pair<double, double>> ranges = {{0, 0.5}, {1.0, 2.0}}) {
    return CaptionComposition::make(CompositionFixtures::media(file, true, sound, {64, 48}, 30), ranges);
  }
  QJsonObject probe(const QString& file) { return QJsonDocument::fromJson(MediaFixtures::probe(file)).object(); }
  QTemporaryDir dir;
};

TEST_F(CaptionExporterTest, CaptionsAppearExactlyInTheFramesWhereTheyShow) {
  const QString file = source(false);
  const QString out = dir.filePath("burned.mp4");
  std::vector<double> progress;
  CaptionExporter::encode(out, composition(file, false), boxPainter(), VideoContainer::mp4, VideoCodec::h264, 2'000'000,
                          128000, 1.5, [&](double p) { progress.push_back(p); });
  ASSERT_TRUE(QFileInfo::exists(out));
  CompositionVideoReader reader(CaptionComposition::make(CompositionFixtures::media(out, true, false, {64, 48}, 30), {{0, 1.5}}));
  CompositionFrame frame;
  int count = 0;
  while (reader.next(frame)) {
    SCOPED_TRACE(frame.index);
    // Frame 15 is at 15 / 30 = 0.5 s, the first shown; frame 30 is at 1.0 s, already past the
    // exclusive end.
    const bool shown = frame.index >= 15 && frame.index < 30;
    const QColor inside = frame.image.pixelColor(box.center());
    if (shown) {
      EXPECT_GT(inside.red(), 200);
      EXPECT_LT(inside.green(), 60);
    } else {
      EXPECT_LT(std::abs(inside.red() - inside.green()), 60);
    }
    ++count;
  }
  EXPECT_EQ(count, 45);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LE(progress.back(), 1.0);
}

TEST_F(CaptionExporterTest, WritesTaggedH264WithAacAndTheIndexFirst) {
  const QString out = dir.filePath("tagged.mp4");
  CaptionExporter::encode(out, composition(source(true), true), boxPainter(), VideoContainer::mp4, VideoCodec::h264,
                          1'000'000, 128000, 1.5, {});
  const QJsonObject info = probe(out);
  const QJsonObject video = stream(info, "video"), audio = stream(info, "audio");
  EXPECT_EQ(video.value("codec_name").toString(), "h264");
  EXPECT_EQ(video.value("profile").toString(), "High");
  EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
  EXPECT_EQ(video.value("r_frame_rate").toString(), "30/1");
  EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
  EXPECT_EQ(video.value("color_transfer").toString(), "bt709");
  EXPECT_EQ(video.value("color_space").toString(), "bt709");
  EXPECT_EQ(video.value("nb_frames").toString(), "45");
  EXPECT_EQ(audio.value("codec_name").toString(), "aac");
  EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
  EXPECT_EQ(audio.value("channels").toInt(), 2);
  // The tolerance covers the sound, which AAC stores in blocks of 1024 samples, about 0.021 s at
  // 48,000 a second, so its end needn't fall on the last frame's.
  EXPECT_NEAR(info.value("format").toObject().value("duration").toString().toDouble(), 1.5, 0.05);
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // With the index, moov, in front of the media data, mdat, a player can start before it has the
  // end of the file.
  EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));
}

TEST_F(CaptionExporterTest, KeyFramesComeAtLeastEveryTwoSecondsWhateverTheSourceDid) {
  // A source with one key frame in five seconds, and one with a key frame every five frames. High
  // definition, so that its decoded frames go to the encoder as they are.
  for (const char* gop : {"250", "5"}) {
    SCOPED_TRACE(gop);
    const QString file = dir.filePath(QStringLiteral("gop%1.mp4").arg(gop));
    ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=5", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-g", gop, "-pix_fmt", "yuv420p", file}));
    const QString out = dir.filePath(QStringLiteral("out%1.mp4").arg(gop));
    const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(file, true, false, {1280, 720}, 30),
                                                          std::vector<std::pair<double, double>>{{0, 5}});
    // With no captions the decoded frames reach the encoder undrawn. An AVFrame from a decoder
    // carries the picture type it had in its source, and libx264 can take that as a request, so
    // stale types would decide where key frames fall.
    CaptionExporter::encode(out, c, {}, VideoContainer::mp4, VideoCodec::h264, 1'000'000, 128000, 5, {});
    QProcess probe;
    probe.start(QStringLiteral(TESSIK_REAL_FFPROBE),
                {"-v", "error", "-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv=p=0", out});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QStringList flags = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(flags.size(), 150);
    int sinceKey = 0, keys = 0;
    for (const QString& f : flags) {
      if (f.startsWith('K')) {
        ++keys;
        sinceKey = 0;
      } else {
        // At most 59 other frames may follow a key frame, which puts key frames no more than 60
        // frames, or 2 s, apart.
        EXPECT_LT(++sinceKey, 60);
      }
    }
    // Five seconds need key frames at 0, 60 and 120 at the least. The bound of 5 refuses the 30
    // that a copy of the five-frame spacing would give.
    EXPECT_LE(keys, 5);
  }
}

TEST_F(CaptionExporterTest, HevcInMovIsMainProfileTaggedForPlayers) {
  const QString out = dir.filePath("hevc.mov");
  CaptionExporter::encode(out, composition(source(true), true), {}, VideoContainer::mov, VideoCodec::hevc, 1'000'000,
                          128000, 1.5, {});
  const QJsonObject info = probe(out);
  const QJsonObject video = stream(info, "video");
  EXPECT_EQ(video.value("codec_name").toString(), "hevc");
  EXPECT_EQ(video.value("profile").toString(), "Main");
  // QuickTime expects the hvc1 tag for HEVC, and FFmpeg writes hev1 unless told otherwise.
  EXPECT_EQ(video.value("codec_tag_string").toString(), "hvc1");
  EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
  EXPECT_NEAR(info.value("format").toObject().value("duration").toString().toDouble(), 1.5, 0.05);
  EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
  EXPECT_TRUE(info.value("format").toObject().value("format_name").toString().contains("mov"));
}

TEST_F(CaptionExporterTest, SourceWithoutSoundGivesVideoOnly) {
  const QString out = dir.filePath("silent-captioned.mp4");
  CaptionExporter::encode(out, composition(source(false), false), {}, VideoContainer::mp4, VideoCodec::h264, 1'000'000,
                          128000, 1.5, {});
  const QJsonObject info = probe(out);
  EXPECT_FALSE(stream(info, "video").isEmpty());
  EXPECT_TRUE(stream(info, "audio").isEmpty());
}

TEST_F(CaptionExporterTest, CancellingMidwayLeavesNoFile) {
  const QString out = dir.filePath("cancelled.mp4");
  std::stop_source stop;
  int calls = 0;
  EXPECT_THROW(CaptionExporter::encode(out, composition(source(true), true), boxPainter(), VideoContainer::mp4,
                                       VideoCodec::h264, 1'000'000, 128000, 1.5,
                                       [&](double) {
                                         // The tenth report comes with encoding under way, so this
                                         // covers a stop in the middle and not one before the
                                         // start.
                                         if (++calls == 10) stop.request_stop();
                                       },
                                       stop.get_token()),
               Cancelled);
  EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(CaptionExporterTest, PassesAndEveryThreadTheyStartRunBelowTheCaller) {
  MediaFixtures::Video options;
  options.width = 640;
  options.height = 360;
  const QString file = MediaFixtures::video(dir.path(), "wide", options);
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(file, true, true, {640, 360}, 30),
                                                        std::vector<std::pair<double, double>>{{0, 2.0}});
  // On Linux the nice value belongs to the thread, and getpriority accepts a thread id for
  // PRIO_PROCESS, so this reads the calling thread alone.
  const int caller = getpriority(PRIO_PROCESS, id_t(gettid()));
  // 19 is the highest nice value Linux has, so a caller that is already low can't go down the full
  // number of steps.
  const int expected = std::min(caller + CaptionExporter::exportNiceSteps, 19);
  using Pass = std::function<void(const QString&, const CaptionExporter::Progress&)>;
  const std::pair<const char*, Pass> passes[] = {
      {"burn-in",
       [&](const QString& out, const CaptionExporter::Progress& progress) {
         CaptionExporter::encode(out, c, boxPainter(), VideoContainer::mp4, VideoCodec::h264, 2'000'000, 128000, 2.0,
                                 progress);
       }},
      {"overlay", [&](const QString& out, const CaptionExporter::Progress& progress) {
         CaptionExporter::writeOverlay(out, c, boxPainter(), 2.0, progress);
       }}};
  for (const auto& [name, pass] : passes) {
    SCOPED_TRACE(name);
    const std::set<pid_t> before = threadIds();
    std::map<pid_t, std::optional<int>> started;
    std::optional<int> reporter;
    int calls = 0;
    pass(dir.filePath(QStringLiteral("%1.mov").arg(name)), [&](double) {
      // The 30th report is late enough to find the encoder's threads running. The callback runs on
      // the pass's own thread, so gettid names that thread and not the caller's.
      if (++calls != 30) return;
      reporter = getpriority(PRIO_PROCESS, id_t(gettid()));
      for (pid_t id : threadIds())
        if (!before.count(id)) started[id] = niceOf(id);
    });
    EXPECT_EQ(reporter, expected) << "the pass's own thread";
    EXPECT_GE(started.size(), 2u) << "the pass and the encoder's threads at least";
    // A thread that ended before its stat file was read has no value and is counted as right.
    for (const auto& [id, nice] : started)
      EXPECT_EQ(nice.value_or(expected), expected) << "thread " << id;
    // An ordinary process may raise a nice value but not lower it again, so a pass that changed
    // the caller's thread would leave it slowed for good.
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), caller) << "the caller's own priority stays";
  }
}

// A size target encodes a video more than once with the same captions: each
// pass draws them on threads that end with it, and the next must draw them
// the same, with nothing of the threads before.
TEST_F(CaptionExporterTest, TheSameRenderedCaptionsDrawTheSameInEveryPass) {
  QList<CaptionWord> words;
  for (const auto& [text, start] : {std::pair{"Hello", 0.1}, std::pair{"again", 0.6}, std::pair{"friends", 1.1}}) {
    CaptionWord w;
    w.text = text;
    w.start = start;
    w.end = start + 0.4;
    words.append(w);
  }
  const CaptionStyle style;
  // Made once and used by both passes in their three rounds, six runs in total; making it afresh
  // for each would hide state kept from earlier threads.
  const FrameCaptions captions = renderedCaptions(CaptionTimeline::make(words, style, TimeMap(2.0, {{0, 2.0}})), style);
  const QString file = source(false);
  const CaptionComposition c = composition(file, false, {{0, 2.0}});
  using Pass = std::function<void(const QString&)>;
  const std::pair<const char*, Pass> passes[] = {
      {"burn-in",
       [&](const QString& out) {
         CaptionExporter::encode(out, c, captions, VideoContainer::mp4, VideoCodec::h264, 2'000'000, 128000, 2.0, {});
       }},
      {"overlay", [&](const QString& out) { CaptionExporter::writeOverlay(out, c, captions, 2.0, {}); }}};
  for (const auto& [name, pass] : passes) {
    SCOPED_TRACE(name);
    QByteArray digests[3];
    for (QByteArray& digest : digests) {
      const QString out = dir.filePath(QStringLiteral("%1-%2.mov").arg(name).arg(&digest - digests));
      pass(out);
      QFile written(out);
      ASSERT_TRUE(written.open(QIODevice::ReadOnly));
      digest = QCryptographicHash::hash(written.readAll(), QCryptographicHash::Md5);
    }
    EXPECT_EQ(digests[1], digests[0]);
    EXPECT_EQ(digests[2], digests[0]);
  }
}

TEST_F(CaptionExporterTest, UnreadableSourceFailsWithoutAFile) {
  // The file is broken after the composition was made from it.
  const QString good = source(false);
  CaptionComposition c = composition(good, false);
  // The path stays the same and gets 1000 bytes that are no video, so the composition still points
  // at a file that exists and the error comes from reading it.
  QFile::remove(good);
  QFile garbage(good);
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(QByteArray(1000, 'z'));
  garbage.close();
  const QString out = dir.filePath("never.mp4");
  EXPECT_THROW(CaptionExporter::encode(out, c, {}, VideoContainer::mp4, VideoCodec::h264, 1'000'000, 128000, 1.5, {}),
               LibAv::ReadError);
  EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(CaptionExporterTest, OverlayOfTenSecondsHasThreeHundredFramesWithAlpha) {
  const QString out = dir.filePath("overlay.mov");
  std::vector<double> progress;
  // The composition lasts 1 s and the overlay 10: its length comes from the duration argument, 10
  // x 30 = 300 frames.
  CaptionExporter::writeOverlay(out, composition(source(false, 1.0), false, {{0, 1}}), boxPainter(), 10.0,
                                [&](double p) { progress.push_back(p); });
  const QJsonObject info = probe(out);
  const QJsonObject video = stream(info, "video");
  EXPECT_NEAR(info.value("format").toObject().value("duration").toString().toDouble(), 10.0, 0.05);
  EXPECT_EQ(video.value("codec_name").toString(), "prores");
  EXPECT_EQ(video.value("profile").toString(), "4444");
  EXPECT_EQ(video.value("pix_fmt").toString(), "yuva444p12le");
  EXPECT_EQ(video.value("codec_tag_string").toString(), "ap4h");
  EXPECT_EQ(video.value("nb_frames").toString(), "300");
  EXPECT_EQ(video.value("r_frame_rate").toString(), "30/1");
  // ffprobe does not surface the colour tags of ProRes; the movie's own colour atom holds them.
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The length is given because the bytes contain zeros, at which a plain C string would end: two
  // names of four letters and three 16-bit values of 1 make 4 + 4 + 6 = 14.
  EXPECT_TRUE(file.readAll().contains(QByteArray("colrnclc\0\1\0\1\0\1", 14)));
  // One report per frame, and the last stays at 0.999 instead of reaching 1.
  ASSERT_EQ(progress.size(), 300u);
  EXPECT_DOUBLE_EQ(progress.back(), 0.999);
  EXPECT_LT(*std::max_element(progress.begin(), progress.end()), 1.0);
}

TEST_F(CaptionExporterTest, OverlayLeavesNothingBesideACaptionThatNarrows) {
  // Each frame's caption is one pixel narrower than the last: whatever a frame
  // writes beside its own area would stay on the next.
  const int frames = 20;
  // Frame 0 is 61 pixels wide and frame 19 is 42. The time is index / 30, which may come out a
  // hair under a whole number when multiplied back, so it is rounded and not cut. Area and
  // painting use the same expression and have to agree.
  FrameCaptions narrowing{[](double t, QSize) { return QRect(8, 8, 61 - int(std::lround(t * 30)), 16); },
                          [](QPainter& p, double t, QSize) {
                            p.fillRect(QRect(8, 8, 61 - int(std::lround(t * 30)), 16), Qt::white);
                          }};
  const QString out = dir.filePath("narrowing.mov");
  CaptionExporter::writeOverlay(out, composition(source(false, 1.0), false, {{0, 1}}), narrowing, frames / 30.0, {});
  QProcess ffmpeg;
  // Picks the last frame and turns its alpha into grey, one byte per pixel without padding, so
  // pixel x,y is at y * width + x. The comma is escaped since a bare one would start the next
  // filter.
  ffmpeg.start(TESSIK_REAL_FFMPEG, {"-v", "error", "-i", out, "-vf", QString("select=eq(n\\,%1),alphaextract").arg(frames - 1),
                                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  const QByteArray alpha = ffmpeg.readAllStandardOutput();
  const QJsonObject video = stream(probe(out), "video");
  const int width = video.value("width").toInt(), height = video.value("height").toInt();
  ASSERT_EQ(alpha.size(), width * height);
  const QRect last(8, 8, 61 - (frames - 1), 16);
  int stray = 0;
  // ProRes is lossy, so two pixels around the caption are left out. The cast matters where char is
  // signed: an alpha of 200 would read as -56 and pass as not above 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!last.adjusted(-2, -2, 2, 2).contains(x, y) && uint8_t(alpha[y * width + x]) > 0) ++stray;
  EXPECT_EQ(stray, 0);
}

TEST_F(CaptionExporterTest, OverlayShorterThanAFrameIsOneTransparentFrame) {
  const QString out = dir.filePath("tiny.mov");
  // 0.01 s x 30 is 0.3 of a frame, which must not become a movie with no frames; the box starts at
  // 0.5 s, so this frame has nothing on it.
  CaptionExporter::writeOverlay(out, composition(source(false, 1.0), false, {{0, 1}}), boxPainter(), 0.01, {});
  EXPECT_EQ(stream(probe(out), "video").value("nb_frames").toString(), "1");
}

TEST_F(CaptionExporterTest, OverlayOverTheSourceMatchesTheBurnedInVideo) {
  const QString file = source(false, 1.0);
  const CaptionComposition c = composition(file, false, {{0, 1}});
  const QString burned = dir.filePath("burned.mov"), overlay = dir.filePath("overlay.mov");
  CaptionExporter::encode(burned, c, boxPainter(), VideoContainer::mov, VideoCodec::h264, 8'000'000, 128000, 1.0, {});
  CaptionExporter::writeOverlay(overlay, c, boxPainter(), 1.0, {});
  // Frame 20 (0.667 s) has the captions; ffmpeg's overlay filter takes the alpha as straight.
  const QString fromBurned = dir.filePath("burned.png"), fromOverlay = dir.filePath("composited.png");
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", burned, "-vf", "select=eq(n\\,20)", "-frames:v", "1", fromBurned}));
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", file, "-i", overlay, "-filter_complex",
                                     "[0:v][1:v]overlay=format=auto,select=eq(n\\,20)", "-frames:v", "1", fromOverlay}));
  const QImage a(fromBurned), b(fromOverlay);
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  // The band is the telling case: half-transparent white stored already multiplied by its alpha
  // would add about 64 instead of 128 when blended as straight, far more than the 24 allowed for
  // two lossy codecs.
  for (const QRect& area : {box.adjusted(2, 2, -2, -2), band.adjusted(2, 2, -2, -2)}) {
    const QColor x = a.pixelColor(area.center()), y = b.pixelColor(area.center());
    SCOPED_TRACE(testing::Message() << area.y() << ": " << x.name().toStdString() << " vs " << y.name().toStdString());
    EXPECT_NEAR(x.red(), y.red(), 24);
    EXPECT_NEAR(x.green(), y.green(), 24);
    EXPECT_NEAR(x.blue(), y.blue(), 24);
  }
}

// x264's lookahead thread lets the bytes of the last frames it encodes depend
// on timing, so what is compared is what the encoder is handed, as encode
// takes it: decoded on the read-ahead thread, drawn on ordered workers.
TEST_F(CaptionExporterTest, DrawingOnSeveralThreadsHandsTheEncoderTheFramesOfOne) {
  MediaFixtures::Video options;
  options.seconds = 2.0;
  options.width = 320;
  options.height = 240;
  const QString file = MediaFixtures::video(dir.path(), "threads", options);
  const CaptionComposition c =
      CaptionComposition::make(CompositionFixtures::media(file, true, true, {320, 240}, 30), {{0, 2.0}});
  QList<CaptionWord> words;
  for (int i = 0; i < 6; ++i) {
    CaptionWord w;
    w.text = QStringList{"words", "pop", "in", "turn", "on", "threads"}[i];
    w.start = 0.1 + i * 0.3;
    w.end = w.start + 0.25;
    words.append(w);
  }
  // Pop and fade make the drawing depend on the time within a cue, so a frame drawn for the wrong
  // time would show up as a difference.
  CaptionStyle style;
  style.words = WordEffect::pop;
  style.entrance = CaptionEntrance::fade;
  const CaptionTimeline timeline = CaptionTimeline::make(words, style, TimeMap(2.0, {{0, 2.0}}));
  const auto drawn = [&](int workers) {
    // Declared before the workers because their callback reads from it by reference; destruction
    // runs in reverse, so the workers end first.
    CompositionReadAhead video(c, {}, CompositionVideoReader::Output::yuv);
    CaptionWorkers pass([&video](CompositionFrame& f) { return video.next(f); }, renderedCaptions(timeline, style),
                        QSize(320, 240), workers, std::size_t(workers) + 2);
    QList<QByteArray> frames;
    CaptionWorkers::Output out;
    while (pass.next(out)) {
      QByteArray planes;
      // Plane 0 is full size and the two colour planes are half as wide and high. Rows are copied
      // one by one, since linesize may be larger than the width and the padding holds arbitrary
      // bytes.
      for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? out.frame->height / 2 : out.frame->height); ++y)
          planes.append(reinterpret_cast<const char*>(out.frame->data[p] + y * out.frame->linesize[p]),
                        p ? out.frame->width / 2 : out.frame->width);
      frames.append(planes);
    }
    return frames;
  };
  const QList<QByteArray> one = drawn(1), several = drawn(3);
  ASSERT_EQ(one.size(), 60);
  ASSERT_EQ(several.size(), one.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both frames, at 320 x 240 x 1.5 =
  // 115,200 bytes apiece.
  for (qsizetype i = 0; i < one.size(); ++i) EXPECT_TRUE(several[i] == one[i]) << "frame " << i;
}

}
