/*
 * Runs complete exports through CaptionExporter::run and inspects what ends up in the destination
 * folder: file names, pictures, subtitle text, progress values and leftovers. plan() describes an
 * export of a two-second clip with half a second cut out, and tests change its kind, stem or media
 * before running it. boxes() swaps the caption renderer for a red rectangle, so a decoded pixel
 * tells whether a caption was drawn. Expected cue times come from a CaptionTimeline built from the
 * same words and map as the plan.
 */
#include "Features/Captions/Export/CaptionExporter.h"

#include "Features/Captions/Export/CaptionExportError.h"
#include "Features/Captions/Export/SubtitleWriter.h"
#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

CaptionWord word(const QString& text, double start, double end) {
  CaptionWord w;
  w.text = text;
  w.start = start;
  w.end = end;
  w.breakAfter = CaptionWord::Break::split;
  return w;
}

// Fills a box while a cue of the timeline is on screen.
CaptionExporter::Services boxes() {
  CaptionExporter::Services s;
  // The timeline is captured by copy because the returned functions run after this call, when the
  // reference may no longer be valid. An empty rectangle stands for no caption at that time.
  s.captions = [](const CaptionTimeline& timeline, const CaptionStyle&) {
    return FrameCaptions{[timeline](double t, QSize) { return timeline.cueAt(t) ? QRect(8, 8, 24, 16) : QRect(); },
                          [](QPainter& p, double, QSize) { p.fillRect(QRect(8, 8, 24, 16), QColor(255, 0, 0)); }};
  };
  return s;
}

class CaptionExportRunTest : public testing::Test {
protected:
  void SetUp() override {
    MediaFixtures::Video o;
    o.seconds = 2.0;
    o.width = 64;
    o.height = 48;
    clip = MediaFixtures::video(dir.path(), "interview", o);
    // Named but not created here. It is apart from the clip's folder, so placed() lists what an
    // export left and not the source.
    destination = dir.filePath("out");
  }
  // The map keeps 0-0.5 s and 1.0-2.0 s, so the output lasts 1.5 s, or 45 frames at 30 a second.
  // With video false the same clip is described as having no picture and an empty size.
  CaptionExportPlan plan(CaptionExportKind kind, bool video = true) {
    CaptionExportPlan p;
    p.kind = kind;
    p.media = CompositionFixtures::media(clip, video, true, video ? QSizeF(64, 48) : QSizeF(), 30);
    p.map = TimeMap(2.0, {{0, 0.5}, {1.0, 2.0}});
    // Seen at 0.2-0.4 s and, after the cut, 1.2-1.4 s of source (0.7-0.9 s of output).
    p.words = {word("Hello", 0.2, 0.4), word("again", 1.2, 1.4)};
    p.directory = destination;
    p.stem = "interview";
    return p;
  }
  // Folders and hidden entries are listed too, so a work folder left behind shows up as an extra
  // entry. A destination that doesn't exist gives an empty list.
  QStringList placed() const { return QDir(destination).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden); }
  QTemporaryDir dir;
  QString clip, destination;
};

TEST_F(CaptionExportRunTest, VideoCarriesCaptionsOnlyWhileACueShows) {
  std::vector<double> progress;
  const QString out = CaptionExporter::run(plan(CaptionExportKind::video({})), [&](double p) { progress.push_back(p); },
                                           {}, boxes());
  EXPECT_EQ(QFileInfo(out).fileName(), "interview (captions).mp4");
  EXPECT_EQ(placed(), QStringList{"interview (captions).mp4"});
  const CaptionTimeline timeline = CaptionTimeline::make(plan(CaptionExportKind::video({})).words, {}, plan(CaptionExportKind::video({})).map);
  CompositionVideoReader reader(CaptionComposition::make(CompositionFixtures::media(out, true, false, {64, 48}, 30),
                                                         std::vector<std::pair<double, double>>{{0, 1.5}}));
  CompositionFrame frame;
  int frames = 0, captioned = 0;
  while (reader.next(frame)) {
    SCOPED_TRACE(frame.index);
    // The pixel lies in the middle of the painted rectangle. The limits leave room for the loss of
    // H.264 and its halved colour resolution, so pure red need not come back as 255, 0, 0.
    const QColor c = frame.image.pixelColor(20, 16);
    const bool red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
    EXPECT_EQ(red, timeline.cueAt(LibAv::secondsFromTicks(frame.ticks)) != nullptr);
    captioned += red;
    ++frames;
  }
  EXPECT_EQ(frames, 45);
  // Two words of 0.2 s cover about 12 frames; the lower bound keeps the comparison above from
  // passing with no caption in sight.
  EXPECT_GT(captioned, 8);
  ASSERT_FALSE(progress.empty());
  // A report of 1.0 is not allowed; the return of run is what tells that the file is complete.
  EXPECT_LT(*std::max_element(progress.begin(), progress.end()), 1.0);
}

