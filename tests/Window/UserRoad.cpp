// The main road, walked as a user in the real program under a private X
// server: pointer and keys through xdotool, positions from the program's
// inspector, outputs checked with the real ffprobe and ffmpeg. One test a leg,
// each its own ctest entry.
#include "Features/Captions/Views/CaptionTrack/CaptionTrackRules.h"
#include "Support/MediaFixtures.h"
#include "Window/WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QRegularExpression>

namespace {

// Two spoken phrases with a pause of 1.5 s between them.
const QList<std::pair<double, double>> speechBursts{{0.5, 2.0}, {3.5, 5.5}};

QList<WhisperFixtures::Segment> speech() {
  return {{500, 2000, " Hello there, welcome back.",
           {{" Hello", 500, 850}, {" there,", 850, 1250}, {" welcome", 1250, 1650}, {" back.", 1650, 2000}}},
          {3500, 5500, " This is our show.",
           {{" This", 3500, 3900}, {" is", 3900, 4300}, {" our", 4300, 4800}, {" show.", 4800, 5500}}}};
}

QString clip(ProgramHome& home, const QString& name, int width, int height) {
  return MediaFixtures::video(home.sandbox().file("Videos"), name,
                              {.seconds = 6.0, .width = width, .height = height, .bursts = speechBursts});
}

// Ticks the check-like toggle named text in the export dialog to on.
void tick(const WindowDriver& driver, const QString& text, bool on) {
  const auto toggle = driver.waitFor(both(withText(text), [](const WindowItem& i) { return i.checked.has_value(); }),
                                     "the toggle " + text);
  if (!toggle || *toggle->checked == on) return;
  driver.click(*toggle);
  EXPECT_TRUE(WindowDriver::waitUntil([&] {
    const auto now = driver.find([&](const WindowItem& i) { return i.id == toggle->id; });
    return now && now->checked == on;
  }, 10'000)) << text.toStdString();
}

// Opens the export dialog from the header, chooses, and exports.
void exportThroughDialog(const WindowDriver& driver, const QStringList& on, const QStringList& off,
                         const QStringList& segments, const QString& shot) {
  const auto header = driver.waitFor(both(both(withClass("TessikButton"), withText("Export")),
                                          [](const WindowItem& i) { return i.enabled; }),
                                     "the header's Export, enabled");
  ASSERT_TRUE(header);
  const auto bar = driver.find(withClass("AppHeader"));
  ASSERT_TRUE(bar);
  const QImage before = WindowDriver::still();
  driver.click(*header);
  ASSERT_TRUE(driver.waitFor(withClass("CaptionExportDialog"), "the export dialog"));
  for (const QString& text : off) tick(driver, text, false);
  for (const QString& text : on) tick(driver, text, true);
  for (const QString& text : segments) {
    const auto segment = driver.waitFor(both(withText(text), [](const WindowItem& i) { return i.role == "Button" || i.checked; }),
                                        "the segment " + text);
    if (segment) driver.click(*segment);
  }
  // Behind the dialog the window is blurred once the dialog has come in.
  EXPECT_LT(detail(driver.shot(shot), bar->rect), detail(before, bar->rect) / 3) << "the header is not blurred";
  const auto dialog = driver.find(withClass("CaptionExportDialog"));
  ASSERT_TRUE(dialog);
  const auto go = driver.waitFor(both(both(withClass("TessikButton"), withText("Export")),
                                      [&](const WindowItem& i) { return dialog->rect.contains(i.rect); }),
                                 "the dialog's Export");
  ASSERT_TRUE(go);
  driver.click(*go);
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(withClass("CaptionExportDialog")); }, 30'000))
      << "the dialog stayed open";
}

// Double-clicks the row's first word, types a new line over it and ends with Return.
void editLine(const WindowDriver& driver, const QString& rowName, const QString& firstWord, const QString& text) {
  const auto row = driver.waitFor(both(withText(rowName), [](const WindowItem& i) { return i.role == "Grouping"; }),
                                  "the row " + rowName);
  ASSERT_TRUE(row);
  const auto word = driver.waitFor([&](const WindowItem& i) { return i.parent == row->id && i.accessible == firstWord; },
                                   "the word " + firstWord);
  ASSERT_TRUE(word);
  driver.doubleClick(word->center());
  ASSERT_TRUE(driver.waitFor([](const WindowItem& i) { return i.focus && i.cls.contains("Text"); }, "the line editor"));
  driver.key("ctrl+a");
  driver.type(text);
  driver.key("Return");
}

const QString firstLine = "0:00.5, Hello there, welcome back.";

// Starts the program, passes the introduction and waits for the transcript of
// the clip handed over on the command line.
bool startTranscribed(WindowDriver& driver, const QStringList& arguments) {
  if (!driver.start(arguments)) return false;
  driver.passIntroduction();
  return driver.waitFor(withText(firstLine), "the transcript in the cue list").has_value();
}

// Waits until the activity button no longer counts exports.
bool exportsFinish(const WindowDriver& driver) {
  return WindowDriver::waitUntil([&] {
    const auto activity = driver.find(withClass("ActivityButton"));
    return activity && !activity->accessible.contains("exporting");
  }, 240'000);
}

// ffprobe's streams, codec, frame size, rate and length of an exported video.
void expectVideo(const QString& file, const QStringList& types, const QString& codec, QSize size, double seconds) {
  SCOPED_TRACE(file.toStdString());
  const ProbedOutput probed = probeOutput(file);
  EXPECT_EQ(probed.types, types);
  EXPECT_EQ(probed.codecs.value(0), codec);
  EXPECT_EQ(QSize(probed.width, probed.height), size);
  EXPECT_NEAR(probed.fps, 30.0, 0.01);
  EXPECT_NEAR(probed.seconds, seconds, 0.15);
}

// One decoded picture of a video at a time, by the real ffmpeg.
QImage frameAt(const QString& file, double seconds, const QString& png) {
  MediaFixtures::ffmpeg({"-ss", QString::number(seconds, 'f', 3), "-i", file, "-frames:v", "1", "-pix_fmt", "rgba", png});
  return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

// Near-white pixels inside a band of rows (fractions of the height). The test
// picture has none there: they are caption text.
int whitePixels(const QImage& image, double top, double bottom) {
  int n = 0;
  for (int y = int(top * image.height()); y < int(bottom * image.height()); ++y)
    for (int x = image.width() / 10; x < image.width() * 9 / 10; ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225) ++n;
    }
  return n;
}

// The height of the topmost run of rows holding near-white pixels: the first
// caption line's ink.
int firstInkLine(const QImage& image) {
  int top = -1;
  for (int y = image.height() / 10; y < image.height() * 95 / 100; ++y) {
    int white = 0;
    for (int x = image.width() / 10; x < image.width() * 9 / 10; ++x) {
      const QRgb p = image.pixel(x, y);
      white += qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225;
    }
    if (white >= 2 && top < 0) top = y;
    if (white < 2 && top >= 0) return y - top;
  }
  return top < 0 ? 0 : image.height() * 95 / 100 - top;
}

// The start and end of a subtitle file's cue, as ffmpeg reads it back.
std::optional<std::pair<double, double>> cueTimes(const QString& file, int cue) {
  const QString stamp = "(\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d)";
  const auto m = QRegularExpression("(?:^|\\n)" + QString::number(cue) + "\\n" + stamp + " --> " + stamp)
                     .match(subtitlesAsSrt(file));
  if (!m.hasMatch()) return std::nullopt;
  const auto seconds = [&](int first) {
    return m.captured(first).toInt() * 3600 + m.captured(first + 1).toInt() * 60 + m.captured(first + 2).toInt() +
           m.captured(first + 3).toInt() / 1000.0;
  };
  return std::pair{seconds(1), seconds(5)};
}

// Where the timeline strip shows an output time, at the height of its blocks;
// its first view fits the whole document between its margins.
std::optional<std::function<QPoint(double)>> timelineStrip(const WindowDriver& driver, double seconds) {
  const auto strip = driver.waitFor(withClass("CaptionTrackView"), "the timeline strip");
  if (!strip) return std::nullopt;
  const double scale = CaptionTrackRules::fittedScale(0, strip->rect.width(), seconds);
  const QRect rect = strip->rect;
  return [rect, scale](double t) {
    return QPoint(rect.left() + int(CaptionTrackRules::x(t, 0, scale)), rect.center().y());
  };
}

// Whether a burned-in video shows a caption (near-white letters) at moments;
// each frame goes into the test artifacts as name-<seconds>s.png.
struct CaptionMoment {
  double seconds;
  bool caption;
};
void expectCaptionsAt(const QString& video, const QList<CaptionMoment>& moments, ProgramHome& home, const QString& name) {
  const QString frames = home.sandbox().file("Frames");
  QDir().mkpath(frames);
  for (const CaptionMoment& m : moments) {
    SCOPED_TRACE(QString("%1 at %2 s").arg(QFileInfo(video).fileName()).arg(m.seconds).toStdString());
    const QImage frame = frameAt(video, m.seconds, frames + QString("/%1-%2.png").arg(name).arg(m.seconds));
    ASSERT_FALSE(frame.isNull());
    frame.save(TestSupport::artifactsFolder() + QString("/%1-%2s.png").arg(name).arg(m.seconds));
    const int white = whitePixels(frame, 0.1, 0.95);
    if (m.caption) EXPECT_GT(white, 500) << "no caption";
    else EXPECT_LT(white, 50) << "a caption where none belongs";
  }
}

bool fileAppears(const QString& path, int milliseconds = 240'000) {
  return WindowDriver::waitUntil([&] { return QFileInfo(path).isFile() && QFileInfo(path).size() > 0; }, milliseconds);
}

// The words of a subtitle file as ffmpeg reads it back, in upper case and
// without numbers, times, tags or the repeats of word-by-word lines.
std::string spokenWords(const QString& file) {
  QStringList words;
  QString last;
  for (const QString& line : subtitlesAsSrt(file).split('\n', Qt::SkipEmptyParts)) {
    QString t = line.trimmed();
    t.remove(QRegularExpression("<[^>]*>"));
    if (t.isEmpty() || t.contains("-->") || t.toInt() > 0 || t == last) continue;
    last = t;
    words << t.toUpper();
  }
  return words.join(' ').toStdString();
}

}

// Each leg on a home of its own with the clip it opens, once with motion on
// and once with the desktop asking for reduced motion.
class UserRoad : public ::testing::TestWithParam<bool> {
protected:
  UserRoad() { home.setReducedMotion(GetParam()); }
  // The transcript takes a moment, as it does: the picture is on screen first.
  ProgramHome home{speech(), 2.0};
};

std::string motionName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "ReducedMotion" : "MotionOn";
}

// A line of one word after a pause: its block on the timeline is that word.
const QList<std::pair<double, double>> aWordAloneBursts{{0.5, 2.0}, {3.5, 4.0}};

QList<WhisperFixtures::Segment> aWordAlone() {
  return {speech().first(), {3500, 4000, " Wow.", {{" Wow.", 3500, 4000}}}};
}

class UserRoadDropped : public ::testing::TestWithParam<bool> {
protected:
  UserRoadDropped() { home.setReducedMotion(GetParam()); }
  ProgramHome home{aWordAlone()};
};

INSTANTIATE_TEST_SUITE_P(Road, UserRoad, ::testing::Bool(), motionName);
INSTANTIATE_TEST_SUITE_P(Road, UserRoadDropped, ::testing::Bool(), motionName);

TEST_P(UserRoad, OpensAClipTranscribesAndExportsVideoAndSubtitles) {
  const QString video = clip(home, "Interview", 1920, 1080);
  ASSERT_FALSE(video.isEmpty());
  WindowDriver driver(home);
  ASSERT_TRUE(startTranscribed(driver, {video}));
  // The transcript came after the picture: the still picture shows the first caption.
  const auto canvas = driver.waitFor(withClass("CaptionCanvasView"), "the video preview");
  ASSERT_TRUE(canvas);
  const QImage source = frameAt(video, 0, home.sandbox().file("first-frame.png"));
  ASSERT_FALSE(source.isNull());
  // Caption ink lifts the darkest channel of the picture where it lies; the
  // clip's own frame, scaled to the size shown, is the picture without it.
  const QSize fitted = source.size().scaled(canvas->rect.size(), Qt::KeepAspectRatio);
  QRect picture(QPoint(0, 0), fitted);
  picture.moveCenter(canvas->rect.center());
  const QImage shown = source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage screen = driver.shot("road-2-transcribed");
  int lifted = 0;
  for (int y = 0; y < fitted.height(); ++y)
    for (int x = 0; x < fitted.width(); ++x) {
      const QRgb a = screen.pixel(picture.left() + x, picture.top() + y), b = shown.pixel(x, y);
      lifted += std::min({qRed(a), qGreen(a), qBlue(a)}) - std::min({qRed(b), qGreen(b), qBlue(b)}) >= 60;
    }
  EXPECT_GT(lifted, fitted.width() * fitted.height() / 200) << "no caption on the still picture: " << lifted;

  exportThroughDialog(driver, {"Video with captions", "SRT", "WebVTT", "ASS", "Text"}, {}, {"MP4", "H.264"},
                      "road-3-export-dialog");
  const QDir out(home.downloads());
  for (const QString name : {"Interview.srt", "Interview.vtt", "Interview.ass", "Interview.txt"}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(fileAppears(out.filePath(name)));
    if (!name.endsWith(".txt") && !name.endsWith(".ass")) {
      EXPECT_EQ(spokenWords(out.filePath(name)), "HELLO THERE, WELCOME BACK. THIS IS OUR SHOW.");
    }
    if (name.endsWith(".ass")) {
      for (const char* word : {"HELLO", "THERE,", "WELCOME", "BACK.", "THIS", "IS", "OUR", "SHOW."})
        EXPECT_NE(spokenWords(out.filePath(name)).find(word), std::string::npos) << word;
    }
  }
  QFile text(out.filePath("Interview.txt"));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(text.readAll()).contains("Hello there, welcome back."));

