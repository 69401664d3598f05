/*
 * Checks the text that the subtitle writer makes from caption timelines, in SRT, WebVTT, ASS and
 * plain transcript form, first as exact strings and then by reading it back. The early tests
 * compare stamps, colours, headers and override tags with values worked out by hand for a small
 * cue. The later ones write files into a sandbox and pass them through ffprobe, ffmpeg's decoders
 * or libass, then compare event counts, decoded text or the brightness and width of rendered
 * frames. Most cues come from one helper, and styles build on a plain one with neither entrance
 * nor exit.
 */
#include "Features/Captions/Export/SubtitleWriter.h"

#include "Features/Captions/Export/CaptionExporter.h"

#include "Core/Bundle.h"
#include "Features/Captions/Fonts/SfntTables.h"
#include "Support/FileBytes.h"
#include "Support/FontFixtures.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/SubtitleReadBack.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <limits>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Rows hold indexes into the cue's words. When none are given, all words go into one row; with no
// words either, that leaves a single empty row, which a caller that adds its own rows must clear
// first.
TimedCue cue(double start, double end, const QList<std::tuple<QString, double, double>>& words,
             QList<QList<int>> rows = {}) {
  TimedCue c;
  c.start = start;
  c.end = end;
  for (const auto& [text, s, e] : words) c.words.append({QUuid::createUuid(), text, s, e, false});
  if (rows.isEmpty()) {
    QList<int> all;
    for (int i = 0; i < c.words.size(); ++i) all.append(i);
    rows = {all};
  }
  c.rows = rows;
  return c;
}

// The gap from 1.4 to 1.5 s matters: a word stays marked until the next one starts, so the first
// ASS line ends at 1.50 and not at 1.40.
const TimedCue kHelloWorld = cue(1.0, 2.0, {{"Hello", 1.0, 1.4}, {"world", 1.5, 2.0}});

// No entrance, exit, shadow or outline: the plain style of the Hello/world example.
CaptionStyle plainStyle() {
  CaptionStyle style;
  // A share of the frame's height: 0.85 × 1080 = 918, the y in the position tags expected below.
  style.position = 0.85;
  style.entrance = CaptionEntrance::none;
  style.exit = CaptionExit::none;
  return style;
}

// The plain style with an entrance and exit of the lengths the tag tables use (0.2 s in, 0.18 s out).
CaptionStyle animatedStyle(CaptionEntrance entrance, CaptionExit exit, CaptionEasing easing, double amount) {
  CaptionStyle style = plainStyle();
  style.entrance = entrance;
  style.exit = exit;
  style.entranceEasing = easing;
  style.entranceAmount = amount;
  // In the tags these become 200 and 180 ms. In a cue of one second the exit therefore starts at
  // 1000 - 180 = 820 ms.
  style.entranceDuration = 0.2;
  style.exitDuration = 0.18;
  return style;
}

// Keeps just the event lines, in file order. Text with no events gives an empty list, which the
// test for a too short cue relies on.
QStringList events(const QString& ass) {
  return ass.split('\n').filter(QRegularExpression("^Dialogue: "));
}

// With no style line this is an empty string rather than an index out of range, so the callers'
// field count fails cleanly.
QString styleLine(const QString& ass) { return ass.split('\n').filter(QRegularExpression("^Style: ")).value(0); }

// Fields are in the order of the header's Format line, counted from 0: 1 is the font name, 2 its
// size, 5 and 6 the outline and back colours.
QStringList styleFields(const QString& ass) { return styleLine(ass).mid(QString("Style: ").size()).split(','); }

// The line height the font's own hhea table gives at a pixel size.
double hheaHeight(const QString& shippedFile, double pixels) {
  // Reads big-endian font units straight from the tables: ascender and descender from hhea, units
  // per em from head. The descender is signed and normally negative, so subtracting it adds the
  // part below the baseline. Dividing by units per em and multiplying by the pixel size gives the
  // height in pixels.
  const QByteArray font = FontFixtures::shipped(shippedFile);
  const QByteArray hhea = SfntTables::table(font, 0, "hhea");
  const QByteArray head = SfntTables::table(font, 0, "head");
  const double ascender = qFromBigEndian<qint16>(hhea.constData() + 4);
  const double descender = qFromBigEndian<qint16>(hhea.constData() + 6);
  const double unitsPerEm = qFromBigEndian<quint16>(head.constData() + 18);
  return (ascender - descender) / unitsPerEm * pixels;
}

}

TEST(SubtitleWriterTest, StampsRoundHalfAwayFromZero) {
  // Each row has the seconds, the separator, the stamp in milliseconds and the ASS stamp in
  // hundredths. The two are rounded separately from the seconds: 1.0625 gives 1,063 but 1.06, and
  // 0.125 gives .125 but .13. Rounding carries upwards, so 59.9996 becomes a full minute. Hours
  // may grow past two digits, and negative or NaN times become zero.
  const std::tuple<double, QString, QString, QString> rows[] = {
      {1.5, ",", "00:00:01,500", "0:00:01.50"},
      {3725.0004, ".", "01:02:05.000", "1:02:05.00"},
      {3725.5, ".", "01:02:05.500", "1:02:05.50"},
      {3.25, ",", "00:00:03,250", "0:00:03.25"},
      {1.0625, ",", "00:00:01,063", "0:00:01.06"},
      {0.125, ".", "00:00:00.125", "0:00:00.13"},
      {59.9996, ",", "00:01:00,000", "0:01:00.00"},
      {3600, ",", "01:00:00,000", "1:00:00.00"},
      {360000, ",", "100:00:00,000", "100:00:00.00"},
      {-0.2, ",", "00:00:00,000", "0:00:00.00"},
      {std::numeric_limits<double>::quiet_NaN(), ",", "00:00:00,000", "0:00:00.00"},
  };
  for (const auto& [seconds, separator, expected, ass] : rows) {
    SCOPED_TRACE(expected.toStdString());
    EXPECT_EQ(SubtitleWriter::stamp(seconds, separator), expected);
    EXPECT_EQ(SubtitleWriter::assStamp(seconds), ass);
  }
}