TEST_F(CaptionExportRunTest, RenderedCaptionsChangeOnlyTheFramesWhereACueShows) {
  // Flat grey frames: what changes between the two files is the captions, not coding noise.
  CaptionExportPlan p = plan(CaptionExportKind::video({}));
  p.media = CompositionFixtures::media(CompositionFixtures::numberedClip(dir.path(), "wide", 2.0, 30, 320, 180), true,
                                       false, {320, 180}, 30);
  p.named = true;
  p.stem = "with";
  const QString with = CaptionExporter::run(p);
  p.stem = "without";
  // Empty services bring no caption renderer, which gives the same export with nothing drawn; the
  // run above uses the default ones.
  const QString without = CaptionExporter::run(p, {}, {}, {});
  const CaptionTimeline timeline = CaptionTimeline::make(p.words, p.style, p.map);
  auto reader = [](const QString& file) {
    return CompositionVideoReader(CaptionComposition::make(CompositionFixtures::media(file, true, false, {320, 180}, 30),
                                                           std::vector<std::pair<double, double>>{{0, 1.5}}));
  };
  CompositionVideoReader a = reader(with), b = reader(without);
  CompositionFrame x, y;
  int captioned = 0;
  while (a.next(x) && b.next(y)) {
    SCOPED_TRACE(x.index);
    int changed = 0;
    for (int row = 0; row < 180; ++row)
      for (int col = 0; col < 320; ++col) changed += std::abs(qGray(x.image.pixel(col, row)) - qGray(y.image.pixel(col, row))) > 40;
    const bool shown = timeline.cueAt(LibAv::secondsFromTicks(x.ticks)) != nullptr;
    if (shown) {
      EXPECT_GT(changed, 50);
      if (++captioned == 5) x.image.save(QDir(TestSupport::artifactsFolder()).filePath("burned-in-captions.png"));
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
  EXPECT_GT(captioned, 8);
}

TEST_F(CaptionExportRunTest, NamesFollowTheKindAndTakeTheNextFreeNumber) {
  CaptionExportPlan named = plan(CaptionExportKind::video({}));
  named.stem = "Clip";
  named.named = true;
  EXPECT_EQ(QFileInfo(CaptionExporter::run(named, {}, {}, {})).fileName(), "Clip.mp4");
  named.kind = CaptionExportKind::overlay();
  EXPECT_EQ(QFileInfo(CaptionExporter::run(named, {}, {}, {})).fileName(), "Clip (captions overlay).mov");
  named.kind = CaptionExportKind::subtitle(SubtitleFormat::srt);
  EXPECT_EQ(QFileInfo(CaptionExporter::run(named, {}, {}, {})).fileName(), "Clip.srt");
  // The same name is taken now, so a number is added. Clip.mp4 didn't count as a clash for
  // Clip.srt, since the extension is part of the comparison.
  EXPECT_EQ(QFileInfo(CaptionExporter::run(named, {}, {}, {})).fileName(), "Clip 2.srt");
  EXPECT_EQ(placed().size(), 4);
}

TEST_F(CaptionExportRunTest, SubtitleFilesHoldTheWritersTextWithoutAByteOrderMark) {
  for (SubtitleFormat format : allSubtitleFormats) {
    SCOPED_TRACE(toString(format).toStdString());
    const CaptionExportPlan p = plan(CaptionExportKind::subtitle(format));
    std::vector<double> progress;
    const QString out = CaptionExporter::run(p, [&](double v) { progress.push_back(v); }, {}, {});
    EXPECT_EQ(QFileInfo(out).suffix(), toString(format));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const CaptionTimeline timeline = CaptionTimeline::make(p.words, p.style, p.map);
    if (format == SubtitleFormat::srt) {
      EXPECT_EQ(QString::fromUtf8(bytes), SubtitleWriter::srt(timeline));
    } else if (format == SubtitleFormat::ass) {
      // The framed output size of the video, not 1920 x 1080.
      EXPECT_EQ(QString::fromUtf8(bytes), SubtitleWriter::ass(timeline, p.style, {64, 48}));
    }
    // One report and no more, and it stays short of 1 as the video exports do.
    EXPECT_EQ(progress, std::vector<double>{0.999});
  }
}

TEST_F(CaptionExportRunTest, SoundOnlyMediaRefusesPictureKindsAndLeavesNothing) {
  for (const CaptionExportKind& kind : {CaptionExportKind::video({}), CaptionExportKind::overlay()}) {
    try {
      // boxes() is passed so that the missing picture, and not a missing renderer, is the cause of
      // the refusal.
      CaptionExporter::run(plan(kind, false), {}, {}, boxes());
      FAIL() << "a picture export of sound";
    } catch (const CaptionExportError& error) {
      EXPECT_EQ(error.kind(), CaptionExportFailure::noVideo);
    }
  }
  EXPECT_TRUE(placed().isEmpty());
}

TEST_F(CaptionExportRunTest, CleanVoiceRunsFirstAndTakesAThirdOfTheProgress) {
  CaptionExportPlan p = plan(CaptionExportKind::video({}));
  VideoExportOptions options;
  options.cleanVoice = true;
  p.kind = CaptionExportKind::video(options);
  // The default services stay in place for the voice cleaning; the caption renderer alone is
  // replaced.
  CaptionExporter::Services services = CaptionExporter::defaultServices();
  services.captions = boxes().captions;
  std::vector<double> progress;
  const QString out = CaptionExporter::run(p, [&](double v) { progress.push_back(v); }, {}, services);
  EXPECT_EQ(placed(), QStringList{"interview (captions).mp4"});
  const auto firstEncoded = std::find_if(progress.begin(), progress.end(), [](double v) { return v > 0.35; });
  // Some reports must lie at or below 0.35, from the cleaning, and some above it, from the
  // encoding.
  ASSERT_NE(firstEncoded, progress.begin());
  ASSERT_NE(firstEncoded, progress.end());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  const QJsonObject info = QJsonDocument::fromJson(MediaFixtures::probe(out)).object();
  int audio = 0;
  for (const QJsonValue& s : info.value("streams").toArray()) audio += s.toObject().value("codec_type") == "audio";
  // The cleaned sound takes the place of the source's track; a second audio stream would mean both
  // were written.
  EXPECT_EQ(audio, 1);
}

TEST_F(CaptionExportRunTest, CancellingLeavesNoFileAndNoWorkFolder) {
  struct Row { CaptionExportKind kind; int atCall; };
  // A subtitle export reports once, at 0.999, so stopping at call 1 means a stop is still honoured
  // between the last report and the placing of the file.
  for (const Row& row : {Row{CaptionExportKind::video({}), 1}, Row{CaptionExportKind::video({}), 20},
                         Row{CaptionExportKind::overlay(), 3}, Row{CaptionExportKind::subtitle(SubtitleFormat::srt), 1}}) {
    SCOPED_TRACE(row.kind.label().toStdString() + " at " + std::to_string(row.atCall));
    // A stop can't be taken back, so each row has its own source.
    std::stop_source stop;
    int calls = 0;
    EXPECT_THROW(CaptionExporter::run(plan(row.kind),
                                      [&](double) {
                                        if (++calls == row.atCall) stop.request_stop();
                                      },
                                      stop.get_token(), boxes()),
                 Cancelled);
    EXPECT_TRUE(placed().isEmpty());
  }
}

TEST_F(CaptionExportRunTest, LongNamesAreCutAtAWholeCharacterBeforeTheSuffix) {
  CaptionExportPlan p = plan(CaptionExportKind::video({}));
  // 219 letters, then characters of two UTF-16 units: the cut falls on one of them.
  p.stem = QString(219, QLatin1Char('a')) + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
  p.kind = CaptionExportKind::subtitle(SubtitleFormat::srt);
  const QString first = QFileInfo(CaptionExporter::run(p, {}, {}, {})).fileName();
  const QString second = QFileInfo(CaptionExporter::run(p, {}, {}, {})).fileName();
  EXPECT_LE(first.size(), 230);
  EXPECT_TRUE(first.endsWith(".srt"));
  // A name ending in a high surrogate would hold half of a two-unit character and be invalid
  // UTF-16.
  EXPECT_FALSE(first.chopped(4).back().isHighSurrogate());
  // The number goes after the shortened stem, which isn't cut again, so the second name is two
  // units longer than the first.
  EXPECT_EQ(second, first.chopped(4) + " 2.srt");
}

}