  const QString burned = out.filePath("Interview (captions).mp4");
  ASSERT_TRUE(fileAppears(burned));
  EXPECT_TRUE(exportsFinish(driver));
  driver.shot("road-4-exported");
  expectVideo(burned, {"video", "audio"}, "h264", QSize(1920, 1080), 6.0);
  // Nothing is left in the destination under a temporary name.
  EXPECT_EQ(out.entryList(QDir::Files).size(), 5) << out.entryList(QDir::Files).join(", ").toStdString();

  // History lists the exports.
  const auto tab = driver.waitFor(both(withClass("QAbstractButton"), withText("History")), "the History tab");
  ASSERT_TRUE(tab);
  driver.click(*tab);
  for (const QString label : {"MP4 with captions", "SRT", "WebVTT", "ASS", "Text"}) {
    EXPECT_TRUE(driver.waitFor([&](const WindowItem& i) {
      return i.cls == "HistoryRow" && i.accessible.startsWith("Interview.mp4, " + label + ", ");
    }, "the history row " + label, 30'000));
  }
  // The video's row shows a picture of it: the test pattern's strong colours in its tile.
  const auto row = driver.find([](const WindowItem& i) {
    return i.cls == "HistoryRow" && i.accessible.startsWith("Interview.mp4, MP4 with captions, ");
  });
  ASSERT_TRUE(row);
  const auto tile = driver.find([&](const WindowItem& i) { return i.cls == "LocalThumbnail" && i.parent == row->id; });
  ASSERT_TRUE(tile);
  EXPECT_TRUE(WindowDriver::waitUntil([&] {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int vivid = 0;
    for (int y = tile->rect.top(); y <= tile->rect.bottom(); ++y)
      for (int x = tile->rect.left(); x <= tile->rect.right(); ++x) vivid += QColor(screen.pixel(x, y)).saturation() > 150;
    return vivid > tile->rect.width() * tile->rect.height() / 4;
  }, 60'000)) << "the video's history row has no thumbnail";
  driver.shot("road-5-history");
}

TEST_P(UserRoad, OpensByThePanelEditsCutsPausesAndExportsMovHevcAndTheOverlay) {
  const QString video = clip(home, "Portrait", 1080, 1920);
  ASSERT_FALSE(video.isEmpty());
  WindowDriver driver(home);
  ASSERT_TRUE(driver.start());
  driver.passIntroduction();

  // The open panel: the file's path typed into its name field.
  const auto choose = driver.waitFor(withText("Choose videos"), "the header's Choose videos");
  ASSERT_TRUE(choose);
  driver.click(*choose);
  const auto name = driver.waitFor(both(withName("fileNameEdit"), withClass("QLineEdit")), "the open panel's name field");
  ASSERT_TRUE(name);
  driver.click(*name);
  driver.type(video);
  driver.shot("road-b1-open-panel");
  driver.key("Return");
  ASSERT_TRUE(driver.waitFor(withText(firstLine), "the transcript in the cue list"));

  editLine(driver, "0:03.5, This is our show.", "This", "This is the new show.");
  ASSERT_TRUE(driver.waitFor(withText("0:03.5, This is the new show."), "the edited line"));
  driver.shot("road-b2-edited");

  const auto cut = driver.waitFor(both(withClass("TessikSwitch"), withText("Cut pauses")), "the Cut pauses switch");
  ASSERT_TRUE(cut);
  driver.click(*cut);
  // The second line now starts where the 1.2 s cut ends: 3.35 s of source is 2.15 s of output.
  ASSERT_TRUE(driver.waitFor([](const WindowItem& i) {
    return i.role == "Grouping" && i.accessible.endsWith("This is the new show.") && !i.accessible.startsWith("0:03.5");
  }, "the second line moved by the cut"));
  driver.shot("road-b3-pauses-cut");

  exportThroughDialog(driver, {"Video with captions", "Transparent captions only", "SRT"}, {}, {"MOV", "HEVC"},
                      "road-b4-export-dialog");
  const QDir out(home.downloads());
  const QString srt = out.filePath("Portrait.srt");
  ASSERT_TRUE(fileAppears(srt));
  EXPECT_EQ(spokenWords(srt), "HELLO THERE, WELCOME BACK. THIS IS THE NEW SHOW.");
  const QString burned = out.filePath("Portrait (captions).mov");
  const QString overlay = out.filePath("Portrait (captions overlay).mov");
  ASSERT_TRUE(fileAppears(burned));
  ASSERT_TRUE(fileAppears(overlay));
  EXPECT_TRUE(exportsFinish(driver));
  driver.shot("road-b5-exported");

  // Six seconds less the 1.2 s of pause that was cut.
  const double cutSeconds = 4.8;
  expectVideo(burned, {"video", "audio"}, "hevc", QSize(1080, 1920), cutSeconds);
  expectVideo(overlay, {"video"}, "prores", QSize(1080, 1920), cutSeconds);
  EXPECT_TRUE(probeOutput(overlay).pixelFormat.startsWith("yuva444p")) << probeOutput(overlay).pixelFormat.toStdString();
  // The overlay is clear but for the caption.
  const QImage layer = frameAt(overlay, 1.2, home.sandbox().file("overlay-1.2.png"));
  ASSERT_FALSE(layer.isNull());
  layer.save(TestSupport::artifactsFolder() + "/road-b6-overlay-1.2s.png");
  int opaque = 0;
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) opaque += qAlpha(layer.pixel(x, y)) > 128;
  EXPECT_GT(opaque, 2000);
  EXPECT_LT(opaque, layer.width() * layer.height() / 4);
  EXPECT_EQ(qAlpha(layer.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(layer.pixel(layer.width() - 1, layer.height() - 1)), 0);
}

TEST_P(UserRoad, PicksAPresetMovesAndRetimesTheCaptionAndTheOutputsShowIt) {
  const QString video = clip(home, "Styled", 1920, 1080);
  ASSERT_FALSE(video.isEmpty());
  WindowDriver driver(home);
  ASSERT_TRUE(startTranscribed(driver, {video}));

  const auto styleTab = driver.waitFor(both(withClass("QAbstractButton"), withText("Style")), "the Style tab");
  ASSERT_TRUE(styleTab);
  driver.click(*styleTab);
  const auto preset = driver.waitFor(both(withClass("PresetTile"), withText("Heavy Outline")), "the Heavy Outline preset");
  ASSERT_TRUE(preset);
  driver.click(*preset);
  const auto sizeSlider = both(withClass("TessikSlider"), withText("Size"));
  const auto size = driver.reveal(sizeSlider, "the Size slider");
  ASSERT_TRUE(size);
  const double sizeBefore = size->value.toDouble();
  ASSERT_GT(sizeBefore, 0) << size->value.toStdString();
  // The preset's own size, exported before it is changed.
  exportThroughDialog(driver, {"Video with captions"}, {"SRT"}, {"MP4", "H.264"}, "road-e0-export-dialog");
  const QString presetSized = QDir(home.downloads()).filePath("Styled (captions).mp4");
  ASSERT_TRUE(fileAppears(presetSized));
  ASSERT_TRUE(exportsFinish(driver));

  // Well inside the track, which leaves room for the readout at the slider's end.
  driver.click(QPoint(size->rect.left() + size->rect.width() * 6 / 10, size->rect.center().y()));
  double sizeAfter = 0;
  ASSERT_TRUE(WindowDriver::waitUntil([&] {
    const auto now = driver.find(sizeSlider);
    sizeAfter = now ? now->value.toDouble() : 0;
    return sizeAfter > 0 && sizeAfter != sizeBefore;
  }, 30'000)) << "the size stayed " << sizeBefore;
  driver.shot("road-e1-styled");

  // The caption is dragged from its place low in the frame to a third of the way down.
  const auto canvas = driver.waitFor(withClass("CaptionCanvasView"), "the caption canvas");
  ASSERT_TRUE(canvas);
  QSize fitted(1920, 1080);
  fitted.scale(canvas->rect.size(), Qt::KeepAspectRatio);
  const QRect picture(canvas->rect.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
  const QImage before = driver.shot("road-e2-before-move");
  driver.drag(QPoint(picture.center().x(), picture.top() + picture.height() * 7 / 10),
              QPoint(picture.center().x(), picture.top() + picture.height() * 3 / 10));
  driver.shot("road-e3-caption-moved");

  // The second line's block dragged half a second later on the timeline strip.
  const auto at = timelineStrip(driver, 6.0);
  ASSERT_TRUE(at);
  driver.drag((*at)(4.5), (*at)(5.0));
  const auto transcriptTab = driver.waitFor(both(withClass("QAbstractButton"), withText("Transcript")), "the Transcript tab");
  ASSERT_TRUE(transcriptTab);
  driver.click(*transcriptTab);
  EXPECT_TRUE(driver.waitFor([](const WindowItem& i) {
    return i.role == "Grouping" && i.accessible.endsWith(", This is our show.") && !i.accessible.startsWith("0:03.5");
  }, "the second line retimed", 30'000));
  driver.shot("road-e4-retimed");

  exportThroughDialog(driver, {"Video with captions", "SRT"}, {}, {"MP4", "H.264"}, "road-e4-export-dialog");
  const QString srt = QDir(home.downloads()).filePath("Styled.srt");
  ASSERT_TRUE(fileAppears(srt));
  const auto second = QRegularExpression("\\n2\\n00:00:(\\d\\d),(\\d\\d\\d) -->").match(subtitlesAsSrt(srt));
  ASSERT_TRUE(second.hasMatch()) << subtitlesAsSrt(srt).toStdString();
  EXPECT_NEAR(second.captured(1).toInt() + second.captured(2).toInt() / 1000.0, 4.0, 0.1);
  const QString burned = QDir(home.downloads()).filePath("Styled (captions) 2.mp4");
  ASSERT_TRUE(fileAppears(burned));
  ASSERT_TRUE(exportsFinish(driver));
  const QString frames = home.sandbox().file("Frames");
  QDir().mkpath(frames);

  // The first line's letters grew by the size's ratio.
  const QImage small = frameAt(presetSized, 1.2, frames + "/preset-1.2.png");
  const QImage large = frameAt(burned, 1.2, frames + "/sized-1.2.png");
  ASSERT_FALSE(small.isNull());
  ASSERT_FALSE(large.isNull());
  small.save(TestSupport::artifactsFolder() + "/road-e5-frame-preset-size-1.2s.png");
  const int smallInk = firstInkLine(small);
  ASSERT_GT(smallInk, 10);
  EXPECT_NEAR(double(firstInkLine(large)) / smallInk, sizeAfter / sizeBefore, 0.1 * sizeAfter / sizeBefore)
      << "ink " << smallInk << " then " << firstInkLine(large) << " for the sizes " << sizeBefore << " and " << sizeAfter;
  // The first line was moved up; the second stays low; between them nothing shows.
  struct Moment { double seconds; bool high; bool low; };
  for (const Moment m : {Moment{1.2, true, false}, Moment{2.8, false, false}, Moment{4.6, false, true}}) {
    SCOPED_TRACE(m.seconds);
    const QImage out = frameAt(burned, m.seconds, frames + QString("/out-%1.png").arg(m.seconds));
    ASSERT_FALSE(out.isNull());
    out.save(TestSupport::artifactsFolder() + QString("/road-e5-frame-%1s.png").arg(m.seconds));
    const int high = whitePixels(out, 0.15, 0.45);
    const int low = whitePixels(out, 0.5, 0.85);
    if (m.high) EXPECT_GT(high, 2000) << "no caption where the first line was moved";
    else EXPECT_LT(high, 50) << "a caption high in the frame";
    if (m.low) EXPECT_GT(low, 2000) << "no caption where the second line stays";
    else EXPECT_LT(low, 50) << "a caption low in the frame";
  }
}

TEST_P(UserRoadDropped, DropsBothFrameShapesRetimesTheWordAloneAndTheOutputsFollowIt) {
  const QString portrait = MediaFixtures::video(home.sandbox().file("Videos"), "Tall",
                                                {.seconds = 6.0, .width = 1080, .height = 1920, .bursts = aWordAloneBursts});
  const QString landscape = MediaFixtures::video(home.sandbox().file("Videos"), "Wide",
                                                 {.seconds = 6.0, .width = 1920, .height = 1080, .bursts = aWordAloneBursts});
  ASSERT_FALSE(portrait.isEmpty());
  ASSERT_FALSE(landscape.isEmpty());
  WindowDriver driver(home);
  ASSERT_TRUE(driver.start());
  driver.passIntroduction();
  const auto window = driver.waitFor(withClass("RootView"), "the window");
  ASSERT_TRUE(window);

  // A file the program cannot open, dragged over the window from outside it:
  // the window says why it refuses, and taken away it leaves nothing behind.
  const QString notes = home.sandbox().file("Videos/notes.txt");
  {
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video\n");
  }
  {
    HeldDrag refused({notes}, window->center());
    EXPECT_EQ(refused.accepted(), false);
    EXPECT_TRUE(driver.waitFor(both(withClass("DropScreen"),
                                    withText("Tessik can't open this file, Only video and audio work here.")),
                               "the refusal on the drop screen"));
    driver.shot("road-f0-drop-refused");
    refused.leave();
  }
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(withClass("DropScreen")); }, 30'000))
      << "the drop screen stayed after the drag left";
  EXPECT_FALSE(driver.find(withClass("ProjectThumb"))) << "a refused file was opened";

  // The tall clip dropped on the start screen from outside the program.
  const auto heading = driver.waitFor(withText("Which video needs captions?"), "the start screen's heading");
  ASSERT_TRUE(heading);
  const QImage sharp = WindowDriver::still();
  {
    HeldDrag taken({portrait}, window->center());
    EXPECT_EQ(taken.accepted(), true);
    EXPECT_TRUE(driver.waitFor(both(withClass("DropScreen"), withText("Drop to add captions, Tall.mp4")),
                               "the offer on the drop screen"));
    // Under the overlay the page is blurred once the overlay has come in.
    // The heading's left half, clear of the mascot over the window's middle.
    const QRect start = heading->rect.adjusted(0, 0, -(heading->rect.right() - (window->center().x() - 90)), 0);
    EXPECT_LT(detail(driver.shot("road-f0-drop-offered"), start), detail(sharp, start) / 3)
        << "the page under the drop overlay is not blurred";
    taken.drop();
  }
  ASSERT_TRUE(driver.waitFor(withText("Tall.mp4"), "the dropped clip's document"));
  ASSERT_TRUE(driver.waitFor(withText(firstLine), "the dropped clip's transcript"));
  ASSERT_TRUE(driver.waitFor(withText("0:03.5, Wow."), "the line of one word"));
  driver.shot("road-f1-dropped-tall");

  // The word's start edge dragged half a second earlier on the timeline strip.
  const auto at = timelineStrip(driver, 6.0);
  ASSERT_TRUE(at);
  driver.drag((*at)(3.5), (*at)(3.0));
  ASSERT_TRUE(driver.waitFor(withText("0:03.0, Wow."), "the word retimed", 30'000));
  driver.shot("road-f2-word-retimed");

  exportThroughDialog(driver, {"Video with captions", "SRT"}, {}, {"MP4", "H.264"}, "road-f3-export-dialog");
  const QDir out(home.downloads());
  const QString srt = out.filePath("Tall.srt");
  ASSERT_TRUE(fileAppears(srt));
  // The word starts earlier and still ends where it did; the line before it is untouched.
  const auto first = cueTimes(srt, 1);
  const auto word = cueTimes(srt, 2);
  ASSERT_TRUE(first && word) << subtitlesAsSrt(srt).toStdString();
  EXPECT_NEAR(first->first, 0.5, 0.02);
  EXPECT_NEAR(first->second, 2.0, 0.02);
  EXPECT_NEAR(word->first, 3.0, 0.05);
  // Its end is where the transcript put it, or where pause detection moved it onto the pause.
  EXPECT_NEAR(word->second, 3.9, 0.12);
  const QString burned = out.filePath("Tall (captions).mp4");
  ASSERT_TRUE(fileAppears(burned));
  ASSERT_TRUE(exportsFinish(driver));
  expectVideo(burned, {"video", "audio"}, "h264", QSize(1080, 1920), 6.0);
  // The word shows from its new start, not in the pause before it or after its end.
  expectCaptionsAt(burned, {{2.6, false}, {3.25, true}, {3.75, true}, {4.6, false}}, home, "road-f4-frame");

  // The wide clip dropped on the editor opens beside the first and is shown.
  driver.dropFiles({landscape}, window->center());
  ASSERT_TRUE(driver.waitFor(withText("Wide.mp4"), "the second dropped clip's document"));
  ASSERT_TRUE(driver.waitFor(withText("0:03.5, Wow."), "the second clip's transcript"));
  EXPECT_EQ(driver.findAll(withClass("ProjectThumb")).size(), 2);
  EXPECT_FALSE(driver.find(both(withText("Tall.mp4"), [](const WindowItem& i) { return i.cls != "ProjectThumb"; })))
      << "the first document is still the one shown";
  driver.shot("road-f5-dropped-wide");

  // Cropped to 9:16, the wide clip's video comes out tall.
  const auto crop = driver.waitFor(both(withText("Crop"), [](const WindowItem& i) { return i.enabled; }), "the Crop button");
  ASSERT_TRUE(crop);
  driver.click(*crop);
  const auto tall = driver.waitFor(both(withText("9:16"), [](const WindowItem& i) { return i.checked.has_value(); }),
                                   "the 9:16 shape");
  ASSERT_TRUE(tall);
  driver.click(*tall);
  ASSERT_TRUE(WindowDriver::waitUntil([&] {
    const auto now = driver.find([&](const WindowItem& i) { return i.id == tall->id; });
    return now && now->checked == true;
  }, 30'000)) << "the 9:16 shape was not taken";
  driver.shot("road-f6-cropped-tall");
  driver.key("Escape");
  ASSERT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(withText("9:16")); }, 30'000)) << "the crop popover stayed";
  exportThroughDialog(driver, {"Video with captions"}, {"SRT"}, {"MP4", "H.264"}, "road-f7-export-dialog");
  const QString cropped = out.filePath("Wide (captions).mp4");
  ASSERT_TRUE(fileAppears(cropped));
  ASSERT_TRUE(exportsFinish(driver));
  expectVideo(cropped, {"video", "audio"}, "h264", QSize(1080, 1920), 6.0);
  expectCaptionsAt(cropped, {{1.2, true}, {2.6, false}}, home, "road-f8-cropped-frame");
}

TEST_P(UserRoad, QuitWhileExportingAsksOnceCancelKeepsItQuitEndsEverything) {
  // Long enough that the export still runs while the question is answered.
  const QString video = MediaFixtures::video(home.sandbox().file("Videos"), "Long",
                                             {.seconds = 120.0, .width = 1920, .height = 1080, .bursts = speechBursts});
  ASSERT_FALSE(video.isEmpty());
  WindowDriver driver(home);
  ASSERT_TRUE(startTranscribed(driver, {video}));
  exportThroughDialog(driver, {"Video with captions"}, {"SRT"}, {"MP4", "H.264"}, "road-c1-export-dialog");
  const auto exporting = [&] {
    const auto activity = driver.find(withClass("ActivityButton"));
    return activity && activity->accessible.contains("exporting");
  };
  ASSERT_TRUE(WindowDriver::waitUntil(exporting));

  const auto quitQuestion = [&] { return driver.findAll(withName("quitQuestion")).size(); };
  driver.key("ctrl+q");
  ASSERT_TRUE(driver.waitFor(withText("Quit Tessik?"), "the quit question"));
  EXPECT_EQ(quitQuestion(), 1);
  driver.shot("road-c2-quit-question");
  // Asking again while it shows brings no second question. Tab after it moves
  // the focus inside the question: by then the second Ctrl+Q was handled.
  const auto focused = [&] { const auto f = driver.find([](const WindowItem& i) { return i.focus; }); return f ? f->id : QString(); };
  const QString focusBefore = focused();
  driver.key("ctrl+q");
  driver.key("Tab");
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return focused() != focusBefore; }, 30'000)) << "the focus never moved";
  EXPECT_EQ(quitQuestion(), 1);

  const auto cancel = driver.waitFor(both(withClass("TessikButton"), withText("Cancel")), "the question's Cancel");
  ASSERT_TRUE(cancel);
  driver.click(*cancel);
  ASSERT_TRUE(WindowDriver::waitUntil([&] { return quitQuestion() == 0; }, 30'000));
  EXPECT_TRUE(exporting()) << "cancelling the question stopped the export";
  EXPECT_EQ(driver.process().state(), QProcess::Running);
  driver.shot("road-c3-still-exporting");

  driver.key("ctrl+q");
  ASSERT_TRUE(driver.waitFor(withText("Quit Tessik?"), "the quit question, again"));
  const auto quit = driver.waitFor(both(withClass("TessikButton"), withText("Quit")), "the question's Quit");
  ASSERT_TRUE(quit);
  driver.click(*quit);
  ASSERT_TRUE(driver.process().waitForFinished(60'000));
  EXPECT_EQ(driver.process().exitStatus(), QProcess::NormalExit);

  // No helper outlives the program, no work folder stays, no partial file under a final name.
  QProcess ps;
  ps.start("ps", {"-eo", "args"});
  ps.waitForFinished(10'000);
  EXPECT_FALSE(QString::fromUtf8(ps.readAllStandardOutput()).contains(video)) << "a helper still reads the clip";
  EXPECT_EQ(QDir(home.scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  EXPECT_EQ(QDir(home.downloads()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_P(UserRoad, KilledWhileEditingStartsAgainWithTheLastEdit) {
  const QString video = clip(home, "Draft", 1920, 1080);
  ASSERT_FALSE(video.isEmpty());
  {
    WindowDriver driver(home);
    ASSERT_TRUE(startTranscribed(driver, {video}));
    editLine(driver, firstLine, "Hello", "Hello again, welcome back.");
    ASSERT_TRUE(driver.waitFor(withText("0:00.5, Hello again, welcome back."), "the edited line"));
    // The draft is written 0.4 s after the last change.
    const QDir drafts(home.sandbox().file(".local/share/Tessik/Captions"));
    ASSERT_TRUE(WindowDriver::waitUntil([&] {
      for (const QString& name : drafts.entryList({"*.json"}, QDir::Files)) {
        QFile f(drafts.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("again,")) return true;
      }
      return false;
    }, 30'000)) << "no draft holds the edit";
    driver.shot("road-d1-before-kill");
    driver.process().kill();
    ASSERT_TRUE(driver.process().waitForFinished(20'000));
    EXPECT_EQ(driver.process().exitStatus(), QProcess::CrashExit);
  }
  // The dead copy's lock does not stop the next start, which finds the draft.
  WindowDriver again(home);
  ASSERT_TRUE(again.start({video}));
  EXPECT_TRUE(again.waitFor(withText("0:00.5, Hello again, welcome back."), "the edit after the restart"));
  EXPECT_TRUE(again.waitFor(withText("0:00 / 0:06"), "the clip ready to play after the restart"));
  again.shot("road-d2-after-restart");
}

// A screen of 2600 x 1500 at a scale factor of 2 holds 1300 x 750 points:
// less than the window's usual 1280 x 860. Its own X server (see main).
const char* const largeScreen = "2600x1500x24";

class UserRoadAtScaleTwo : public ::testing::Test {
protected:
  ProgramHome home{speech()};
};

TEST_F(UserRoadAtScaleTwo, TheWholeWindowAndItsTimelineFitTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  if (screen.size() != QSize(2600, 1500)) GTEST_SKIP() << "runs on a screen of its own (its ctest entry)";
  const QString video = clip(home, "Interview", 1920, 1080);
  ASSERT_FALSE(video.isEmpty());
  WindowDriver driver(home);
  driver.setEnvironment("QT_SCALE_FACTOR", "2");
  ASSERT_TRUE(startTranscribed(driver, {video}));
  const QRect points(0, 0, 1300, 750);
  const auto window = driver.waitFor(withClass("RootView"), "the window");
  ASSERT_TRUE(window);
  EXPECT_TRUE(points.contains(window->rect)) << window->rect.x() << "," << window->rect.y() << " "
                                             << window->rect.width() << "x" << window->rect.height();
  const auto strip = driver.waitFor(withClass("CaptionTrackView"), "the timeline strip");
  ASSERT_TRUE(strip);
  EXPECT_TRUE(points.contains(strip->rect)) << "the timeline is off the screen";
  driver.shot("road-g1-scale-two");
}

// A phone clip shown at its own size plays; killed and started again on a
// draft whose line spacing a damaged file made absurd, it opens, draws its
// captions and leaves the draft as it was.
TEST_P(UserRoad, APhoneClipPlaysAtItsOwnSizeAndADamagedStyleStillOpensAndDraws) {
  const QString video = clip(home, "Phone", 360, 640);
  ASSERT_FALSE(video.isEmpty());
  const QDir drafts(home.sandbox().file(".local/share/Tessik/Captions"));
  QString draft;
  {
    WindowDriver driver(home);
    ASSERT_TRUE(startTranscribed(driver, {video}));
    // The whole screen, as a maximised window: room for the picture at its own size.
    QProcess::execute("xdotool", {"search", "--onlyvisible", "--pid", QString::number(driver.process().processId()), ".",
                                  "windowmove", "%@", "0", "0", "windowsize", "%@", "1600", "1000"});
    EXPECT_TRUE(driver.waitFor([](const WindowItem& i) {
      return i.cls == "CaptionCanvasView" && i.rect.width() >= 360 && i.rect.height() >= 640;
    }, "the canvas as large as the picture", 20'000));
    const auto play = driver.waitFor(withText("Play"), "the play button");
    ASSERT_TRUE(play);
    driver.click(*play);
    EXPECT_TRUE(driver.waitFor(withText("0:02 / 0:06"), "two seconds played", 30'000));
    driver.shot("road-p1-phone-playing");
    ASSERT_TRUE(WindowDriver::waitUntil([&] {
      for (const QString& name : drafts.entryList({"*.json"}, QDir::Files)) {
        QFile f(drafts.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("welcome")) draft = drafts.filePath(name);
      }
      return !draft.isEmpty();
    }, 30'000)) << "no draft holds the transcript";
    driver.process().kill();
    ASSERT_TRUE(driver.process().waitForFinished(20'000));
  }
  QFile file(draft);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  QJsonObject style = root["style"].toObject();
  style["lineSpacing"] = 1e307;
  root["style"] = style;
  const QByteArray damaged = QJsonDocument(root).toJson();
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(damaged);
  file.close();

  WindowDriver again(home);
  ASSERT_TRUE(again.start({video}));
  EXPECT_TRUE(again.waitFor(withText(firstLine), "the transcript of the damaged draft"));
  EXPECT_TRUE(again.waitFor(withText("0:00 / 0:06"), "the clip ready to play"));
  const auto play = again.waitFor(withText("Play"), "the play button");
  ASSERT_TRUE(play);
  again.click(*play);
  EXPECT_TRUE(again.waitFor(withText("0:01 / 0:06"), "the captions drawn while it plays", 30'000));
  again.shot("road-p2-damaged-style");
  EXPECT_EQ(again.process().state(), QProcess::Running);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), damaged);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the legs needs no X server.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TestSupport::isolateProcessHome();
  const bool atScaleTwo = std::string(GTEST_FLAG_GET(filter)).find("UserRoadAtScaleTwo") != std::string::npos;
  if (!(atScaleTwo ? Xvfb::start(largeScreen) : Xvfb::start())) {
    fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  int code = 0;
  {
    QApplication app(argc, argv);
    code = RUN_ALL_TESTS();
  }
  Xvfb::stop();
  return code;
}