TEST(SubtitleWriterTest, ColoursAndNumbersInAssForm) {
  // ASS writes colours as alpha, blue, green, red, with alpha reversed so that 00 is opaque.
  // Orange has red FF, green 0.5 × 255 = 127.5 rounded to 80, and blue 00. An opacity of 0.6 gives
  // 0.4 × 255 = 102, or 66. Opacities outside 0 to 1 are clamped: -1 gives FF and 1.5 gives 00.
  const RGBA orange{1, 0.5, 0, 1};
  EXPECT_EQ(SubtitleWriter::assColor(orange), "&H000080FF");
  EXPECT_EQ(SubtitleWriter::assColor(orange, 0.6), "&H660080FF");
  EXPECT_EQ(SubtitleWriter::assColor({1, 0.5, 0, 0.25}), "&HBF0080FF");
  EXPECT_EQ(SubtitleWriter::assColor(orange, -1), "&HFF0080FF");
  EXPECT_EQ(SubtitleWriter::assColor(orange, 1.5), "&H000080FF");
  EXPECT_EQ(SubtitleWriter::assColor({0.1, 0.2, 0.3, 1}), "&H004D331A");
  // Whole numbers lose their decimals and others get exactly two. A value that rounds to zero must
  // not keep its sign, so -0.001 is "0", and large values are written without an exponent.
  const std::pair<double, QString> numbers[] = {
      {960.0, "960"}, {12.5, "12.50"}, {2.349, "2.35"}, {2.345, "2.35"}, {-0.001, "0"}, {-3.456, "-3.46"},
      {1900.8, "1900.80"}, {1e6, "1000000"}};
  for (const auto& [value, text] : numbers) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(SubtitleWriter::format(value), text);
  }
}

TEST(SubtitleWriterTest, SrtAndWebVttBlocks) {
  // The second cue starts earlier than the first, yet stays second: cues are written in list
  // order. Its start of -0.2 s is written as zero, and its two rows become two lines.
  CaptionTimeline timeline;
  timeline.cues = {cue(1.5, 3.25, {{"Hello", 1.5, 2}, {"world", 2, 3.25}}),
                   cue(-0.2, 4.0, {{"a", 0, 1}, {"-->", 1, 2}, {"b", 2, 3}, {"c", 3, 4}}, {{0, 1}, {2, 3}})};
  // A glued word follows the one before it without a space, so "b" and "c" come out as "bc".
  timeline.cues[1].words[3].glued = true;
  EXPECT_EQ(SubtitleWriter::srt(timeline),
            "1\n00:00:01,500 --> 00:00:03,250\nHello world\n"
            "\n"
            "2\n00:00:00,000 --> 00:00:04,000\na -->\nbc\n");
  // WebVTT doesn't allow "-->" inside cue text, so here it becomes a single arrow character, while
  // SRT keeps it as typed. WebVTT blocks also carry no number.
  EXPECT_EQ(SubtitleWriter::vtt(timeline),
            "WEBVTT\n\n"
            "00:00:01.500 --> 00:00:03.250\nHello world\n"
            "\n"
            "00:00:00.000 --> 00:00:04.000\na \u2192\nbc\n");
  // With no cues the SRT text is empty, but a WebVTT file still needs its signature line to be
  // valid.
  EXPECT_EQ(SubtitleWriter::srt({}), "");
  EXPECT_EQ(SubtitleWriter::vtt({}), "WEBVTT\n\n");
}

TEST(SubtitleWriterTest, AssHeaderCarriesTheStyle) {
  const QString ass = SubtitleWriter::ass({}, CaptionStyle{}, QSizeF(1920, 1080));
  // The font size field holds the face's line height and not its em size of 64 pixels, so the
  // expected number is worked out from the font's own tables.
  const QString height = SubtitleWriter::format(hheaHeight("Montserrat_900Black.ttf", 64));
  EXPECT_EQ(ass,
            "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nWrapStyle: 2\n"
            "ScaledBorderAndShadow: yes\nYCbCr Matrix: TV.709\n\n[V4+ Styles]\n"
            "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
            "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
            "MarginL, MarginR, MarginV, Encoding\n"
            "Style: Default,Montserrat Black," + height + ",&H00FFFFFF,&H003BD4FF,&H00000000,&H66000000,0,0,0,0,100,"
            "100,0,0,1,4,3.24,5,0,0,0,1\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
}

TEST(SubtitleWriterTest, AssStyleFollowsSizeBoxShadowAndFace) {
  // With a box, the outline fields describe it: border style 3, the box colour as outline colour
  // and 0.2 × 64 = 12.80 as its padding. An opacity of 0.8 gives alpha 0.2 × 255 = 51, or 33.
  CaptionStyle box;
  box.pill = true;
  box.pillOpacity = 0.8;
  box.pillColor = {0.2, 0.4, 0.6, 1};
  CaptionStyle strong;
  // Strength changes both the shadow's opacity and its distance: at 1 the back colour's alpha is
  // 26 instead of 66, and the distance 5.48 instead of 3.24.
  strong.shadowStrength = 1;
  // Spacing is a share of the font size: 0.1 × 64 = 6.40.
  strong.letterSpacing = 0.1;
  CaptionStyle none;
  none.shadow = false;
  none.fontName = "Montserrat-BlackItalic";
  CaptionStyle bold;
  bold.fontName = "Montserrat-Bold";
  bold.fontSize = 72;
  CaptionStyle unknown;
  unknown.fontName = "NoSuchFont-Heavy";
  // The expected sizes follow the shorter side: 1080x1920 and 1920x1080 both have scale 1, and
  // 3840x2160 has scale 2. Outlines grow from 4 to 8 with it. The shadow has a fixed part of 1
  // plus 2.24 times the scale, giving 3.24 and 5.48; at font size 72 it is 1 + 2.24 × 72 / 64 =
  // 3.52. A size of zero still gives a 2x2 canvas and a small positive outline.
  struct Row {
    const char* why;
    CaptionStyle style;
    QSizeF size;
    QString playRes;
    // Fontname, Bold, Italic, OutlineColour, BackColour, Spacing, BorderStyle, Outline, Shadow
    QStringList fields;
  } rows[] = {
      {"portrait: scale 1", CaptionStyle{}, {1080, 1920}, "1080x1920",
       {"Montserrat Black", "0", "0", "&H00000000", "&H66000000", "0", "1", "4", "3.24"}},
      {"4K: scale 2", CaptionStyle{}, {3840, 2160}, "3840x2160",
       {"Montserrat Black", "0", "0", "&H00000000", "&H66000000", "0", "1", "8", "5.48"}},
      {"no size", CaptionStyle{}, {0, 0}, "2x2",
       {"Montserrat Black", "0", "0", "&H00000000", "&H66000000", "0", "1", "0.01", "1"}},
      {"box", box, {1920, 1080}, "1920x1080",
       {"Montserrat Black", "0", "0", "&H33996633", "&H66000000", "0", "3", "12.80", "0"}},
      {"strong shadow and spacing", strong, {1920, 1080}, "1920x1080",
       {"Montserrat Black", "0", "0", "&H00000000", "&H26000000", "6.40", "1", "4", "5.48"}},
      {"no shadow, italic face", none, {1920, 1080}, "1920x1080",
       {"Montserrat Black", "0", "-1", "&H00000000", "&HFF000000", "0", "1", "4", "0"}},
      {"bold face", bold, {1920, 1080}, "1920x1080",
       {"Montserrat", "-1", "0", "&H00000000", "&H66000000", "0", "1", "4", "3.52"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const QString ass = SubtitleWriter::ass({}, row.style, row.size);
    const QStringList res = row.playRes.split('x');
    EXPECT_TRUE(ass.contains("\nPlayResX: " + res[0] + "\nPlayResY: " + res[1] + "\n"));
    const QStringList f = styleFields(ass);
    // Must hold before the fields are picked by index below; a comma inside a font name would also
    // shift them.
    ASSERT_EQ(f.size(), 23) << styleLine(ass).toStdString();
    // Picked in the order of the table's columns. In ASS, -1 means true for bold and italic.
    EXPECT_EQ((QStringList{f[1], f[7], f[8], f[5], f[6], f[13], f[15], f[16], f[17]}), row.fields);
  }
  const QString scaled = SubtitleWriter::ass({}, bold, {3840, 2160});
  // The size doubles with the frame: 72 × 2 = 144 pixels.
  EXPECT_EQ(styleFields(scaled)[2], SubtitleWriter::format(hheaHeight("Montserrat_700Bold.ttf", 144)));
  // An unknown name falls back to the substitute face, never an empty or broken field.
  const QStringList substitute = styleFields(SubtitleWriter::ass({}, unknown, {1920, 1080}));
  ASSERT_EQ(substitute.size(), 23);
  EXPECT_FALSE(substitute[1].isEmpty());
  EXPECT_NE(substitute[1], "NoSuchFont-Heavy");
}

TEST(SubtitleWriterTest, HighlightedWordsMatchTheExample) {
  CaptionTimeline timeline;
  timeline.cues = {kHelloWorld};
  // The marks carry only the colour; a reset after the marked word returns the rest of the line to
  // the style.
  const QString h = "&H003BD4FF";
  // One cue becomes two lines that meet at 1.50, where the second word starts. Both repeat the
  // whole text and the position, half of 1920 and 0.85 × 1080, so only the mark seems to move.
  EXPECT_EQ(events(SubtitleWriter::ass(timeline, plainStyle(), {1920, 1080})),
            (QStringList{"Dialogue: 0,0:00:01.00,0:00:01.50,Default,,0,0,0,,{\\an5\\pos(960,918)}{\\c" + h +
                             "}Hello{\\r} world",
                         "Dialogue: 0,0:00:01.50,0:00:02.00,Default,,0,0,0,,{\\an5\\pos(960,918)}Hello {\\c" + h +
                             "}world{\\r}"}));
}

TEST(SubtitleWriterTest, EntranceTagsPerEntrance) {
  CaptionTimeline timeline;
  timeline.cues = {kHelloWorld};
  // Distances are shares of the 64-pixel font: 0.25 starts a slide 16 pixels lower, at 918 + 16 =
  // 934, and 0.5 starts a drop 32 higher, at 886. For pop the amount is the starting scale, so 0.6
  // is 60 percent. A spring overshoots to 106 percent at 136 of the 200 ms and then settles at
  // 100. Drop and pop also fade in over 55 ms.
  struct Row {
    CaptionEntrance entrance;
    CaptionExit exit;
    CaptionEasing easing;
    double amount;
    QString block;
  } rows[] = {
      {CaptionEntrance::none, CaptionExit::none, CaptionEasing::easeOut, 0, "\\an5\\pos(960,918)"},
      {CaptionEntrance::none, CaptionExit::fade, CaptionEasing::easeOut, 0, "\\an5\\pos(960,918)\\fad(0,180)"},
      {CaptionEntrance::fade, CaptionExit::none, CaptionEasing::easeOut, 0, "\\an5\\pos(960,918)\\fad(200,0)"},
      {CaptionEntrance::slideUp, CaptionExit::fade, CaptionEasing::easeOut, 0.25,
       "\\an5\\move(960,934,960,918,0,200)\\fad(0,180)"},
      {CaptionEntrance::drop, CaptionExit::none, CaptionEasing::easeOut, 0.5,
       "\\an5\\move(960,886,960,918,0,200)\\fad(55,0)"},
      {CaptionEntrance::pop, CaptionExit::none, CaptionEasing::easeOut, 0.6,
       "\\an5\\pos(960,918)\\fad(55,0)\\fscx60\\fscy60\\t(0,200,\\fscx100\\fscy100)"},
      {CaptionEntrance::pop, CaptionExit::shrink, CaptionEasing::spring, 0.6,
       "\\an5\\pos(960,918)\\fad(55,180)\\fscx60\\fscy60\\t(0,136,\\fscx106\\fscy106)\\t(136,200,\\fscx100\\fscy100)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.block.toStdString());
    CaptionStyle style = animatedStyle(row.entrance, row.exit, row.easing, row.amount);
    // Without a word effect the cue stays one line, which is why the short \fad form is enough
    // here.
    style.words = WordEffect::none;
    EXPECT_EQ(events(SubtitleWriter::ass(timeline, style, {1920, 1080})),
              QStringList{"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{" + row.block + "}Hello world"});
  }
}

// Each word-segment line continues the cue's animation: its tags' times are
// shifted back by the line's offset from the cue's start.
TEST(SubtitleWriterTest, SegmentLinesContinueTheCuesOneAnimation) {
  CaptionTimeline timeline;
  timeline.cues = {kHelloWorld};  // 1.0 to 2.0 s, the second line from 1.5 s
  // \fad counts from the start and end of its own line, so split cues use \fade, with three alphas
  // (255 is invisible) and four times. The second line starts 500 ms into the cue, so 0, 200, 820
  // and 1000 become -500, -300, 320 and 500. The scale steps of a pop shift the same way: 136
  // becomes -364. With neither entrance nor exit, no \fade is written.
  struct Row {
    CaptionEntrance entrance;
    CaptionExit exit;
    CaptionEasing easing;
    double amount;
    QString first;
    QString second;
  } rows[] = {
      {CaptionEntrance::fade, CaptionExit::fade, CaptionEasing::easeOut, 0,
       "\\an5\\pos(960,918)\\fade(255,0,255,0,200,820,1000)",
       "\\an5\\pos(960,918)\\fade(255,0,255,-500,-300,320,500)"},
      {CaptionEntrance::none, CaptionExit::fade, CaptionEasing::easeOut, 0,
       "\\an5\\pos(960,918)\\fade(0,0,255,0,0,820,1000)", "\\an5\\pos(960,918)\\fade(0,0,255,-500,-500,320,500)"},
      {CaptionEntrance::none, CaptionExit::none, CaptionEasing::easeOut, 0, "\\an5\\pos(960,918)",
       "\\an5\\pos(960,918)"},
      {CaptionEntrance::slideUp, CaptionExit::none, CaptionEasing::easeOut, 0.25,
       "\\an5\\move(960,934,960,918,0,200)\\fade(0,0,0,0,0,1000,1000)",
       "\\an5\\move(960,934,960,918,-500,-300)\\fade(0,0,0,-500,-500,500,500)"},
      {CaptionEntrance::pop, CaptionExit::none, CaptionEasing::spring, 0.6,
       "\\an5\\pos(960,918)\\fade(255,0,0,0,55,1000,1000)\\fscx60\\fscy60\\t(0,136,\\fscx106\\fscy106)"
       "\\t(136,200,\\fscx100\\fscy100)",
       "\\an5\\pos(960,918)\\fade(255,0,0,-500,-445,500,500)\\fscx60\\fscy60\\t(-500,-364,\\fscx106\\fscy106)"
       "\\t(-364,-300,\\fscx100\\fscy100)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.second.toStdString());
    const CaptionStyle style = animatedStyle(row.entrance, row.exit, row.easing, row.amount);
    const QStringList lines = events(SubtitleWriter::ass(timeline, style, {1920, 1080}));
    // Both lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 2);
    // The commas before the block and the brace after it pin both of its ends, so an extra or
    // missing tag fails as well.
    EXPECT_TRUE(lines[0].contains(",,{" + row.first + "}")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(",,{" + row.second + "}")) << lines[1].toStdString();
  }
}

TEST(SubtitleWriterTest, WordMarksPerEffect) {
  CaptionTimeline timeline;
  // The cue starts before its first word: the first segment lies between words.
  timeline.cues = {cue(0.5, 3.0, {{"one", 1.0, 1.4}, {"two", 1.8, 2.5}})};
  CaptionStyle reveal = plainStyle();
  // Three states show up over the segments: words not reached are fully transparent, the current
  // one has the highlight colour, and earlier ones are plain.
  reveal.words = WordEffect::reveal;
  CaptionStyle upcoming = plainStyle();
  upcoming.words = WordEffect::none;
  // Half opacity is 0.5 × 255 = 127.5, rounded to 128, which is 80 in the alpha tag.
  upcoming.upcomingOpacity = 0.5;
  CaptionStyle spoken = plainStyle();
  spoken.words = WordEffect::none;
  // A word takes this colour from the moment it starts and keeps it: in the last segment both
  // words are coloured.
  spoken.colorsSpokenWords = true;
  spoken.spokenColor = {0, 1, 0, 1};
  CaptionStyle pop = plainStyle();
  pop.words = WordEffect::pop;
  // The amount is added to full size, so the current word is drawn at 120 percent, in the
  // highlight colour as well.
  pop.wordAmount = 0.2;
  const QString h = "{\\c&H003BD4FF}";
  const QString g = "{\\c&H0000FF00}";
  const QString p = "{\\c&H003BD4FF\\fscx120\\fscy120}";
  const QString hidden = "{\\alpha&HFF&}";
  const QString faint = "{\\alpha&H80&}";
  const QString r = "{\\r}";
  struct Row {
    const char* why;
    CaptionStyle style;
    QStringList texts;  // after the override block, one per segment
  } rows[] = {
      {"reveal keeps unreached words invisible",
       reveal,
       {hidden + "one" + r + " " + hidden + "two" + r, h + "one" + r + " " + hidden + "two" + r,
        "one " + h + "two" + r}},
      {"upcoming words at half opacity",
       upcoming,
       {faint + "one" + r + " " + faint + "two" + r, "one " + faint + "two" + r, "one two"}},
      {"spoken words coloured", spoken, {"one two", g + "one" + r + " two", g + "one" + r + " " + g + "two" + r}},
      {"pop scales the spoken word", pop, {"one two", p + "one" + r + " two", "one " + p + "two" + r}},
  };
  // Segments break at the cue's ends and where words start, at 1.0 and 1.8 s. The end of the first
  // word at 1.4 s makes no break, so that word stays current until 1.8 s.
  const QStringList stamps{"0:00:00.50,0:00:01.00", "0:00:01.00,0:00:01.80", "0:00:01.80,0:00:03.00"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    QStringList expected;
    for (int i = 0; i < stamps.size(); ++i)
      expected.append("Dialogue: 0," + stamps[i] + ",Default,,0,0,0,,{\\an5\\pos(960,918)}" + row.texts[i]);
    // The full list is compared, so an additional line for the pause between the words would fail
    // too.
    EXPECT_EQ(events(SubtitleWriter::ass(timeline, row.style, {1920, 1080})), expected);
  }
}

TEST(SubtitleWriterTest, ResetAfterAMarkKeepsThePopEntranceScale) {
  CaptionTimeline timeline;
  timeline.cues = {kHelloWorld};
  CaptionStyle style = plainStyle();
  style.entrance = CaptionEntrance::pop;
  style.entranceAmount = 0.6;
  style.entranceEasing = CaptionEasing::easeOut;
  // A reset clears the scale along with the mark, so the pop's tags have to be written again after
  // it. Without them "world" would show at full size while "Hello" is still growing.
  const QString scale = "\\fscx60\\fscy60\\t(0,200,\\fscx100\\fscy100)";
  const QStringList lines = events(SubtitleWriter::ass(timeline, style, {1920, 1080}));
  ASSERT_EQ(lines.size(), 2);
  // The position isn't repeated after the reset, since it belongs to the whole line and a reset
  // leaves it alone.
  EXPECT_TRUE(lines[0].endsWith("}{\\c&H003BD4FF}Hello{\\r" + scale + "} world")) << lines[0].toStdString();
}

TEST(SubtitleWriterTest, PlacesEscapesAndRows) {
  CaptionTimeline timeline;
  timeline.cues = {cue(0, 1, {{"a{b}", 0, 0.5}, {"c\\d", 0.5, 1}, {"e", 0.5, 1}}, {{0}, {1, 2}}),
                   cue(1, 2, {{"edge", 1, 2}})};
  // Joins "e" to the word before it, so the second row ends in "de".
  timeline.cues[0].words[2].glued = true;
  // A cue's own place is used as it stands: 0.99 × 1920 = 1900.80 and 0.01 × 1080 = 10.80. The
  // style's position is held 5 percent from the edges instead, so 0.01 across gives 96 and 0.99
  // down gives 1026.
  timeline.cues[1].place = CaptionPlace{0.99, 0.01};
  CaptionStyle style = plainStyle();
  style.words = WordEffect::none;
  style.position = 0.99;
  style.horizontal = 0.01;
  // In ASS text braces open override blocks and a backslash starts an escape. Braces are therefore
  // written as parentheses and the backslash as a look-alike character, while the break between
  // rows is a real \N.
  EXPECT_EQ(events(SubtitleWriter::ass(timeline, style, {1920, 1080})),
            (QStringList{"Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an5\\pos(96,1026)}a(b)\\Nc\u29F5de",
                         "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an5\\pos(1900.80,10.80)}edge"}));
  // A cue without any time for a segment writes no line.
  timeline.cues = {cue(1, 1.004, {{"blink", 1, 1.004}})};
  // The start and end of 1 and 1.004 s both round to 1.00, so the line would last no time.
  EXPECT_TRUE(events(SubtitleWriter::ass(timeline, plainStyle(), {1920, 1080})).isEmpty());
}

TEST(SubtitleWriterTest, TranscriptBreaksParagraphsAtLongPausesAfterSentences) {
  const auto word = [](const QString& text, double start, double end, bool glued = false) {
    CaptionWord w;
    w.text = text;
    w.start = start;
    w.end = end;
    if (glued) w.glued = true;
    return w;
  };
  // Keeps everything, so pauses are the plain differences between the word times.
  const TimeMap whole(20, {{0, 20}});
  // A paragraph needs both a sentence end and a pause of at least 2 s: from 1.0 to 3.0 s is
  // enough, to 2.9 s is not. Pauses are measured after cutting. With 1 to 4.5 s removed, "Two"
  // moves from 5 to 1.5 s, only 0.5 s after "One.", and the word inside the cut is dropped.
  // Full-width marks end sentences too, and with no words left the text is a single newline.
  struct Row {
    const char* why;
    QList<CaptionWord> words;
    TimeMap map;
    QString expected;
  } rows[] = {
      {"2.0 s after a full stop", {word("Hello", 0, 0.5), word("world.", 0.5, 1.0), word("Next", 3.0, 3.5)}, whole,
       "Hello world.\n\nNext\n"},
      {"1.9 s is not enough", {word("Hello", 0, 0.5), word("world.", 0.5, 1.0), word("Next", 2.9, 3.5)}, whole,
       "Hello world. Next\n"},
      {"a pause without a sentence end", {word("Hello", 0, 1.0), word("again", 6.0, 7.0)}, whole, "Hello again\n"},
      {"other sentence ends", {word("Really？", 0, 1), word("Yes！", 4, 5), word("Done", 8, 9)}, whole,
       "Really？\n\nYes！\n\nDone\n"},
      {"glued words and raw case", {word("don", 0, 0.3), word("'t", 0.3, 0.5, true), word("STOP", 0.6, 1)}, whole,
       "don't STOP\n"},
      {"a cut closes the pause", {word("One.", 0, 1), word("inside", 1.5, 2.5), word("Two", 5, 6)},
       TimeMap(10, {{0, 1}, {4.5, 10}}), "One. Two\n"},
      {"all words inside cuts", {word("gone", 2, 3)}, TimeMap(10, {{0, 1}, {4, 10}}), "\n"},
      {"no words", {}, whole, "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(SubtitleWriter::text(row.words, row.map), row.expected);
  }
}

namespace {

// Events of a subtitle file as ffprobe reads them; -1 when it cannot.
int probedEvents(const QString& file) {
  QProcess probe;
  // Asks for one CSV line per packet, and a subtitle packet is one event, so counting the
  // non-empty lines counts the events.
  probe.start(TESSIK_REAL_FFPROBE, {"-v", "error", "-show_packets", "-of", "csv", file});
  // A timeout after 30 s or a failed exit gives -1, which can't match an expected count.
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0) return -1;
  return int(QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size());
}

QString writeFile(const Sandbox& sandbox, const QString& name, const QString& text) {
  return sandbox.write(name, text.toUtf8());
}

// Lit pixels (any channel above 64) and their horizontal extent.
std::pair<int, int> ink(const QImage& image) {
  // The bounds start crossed, with left at the width and right at -1, so an image without lit
  // pixels ends as a count and a width of 0.
  int count = 0, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 64 || qRed(image.pixel(x, y)) > 64) {
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Both ends count: lit pixels from column 10 to 19 are 10 wide.
  return {count, right >= left ? right - left + 1 : 0};
}

// The sum of grey levels: how much of the caption shows.
qint64 brightness(const QImage& image) {
  // No threshold here, unlike the ink count, so a half-faded caption adds its share. The black
  // background adds nothing.
  qint64 sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  return sum;
}

QImage render(const Sandbox& sandbox, const QString& assFile, double at, const QString& artifact) {
  // The seek comes after the input, so ffmpeg runs the filter from the start and drops frames up
  // to the wanted time, and libass sees the true caption times. The clip lasts 3 s, so the time
  // has to lie before that.
  const QString png = sandbox.file(artifact);
  const QString fonts = Bundle::module().resourcePath() + "/Fonts/Captions";
  // A plain expectation, because a fatal assertion can't be used in a function that returns a
  // value. After a failure the image is null.
  EXPECT_TRUE(MediaFixtures::ffmpeg({"-y", "-f", "lavfi", "-i", "color=black:s=640x360:d=3:r=25", "-vf",
                                     "ass=" + assFile + ":fontsdir=" + fonts, "-ss", QString::number(at),
                                     "-frames:v", "1", png}));
  QImage image(png);
  // Saving doesn't create folders, so the artifact folder is made first.
  QDir().mkpath(TestSupport::artifactsFolder());
  image.save(TestSupport::artifactsFolder() + "/" + artifact);
  return image;
}

}

TEST(SubtitleWriterTest, FfmpegReadsEveryWrittenFileBack) {
  Sandbox sandbox;
  CaptionTimeline timeline;
  // The last cue starts after a full hour, so the readers also meet stamps with a non-zero hour.
  timeline.cues = {kHelloWorld, cue(2.5, 3.0, {{"again", 2.5, 3.0}}), cue(3600, 3601, {{"late", 3600, 3601}})};
  const struct {
    QString name;
    QString text;
    // The ASS file has one more event than the others, since the two words of the first cue are
    // written as two lines.
    int events;
  } files[] = {
      {"captions.srt", SubtitleWriter::srt(timeline), 3},
      {"captions.vtt", SubtitleWriter::vtt(timeline), 3},
      {"captions.ass", SubtitleWriter::ass(timeline, plainStyle(), {1920, 1080}), 4},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name.toStdString());
    const QString path = writeFile(sandbox, f.name, f.text);
    // Copies the subtitle packets to nowhere, which makes ffmpeg read the file through without
    // converting it.
    EXPECT_TRUE(MediaFixtures::ffmpeg({"-v", "error", "-i", path, "-c:s", "copy", "-f", "null", "-"}));
    EXPECT_EQ(probedEvents(path), f.events);
  }
}

// Words that look like WebVTT markup read back as the words themselves.
TEST(SubtitleWriterTest, WebVttCaptionTextReadsBackUnchanged) {
  Sandbox sandbox;
  CaptionTimeline timeline;
  // The words hold an opening bracket on its own, an ampersand and a complete tag, which a WebVTT
  // reader would drop or change if they were written raw.
  timeline.cues = {cue(1, 2, {{"I", 1, 1.2}, {"<3", 1.2, 1.4}, {"Q&A", 1.4, 1.6}, {"a<b>c", 1.6, 2}})};
  const QString path = writeFile(sandbox, "marks.vtt", SubtitleWriter::vtt(timeline));
  const QString srt = sandbox.file("marks.srt");
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-v", "error", "-y", "-i", path, "-c:s", "srt", srt}));
  // The blank line at the end comes from ffmpeg's own SRT output; the writer's files end in a
  // single newline.
  EXPECT_EQ(TestSupport::readAll(srt), "1\n00:00:01,000 --> 00:00:02,000\nI <3 Q&A a<b>c\n\n");
}

// Words that look like SubRip, WebVTT or ASS markup show as typed once ffmpeg's
// subtitle decoders have turned the files into events for libass; rows with
// nothing to show are left out, a caption with none is not written, and line
// breaks inside words show as spaces (white space at a row's ends not at all).
TEST(SubtitleWriterTest, CaptionTextReadsBackAsTyped) {
  Sandbox sandbox;
  // The cue at index 6 has no text, and the last one has a line break inside and a carriage return
  // at its end.
  const QStringList typed{"{\\an8}braces {curly}", "<b>bold</b> <i>", "C:\\new\\Nline \\h",
                          "{Y:i}micro {\\i1}", "I <3 Q&A a<b>c </font>", "\\{x\\} {} <>", "", "two\nlines\r"};
  // One entry shorter than the typed list, as the empty caption is never written.
  const QStringList shown{"{\\an8}braces {curly}", "<b>bold</b> <i>", "C:\\new\\Nline \\h",
                          "{Y:i}micro {\\i1}", "I <3 Q&A a<b>c </font>", "\\{x\\} {} <>", "two lines"};
  CaptionTimeline timeline;
  for (qsizetype i = 0; i < typed.size(); ++i)
    timeline.cues.append(cue(i, i + 1, {{typed[i], double(i), i + 1.0}}));
  // A blank row beside a shown one.
  timeline.cues.append(cue(20, 21, {{"", 20, 20.5}, {"kept", 20.5, 21}}, {{0}, {1}}));
  // Both formats hold the same captions, so their events can be checked against one list.
  const SubtitleReadBack::Reading reading = SubtitleReadBack::read(
      {writeFile(sandbox, "marks.srt", SubtitleWriter::srt(timeline)),
       writeFile(sandbox, "marks.vtt", SubtitleWriter::vtt(timeline))},
      sandbox.home());
  ASSERT_TRUE(reading.ok) << reading.errors.toStdString();
  for (const QList<SubtitleReadBack::Event>& events : reading.events) {
    // One more than the shown texts, for the cue with a blank row that was added at 20 s.
    ASSERT_EQ(events.size(), shown.size() + 1);
    for (qsizetype i = 0; i < shown.size(); ++i) EXPECT_EQ(events[i].text, shown[i]);
    // Times are in hundredths of a second. Since the empty caption at 6 s is gone, the seventh
    // event is the one that starts at 7 s, or 700.
    EXPECT_EQ(events[6].start, 700);
    EXPECT_EQ(events.back().text, "kept");
  }
}

namespace {

// The events of a subtitle file as ffmpeg's decoder for its format hands them
// to libass: start seconds and the text libass shows.
QList<std::pair<double, QString>> decodedEvents(const Sandbox& sandbox, const QString& file) {
  // A failed reading is reported here and gives an empty list, so the size checks of the callers
  // fail next.
  const SubtitleReadBack::Reading reading = SubtitleReadBack::read({file}, sandbox.home());
  EXPECT_TRUE(reading.ok) << reading.errors.toStdString();
  QList<std::pair<double, QString>> events;
  for (const SubtitleReadBack::Event& event : reading.events.value(0)) events.append({event.start / 100.0, event.text});
  return events;
}

}

// Markup is escaped in the lightest form ffmpeg's SRT decoder and libass undo;
// everything else is written exactly as typed.
TEST(SubtitleWriterTest, SrtEscapesOnlyWhatReadsAsMarkup) {
  // A brace is escaped when a closing one follows, even on the cue's next line, so "} then {"
  // stays as typed. Where the escaped brace would still open a block, an empty {} comes after it.
  // Tags are broken by a {} behind their bracket, unless a space follows the bracket, as in "<
  // y>". An invisible character after the backslash keeps \N, \n and \h from acting as escapes,
  // while the backslashes in "C:\path\to" need nothing.
  const struct {
    QStringList typed;  // the cue's lines
    QString written;    // the cue's text in the file
  } rows[] = {
      {{"Hi, you (yes): 50% off; I <3 it, 1 < 2 and 3 > 2 } then { :) \U0001F44B\U0001F3FD"},
       "Hi, you (yes): 50% off; I <3 it, 1 < 2 and 3 > 2 } then { :) \U0001F44B\U0001F3FD"},
      {{"C:\\path\\to file", "x <= y >= z"}, "C:\\path\\to file\nx <= y >= z"},
      {{"{\\an8}braces {curly}"}, "\\{{}\\an8}braces \\{curly}"},
      {{"{Y:i}micro {c:x} {C x}"}, "\\{{}Y:i}micro \\{{}c:x} \\{C x}"},
      {{"a {b", "c} d"}, "a \\{b\nc} d"},
      {{"{{}}"}, "\\{{}\\{}}"},
      {{"<b>bold</b> <I>", "<font color=red>x <br> <br/> <<u>"},
       "<{}b>bold<{}/b> <{}I>\n<{}font color=red>x <{}br> <{}br/> <<{}u>"},
      {{"<x>hi</x> <3 b> <> </> < y> </ >"}, "<{}x>hi<{}/x> <{}3 b> <{}> <{}/> < y> </ >"},
      {{"new\\Nline \\n \\h \\{x\\}"}, "new\\\u2060Nline \\\u2060n \\\u2060h \\\\{x\\\u2060}"},
      {{"\\{ { <i>"}, "\\\\{ \\{ <{}i>"},
  };
  Sandbox sandbox;
  CaptionTimeline timeline;
  for (qsizetype i = 0; i < std::ssize(rows); ++i) {
    TimedCue c = cue(i, i + 1, {});
    // The helper gives a cue without words one empty row; left in, it would shift the rows added
    // below.
    c.rows.clear();
    for (const QString& line : rows[i].typed) {
      // The index is taken before the word is appended, so it is that word's own position.
      c.rows.append(QList<int>{int(c.words.size())});
      c.words.append({QUuid::createUuid(), line, double(i), i + 1.0, false});
    }
    timeline.cues.append(c);
  }
  const QString srt = SubtitleWriter::srt(timeline);
  const QString path = writeFile(sandbox, "marks.srt", srt);
  // Blocks are parted by a blank line. This works because no typed line is empty, which would
  // split its block in two.
  const QStringList blocks = srt.split(QStringLiteral("\n\n"));
  const auto decoded = decodedEvents(sandbox, path);
  ASSERT_EQ(blocks.size(), std::ssize(rows));
  ASSERT_EQ(decoded.size(), std::ssize(rows));
  for (qsizetype i = 0; i < std::ssize(rows); ++i) {
    SCOPED_TRACE(rows[i].typed.join(u'|').toStdString());
    // Skips the number and the time line. The split removes the newline after each block but the
    // last, so only there one character is cut off.
    EXPECT_EQ(blocks[i].section(u'\n', 2).chopped(i + 1 < blocks.size() ? 0 : 1).toStdString(),
              rows[i].written.toStdString());
    // The other half of the check: the decoder must give back the typed lines, so an escape that
    // shows on screen fails.
    EXPECT_EQ(decoded[i].second.toStdString(), rows[i].typed.join(u'\n').toStdString());
  }
}

// A word that lasts no time (whisper gives some) is written with its cue in
// every format, and where words are timed, at its own instant.
TEST(SubtitleWriterTest, WordsWithoutLengthAreWrittenInEveryFormat) {
  // The zero-length words are placed where they are easily lost: on a cue edge, on the start of
  // another word, in a gap, two at one instant. In the last row 1.5 s lies in the cut from 1.2 to
  // 1.8 s, so there the word has to disappear.
  const struct {
    const char* why;
    QList<std::tuple<QString, double, double>> words;
    QList<TimeRange> kept;
    QString text;
  } rows[] = {
      {"at the cue's start", {{"zero", 1, 1}, {"kept", 1, 1.5}, {"end", 1.5, 2}}, {{0, 10}}, "zero kept end"},
      {"in the middle", {{"kept", 1, 1.5}, {"zerolen", 1.5, 1.5}, {"end", 1.5, 2}}, {{0, 10}}, "kept zerolen end"},
      {"between words", {{"kept", 1, 1.4}, {"zerolen", 1.45, 1.45}, {"end", 1.6, 2}}, {{0, 10}}, "kept zerolen end"},
      {"at the cue's end", {{"kept", 1, 1.5}, {"end", 1.5, 2}, {"zero", 2, 2}}, {{0, 10}}, "kept end zero"},
      {"two in a row", {{"kept", 1, 1.5}, {"zero", 1.5, 1.5}, {"len", 1.5, 1.5}, {"end", 1.6, 2}}, {{0, 10}},
       "kept zero len end"},
      {"inside a cut", {{"kept", 1, 1.2}, {"zero", 1.5, 1.5}, {"end", 1.8, 2}}, {{0, 1.2}, {1.8, 10}}, "kept end"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    Sandbox sandbox;
    CaptionExportPlan plan;
    plan.map = TimeMap(10, row.kept);
    for (const auto& [text, start, end] : row.words) {
      CaptionWord word;
      word.id = QUuid::createUuid();
      word.text = text;
      word.start = start;
      word.end = end;
      plan.words.append(word);
    }
    plan.style = plainStyle();
    // Makes words not yet spoken visible in the ASS text as a mark with alpha 80, which the check
    // at the end looks for.
    plan.style.upcomingOpacity = 0.5;
    plan.directory = sandbox.file("out");
    plan.stem = QStringLiteral("clip");
    // Holds the plan by reference and changes only its kind, so the formats are exported from the
    // same words. It returns the path of the written file. Going through the exporter also tests
    // how words are cut and grouped into cues.
    const auto exported = [&](SubtitleFormat format) {
      plan.kind = CaptionExportKind::subtitle(format);
      return CaptionExporter::run(plan, {}, {});
    };

    EXPECT_EQ(TestSupport::readAll(exported(SubtitleFormat::txt)), (row.text + "\n").toUtf8());
    for (const SubtitleFormat format : {SubtitleFormat::srt, SubtitleFormat::vtt}) {
      SCOPED_TRACE(toString(format).toStdString());
      const auto events = decodedEvents(sandbox, exported(format));
      // All words have to land in one cue; a zero-length word split off into its own event would
      // fail here.
      ASSERT_EQ(events.size(), 1);
      EXPECT_EQ(events[0].second, row.text);
    }
    // One line per stretch between words; a word not yet spoken is dimmed.
    const QString ass = exported(SubtitleFormat::ass);
    const auto lines = decodedEvents(sandbox, ass);
    ASSERT_FALSE(lines.isEmpty());
    // The raw lines keep the markup that decoding removes. Both lists are in file order, so with
    // equal sizes a raw line and a decoded start time can be paired by index.
    QStringList raw = events(QString::fromUtf8(TestSupport::readAll(ass)));
    ASSERT_EQ(raw.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].second, row.text);
      for (const auto& [text, start, end] : row.words) {
        // Looks only at words without length that are expected in the text, which leaves out the
        // one inside the cut.
        if (end != start || !row.text.contains(text)) continue;
        // The brace after the text belongs to the reset and stops "zero" from matching the
        // beginning of a longer word such as "zerolen".
        const bool dimmed = raw[i].contains("{\\alpha&H80&}" + text + "{");
        // Dimmed exactly on the lines that start before the word's instant. For a word at 1.45 s
        // the line from 1.00 dims it and the line from 1.45 doesn't. The 0.005 s allows for stamps
        // rounded to hundredths.
        EXPECT_EQ(dimmed, lines[i].first < start - 0.005) << raw[i].toStdString();
      }
    }
  }
}

// Three seconds of Hello world for libass to draw, with nothing around the letters.
CaptionTimeline slowHelloWorld() {
  CaptionTimeline timeline;
  // Fills the 3 s of the rendered clip, with the change from one line to the next at 1.5 s.
  timeline.cues = {cue(0, 3, {{"Hello", 0, 1.5}, {"world", 1.5, 3}})};
  return timeline;
}

CaptionStyle bareStyle() {
  CaptionStyle style = plainStyle();
  // A shadow or outline would count as ink and widen the caption, blurring the comparison of faces
  // and scales.
  style.shadow = false;
  style.outlineWidth = 0;
  return style;
}

TEST(SubtitleWriterTest, LibassDrawsTheStylesFaceAndKeepsThePopScale) {
  Sandbox sandbox;
  const CaptionTimeline timeline = slowHelloWorld();
  CaptionStyle black = bareStyle();
  CaptionStyle regular = black;
  regular.fontName = "Montserrat-Regular";
  // At 2.0 s both files show the same words with the second one highlighted, so the face is the
  // only difference.
  const QImage heavy = render(sandbox, writeFile(sandbox, "black.ass", SubtitleWriter::ass(timeline, black, {640, 360})),
                              2.0, "subtitle-ass-black.png");
  const QImage light = render(sandbox, writeFile(sandbox, "regular.ass",
                                                 SubtitleWriter::ass(timeline, regular, {640, 360})),
                              2.0, "subtitle-ass-regular.png");
  // The Black face carries far more ink than the family's regular face.
  EXPECT_GT(ink(heavy).first, ink(light).first * 1.5);

  CaptionStyle pop = black;
  pop.entrance = CaptionEntrance::pop;
  // Grows evenly from 50 to 100 percent over 2 s, so at 0.4 s the line is at 50 + 50 × 0.2 = 60
  // percent, well under the 80 percent limit below. By 2.5 s the entrance is over, and that frame
  // comes from the second line.
  pop.entranceAmount = 0.5;
  pop.entranceDuration = 2.0;
  pop.entranceEasing = CaptionEasing::linear;
  const QString popFile = writeFile(sandbox, "pop.ass", SubtitleWriter::ass(timeline, pop, {640, 360}));
  // Mid-entrance (spoken word "Hello" marked, "world" after the reset) the whole
  // line is still scaled down, not only the words before the first mark.
  const int early = ink(render(sandbox, popFile, 0.4, "subtitle-ass-pop-early.png")).second;
  const int settled = ink(render(sandbox, popFile, 2.5, "subtitle-ass-pop-settled.png")).second;
  // A blank settled frame would leave nothing to compare with, so the test stops here.
  ASSERT_GT(settled, 0);
  EXPECT_LT(early, settled * 0.8);
}

// Word-segment lines enter once and leave once, as the renderer draws the cue:
// over the cue's frames the caption never dims at a word boundary.
TEST(SubtitleWriterTest, LibassFadesACueOnceAcrossItsWordSegments) {
  Sandbox sandbox;
  const CaptionTimeline timeline = slowHelloWorld();
  CaptionStyle style = bareStyle();
  style.words = WordEffect::highlight;
  // White like the text itself, so the brightness depends only on the fades and not on which word
  // is marked.
  style.highlightColor = RGBA::white();
  style.entrance = CaptionEntrance::fade;
  // Lasts past the line change at 1.5 s, so the second line has to take up the fade partway.
  style.entranceDuration = 2.0;
  style.exit = CaptionExit::fade;
  // The exit runs from 2.2 to 3.0 s, so 2.0 s is at full strength and 2.6 s is halfway out.
  style.exitDuration = 0.8;
  const QString file = writeFile(sandbox, "segments.ass", SubtitleWriter::ass(timeline, style, {640, 360}));
  const struct {
    double at;
    const char* artifact;
  } frames[] = {{0.5, "subtitle-ass-segments-0.5.png"}, {1.4, "subtitle-ass-segments-1.4.png"},
                {1.6, "subtitle-ass-segments-1.6.png"}, {2.0, "subtitle-ass-segments-2.0.png"},
                {2.6, "subtitle-ass-segments-2.6.png"}};
  QList<qint64> levels;
  for (const auto& frame : frames) levels.append(brightness(render(sandbox, file, frame.at, frame.artifact)));
  // Rising through the entrance across the boundary at 1.5 s, full once it ends, falling in the exit.
  EXPECT_GT(levels[1], levels[0]);
  // The main check: the fade is at 70 percent at 1.4 s and 80 at 1.6 s. If the second line started
  // its own fade at 1.5 s, the caption would be nearly dark here.
  EXPECT_GT(levels[2], levels[1]);
  EXPECT_GE(levels[3], levels[2]);
  EXPECT_LT(levels[4], levels[3]);
  // Halfway through the exit the caption must still be clearly visible, not already gone.
  EXPECT_GT(levels[4], levels[3] / 5);
}
