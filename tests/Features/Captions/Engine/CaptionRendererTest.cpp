/*
 * Checks where the caption renderer places words and boxes, what it paints over time, and that its
 * caches never alter a compared frame beyond a small stated tolerance. The layout tests compare
 * numbers from layout(); the drawing tests paint a cue into an image and look at single pixels,
 * inked rows or whole frames. Cache tests draw the same moments with a second renderer that has
 * the cache switched off or is newly built, and compare the two. Checksums then pin the exact
 * bytes of export frames, and the last test writes pictures for a person to view. Layout boxes and
 * word origins count upwards from the bottom of the frame, while the block and image rows count
 * downwards.
 */
#include "Features/Captions/Engine/CaptionRenderer.h"

#include "Features/Captions/Engine/CaptionPreset.h"
#include "Support/CaptionProbes.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>

#include <cmath>

namespace {

// Without rows the words form a single row. The drawing tests rely on the default timing: the cue
// runs from 10 to 12 s and its second word starts at 10.4 s.
TimedCue cueOf(const QStringList& texts, QList<QList<int>> rows = {}) { return CaptionProbes::cue(texts, rows); }

// Without shadow, outline and word effect a pixel inside a letter has the plain text colour, and
// the width of a row comes from its glyphs and spaces. Tests switch on the one thing they look at.
CaptionStyle plainStyle() {
  CaptionStyle style;
  style.shadow = false;
  style.outlineWidth = 0;
  style.words = WordEffect::none;
  return style;
}

TEST(CueLayoutTest, EmFollowsTheShorterSideOfTheFrame) {
  struct Row {
    QSizeF frame;
    double em;
  };
  // The font size is meant for a shorter side of 1080 px and scales with it: 2160 / 1080 * 104 =
  // 208, and 720 / 1080 * 104 = 69.33. Turning the frame on its side changes nothing.
  const Row rows[] = {{{1080, 1920}, 104}, {{3840, 2160}, 208}, {{720, 1280}, 69.3333333}, {{1920, 1080}, 104}};
  CaptionStyle style = plainStyle();
  style.fontSize = 104;
  CaptionRenderer renderer(style);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame.width());
    EXPECT_NEAR(renderer.layout(cueOf({"Hi"}), row.frame).em, row.em, 1e-6);
  }
}

TEST(CueLayoutTest, WideRowShrinksOnceInProportionButNeverBelowFourPixels) {
  CaptionStyle style = plainStyle();
  style.fontSize = 100;
  style.pill = true;
  const TimedCue wide = cueOf({"Captions", "that", "run", "far", "too", "wide"});
  const QSizeF frame(1080, 1920);
  const CueLayout shrunk = CaptionRenderer(style).layout(wide, frame);
  ASSERT_LT(shrunk.em, 100);
  // Row plus box padding spans 90 % of the width.
  EXPECT_NEAR(shrunk.pills[0].width(), 0.9 * 1080, 0.5);

  // The outline part of the spaces does not shrink, and there is no second
  // shrink to make up for it.
  style.outlineWidth = 40;
  // With the outline the row stays wider than 972 + 50 = 1022 px, because shrinking the em leaves
  // the outline's share of the spaces at full size. The em is still smaller than without an
  // outline, since the row was wider to begin with.
  const CueLayout once = CaptionRenderer(style).layout(wide, frame);
  EXPECT_GT(once.pills[0].width(), 0.9 * 1080 + 50);
  EXPECT_LT(once.em, shrunk.em);

  QStringList many;
  for (int i = 0; i < 60; ++i) many << "word";
  // Sixty words in a row 200 px wide would need an em below the floor of 4 px, so the row runs
  // over the sides instead.
  EXPECT_EQ(CaptionRenderer(style).layout(cueOf(many), QSizeF(200, 300)).em, 4);
  // A row that fits keeps its em.
  EXPECT_EQ(CaptionRenderer(style).layout(cueOf({"Hi"}), frame).em, 100);
}

TEST(CueLayoutTest, BoxPaddingAndLeadingSetTheRowStep) {
  struct Row {
    bool pill;
    double lineSpacing;
  };
  const Row rows[] = {{false, 1}, {true, 1}, {true, 1.5}, {false, 0.5}};
  const TimedCue cue = cueOf({"One", "two", "three"}, {{0, 1}, {2}});
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.pill << " " << row.lineSpacing);
    CaptionStyle style = plainStyle();
    style.pill = row.pill;
    style.lineSpacing = row.lineSpacing;
    const CueLayout layout = CaptionRenderer(style).layout(cue, QSizeF(1080, 1920));
    const double em = layout.em;
    const double vPad = row.pill ? 0.14 * em : 0;
    const double hPad = row.pill ? 0.34 * em : 0;
    // Padding follows the em: at an em of 64 px a box adds 8.96 px above and below the text and
    // 21.76 px at either side. Without a box both are 0 and the gap between rows grows from 0.04
    // to 0.06 em.
    const double rowHeight = layout.ascent + layout.descent + 2 * vPad;
    // Line spacing multiplies the row height and the gap together. At 0.5 the step is smaller than
    // the row itself, so the rows overlap.
    const double step = (rowHeight + (row.pill ? 0.04 : 0.06) * em) * row.lineSpacing;
    ASSERT_EQ(layout.pills.size(), 2);
    EXPECT_NEAR(layout.pills[0].height(), rowHeight, 1e-9);
    EXPECT_NEAR(layout.pills[0].y() - layout.pills[1].y(), step, 1e-9);
    // The block covers one row height plus one step, so it gets shorter than two rows when they
    // overlap.
    EXPECT_NEAR(layout.block.height(), 2 * rowHeight + (step - rowHeight), 1e-9);
    // Boxes are bottom-up: row 0 above row 1; the block is top-down.
    EXPECT_NEAR(1920 - layout.block.y(), layout.pills[0].bottom(), 1e-9);
    EXPECT_NEAR(layout.words[0].origin.x() - layout.pills[0].x(), hPad, 1e-9);
    // QRectF::bottom() is y plus height, which in bottom-up coordinates is the upper edge of the
    // box. The baseline lies one padding and one ascent beneath it.
    EXPECT_NEAR(layout.words[0].origin.y(), layout.pills[0].bottom() - vPad - layout.ascent, 1e-9);
    // Both rows share one centre.
    EXPECT_NEAR(layout.pills[0].center().x(), layout.pills[1].center().x(), 1e-9);
    if (row.lineSpacing < 1) {
      // The upper edge of the lower row is above the lower edge of the upper row.
      EXPECT_GT(layout.pills[1].bottom(), layout.pills[0].top());  // overlapping rows
    }
  }
}

TEST(CueLayoutTest, MarginsKeepTheBlockInsideTheFrame) {
  struct Row {
    const char* name;
    double position;
    double horizontal;
    std::optional<CaptionPlace> place;
    double fontSize;
    QSizeF frame;
    // Expected block top (top-down) and centre x; NaN = not checked.
    std::function<double(const CueLayout&)> top;
    std::function<double(const CueLayout&)> centre;
  };
  const double nan = std::nan("");
  const auto none = [nan](const CueLayout&) { return nan; };
  // The position is a fraction of the frame height and sets the block's centre. A style's position
  // is held between 0.05 and 0.95, then the block is moved to end no lower than 0.97 of the
  // height. A block too tall for both margins keeps the lower one and runs out at the top. A cue's
  // own place skips the first limit but still obeys the side margins, as the last row shows.
  const Row rows[] = {
      {"NearBottomIsPulledUp", 0.95, 0.5, std::nullopt, 64, {1080, 1920},
       [](const CueLayout& l) { return 0.97 * 1920 - l.block.height(); }, none},
      {"PositionAboveOneActsAsNinetyFive", 1.2, 0.5, std::nullopt, 20, {1080, 1920},
       [](const CueLayout& l) { return 0.95 * 1920 - l.block.height() / 2; }, none},
      {"TallBlockStartsAboveTheTopMargin", 0.5, 0.5, std::nullopt, 1000, {1080, 1080},
       [](const CueLayout& l) { return 0.97 * 1080 - l.block.height(); }, none},
      {"OwnPlaceIsNotClamped", 0.5, 0.5, CaptionPlace{0.5, 0.04}, 64, {1080, 8000},
       [](const CueLayout& l) { return 0.04 * 8000 - l.block.height() / 2; }, none},
      {"StylePositionIsClamped", 0.04, 0.5, std::nullopt, 64, {1080, 8000},
       [](const CueLayout& l) { return 0.05 * 8000 - l.block.height() / 2; }, none},
      {"LeftAnchorStopsAtTheSideMargin", 0.5, 0.0, std::nullopt, 64, {1080, 1920}, none,
       [](const CueLayout& l) { return 0.03 * 1080 + l.block.width() / 2; }},
      {"RightPlaceStopsAtTheSideMargin", 0.5, 0.5, CaptionPlace{0.99, 0.5}, 64, {1080, 1920}, none,
       [](const CueLayout& l) { return 0.97 * 1080 - l.block.width() / 2; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CaptionStyle style = plainStyle();
    style.position = row.position;
    style.horizontal = row.horizontal;
    style.fontSize = row.fontSize;
    TimedCue cue = cueOf({"Hello", "there"});
    // Single letters in two rows keep the rows narrow at a size of 1000 while making the block
    // taller than the frame.
    if (row.fontSize > 500) cue = cueOf({"A", "B"}, {{0}, {1}});
    cue.place = row.place;
    const CueLayout layout = CaptionRenderer(style).layout(cue, row.frame);
    const double top = row.top(layout);
    const double centre = row.centre(layout);
    // NaN compares unequal to everything, itself included, so an unchecked edge has to be skipped
    // through isnan().
    if (!std::isnan(top)) {
      EXPECT_NEAR(layout.block.y(), top, 1e-6);
    }
    if (!std::isnan(centre)) {
      EXPECT_NEAR(layout.block.center().x(), centre, 1e-6);
    }
  }
}

TEST(CueLayoutTest, CaptionTooWideForTheSideMarginsIsCentred) {
  CaptionStyle style = plainStyle();
  style.horizontal = 0.1;
  style.outlineWidth = 60;  // spaces keep their outline part after the shrink
  const CueLayout layout =
      CaptionRenderer(style).layout(cueOf(QString("a b c d e f g h i j k l m n").split(' ')), QSizeF(1080, 1920));
  // The side margins leave 0.94 * 1080 = 1015.2 px. A wider block cannot respect both, so it is
  // centred at 540 although the style asks for 0.1 of the width.
  ASSERT_GT(layout.block.width(), 0.94 * 1080);
  EXPECT_NEAR(layout.block.center().x(), 540, 1e-6);
}

TEST(CueLayoutTest, GluedWordsSitTightWithoutASpace) {
  CaptionRenderer renderer(plainStyle());
  // The leading plus marks a word that joins the one before it without a space. The last word is
  // marked too, but it starts a row of its own.
  const CueLayout layout = renderer.layout(cueOf({"one", "+two", "three", "+four"}, {{0, 1, 2}, {3}}),
                                           QSizeF(1080, 1920));
  ASSERT_EQ(layout.words.size(), 4);
  const auto& w = layout.words;
  EXPECT_NEAR(w[1].origin.x(), w[0].origin.x() + w[0].width, 1e-9);
  EXPECT_GT(w[2].origin.x(), w[1].origin.x() + w[1].width + 1);
  // Tightness counts within a row: the third word is not tight after itself, because the glued
  // fourth one is in the next row.
  const bool expected[4][2] = {{false, true}, {true, false}, {false, false}, {false, false}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w[i].tightBefore, expected[i][0]);
    EXPECT_EQ(w[i].tightAfter, expected[i][1]);
  }
}

TEST(CueLayoutTest, EmojiWordWithoutOutlineKeepsItsPlaceInTheRow) {
  CaptionStyle style = plainStyle();
  style.fontName = QStringLiteral("NotoColorEmoji");
  style.outlineWidth = 4;
  const CueLayout layout = CaptionRenderer(style).layout(
      cueOf({QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x8E\x89")}), QSizeF(1080, 1920));
  ASSERT_EQ(layout.words.size(), 2);
  // Glyphs of this font give no outline path, so the renderer has to do without one. The word must
  // still take up its width, or the second emoji would land on top of the first.
  EXPECT_FALSE(layout.words[0].path.has_value());
  EXPECT_GT(layout.words[0].width, 0.5 * layout.em);
  EXPECT_GT(layout.words[1].origin.x(), layout.words[0].origin.x() + layout.words[0].width + 4);
  EXPECT_EQ(layout.pills.size(), 1);
}

TEST(CueLayoutTest, AWordLongerThanAnyFrameShowsIsCutWithAnEllipsisAndStillDrawn) {
  QString absurd(5'000'000, u'a');
  // A letter with a combining mark at the cut: the cut never splits it.
  absurd.replace(59, 2, QStringLiteral("e\u0301"));
  // A word of up to 60 characters is shown whole, and one of 61 keeps 60 and gains an ellipsis. In
  // the first row the e is at index 59 and its accent at 60, so a cut at 60 would part them; the
  // cut moves back and leaves 59 letters.
  const struct {
    const char* name;
    QString text;
    QString shown;
  } rows[] = {
      {"Absurd", absurd, QString(59, u'a') + QStringLiteral("\u2026")},
      {"Exactly the longest", QString(60, u'b'), QString(60, u'b')},
      {"One more", QString(61, u'c'), QString(60, u'c') + QStringLiteral("\u2026")},
  };
  CaptionRenderer renderer(CaptionStyle{});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TimedCue cue = cueOf({"Before", row.text});
    const CueLayout layout = renderer.layout(cue, {1080, 1920});
    ASSERT_EQ(layout.words.size(), 2);
    EXPECT_EQ(layout.words[1].text, row.shown);
    const QImage frame = CaptionProbes::drawn(renderer, cue, 11, Qt::black, {1080, 1920});
    int lit = 0;
    // Looking at every second pixel in both directions is enough to tell a drawn caption from an
    // empty black frame.
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2) lit += qGray(frame.pixel(x, y)) > 128;
    EXPECT_GT(lit, 50) << "the caption is drawn";
  }
}

TEST(CueLayoutTest, ChangedCueOrFrameSizeMissesTheCache) {
  CaptionRenderer renderer(plainStyle());
  TimedCue cue = cueOf({"short"});
  const double before = renderer.layout(cue, QSizeF(1080, 1920)).words[0].width;
  // The same cue object is changed in place, so a cache that looked only at the cue's identity
  // would return the old, narrower layout.
  cue.words[0].text = QStringLiteral("much longer");
  EXPECT_GT(renderer.layout(cue, QSizeF(1080, 1920)).words[0].width, before * 1.5);
  // The default size of 64 doubles to 128 on a frame whose shorter side is 2160 px.
  EXPECT_NEAR(renderer.layout(cue, QSizeF(2160, 3840)).em, 128, 1e-9);
  cue.place = CaptionPlace{0.5, 0.2};
  EXPECT_LT(renderer.layout(cue, QSizeF(2160, 3840)).block.y(), 0.25 * 3840);
}

const QSize frameSize(1080, 1920);
const QColor dark(30, 30, 30);

// The frame rows that hold anything but the background.
std::pair<int, int> inkRows(const QImage& image) {
  int first = -1;
  int last = -1;
  // The top left pixel stands for the background, so the caption must not reach that corner. A
  // frame of one colour gives -1 for both rows.
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    // Reading a scan line as QRgb needs an image with 32 bits per pixel.
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (std::any_of(line, line + image.width(), [&](QRgb p) { return p != background; })) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

CaptionStyle motionStyle(CaptionEntrance entrance) {
  CaptionStyle style = plainStyle();
  // On a frame 1080 px wide this makes the em exactly 100 px, so amounts given in em turn into
  // pixels by moving the decimal point.
  style.fontSize = 100;
  style.setEntrance(entrance);
  style.exit = impliedExit(entrance);
  return style;
}

TEST(CaptionDrawingTest, FadeEntranceStartsInvisibleAndSettlesAtFullStrength) {
  CaptionRenderer renderer(motionStyle(CaptionEntrance::fade));
  const TimedCue cue = cueOf({"HIM"});
  EXPECT_EQ(inkRows(CaptionProbes::drawn(renderer, cue, 10, dark, frameSize)).first, -1);
  const CueLayout layout = renderer.layout(cue, QSizeF(frameSize));
  const QPointF ink = CaptionProbes::inkPoint(layout.words[0], frameSize.height());
  // The fade lasts 0.18 s, so 0.09 s in the text is at half strength: white over a background of
  // 30 gives about 142 in each colour channel.
  const QImage half = CaptionProbes::drawn(renderer, cue, 10.09, dark, frameSize);
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(half, ink), CaptionProbes::mix(Qt::white, dark, 0.5)));
  const QImage settled = CaptionProbes::drawn(renderer, cue, 10.5, dark, frameSize);
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(settled, ink), Qt::white));
  // The implied fade exit: half strength 0.09 s before the end, nothing at it.
  const QImage leaving = CaptionProbes::drawn(renderer, cue, 12 - 0.09, dark, frameSize);
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(leaving, ink), CaptionProbes::mix(Qt::white, dark, 0.5)));
  EXPECT_EQ(inkRows(CaptionProbes::drawn(renderer, cue, 12, dark, frameSize)).first, -1);
}

TEST(CaptionDrawingTest, SlideUpRisesIntoPlace) {
  CaptionStyle style = motionStyle(CaptionEntrance::slideUp);
  // With linear easing half the time means half the way: the slide starts 0.5 em or 50 px too low
  // and has 25 px left at its middle.
  style.entranceEasing = CaptionEasing::linear;
  style.entranceAmount = 0.5;
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM"});
  const auto settled = inkRows(CaptionProbes::drawn(renderer, cue, 11, dark, frameSize));
  const auto rising = inkRows(CaptionProbes::drawn(renderer, cue, 10 + style.entranceDuration / 2, dark, frameSize));
  // Half-way through a linear entrance the caption is a quarter em lower.
  EXPECT_NEAR(rising.first - settled.first, 25, 1.5);
}

TEST(CaptionDrawingTest, PopEntranceGrowsFromItsStartSize) {
  CaptionStyle style = motionStyle(CaptionEntrance::pop);
  style.entranceEasing = CaptionEasing::linear;
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM"});
  const auto settled = inkRows(CaptionProbes::drawn(renderer, cue, 11, dark, frameSize));
  // The rows found are the first and last with ink, so their distance is the height of the
  // letters, whatever their position in the frame.
  const auto growing = inkRows(CaptionProbes::drawn(renderer, cue, 10.11, dark, frameSize));
  // Scale 0.8 about the block's centre.
  EXPECT_NEAR(growing.second - growing.first, 0.8 * (settled.second - settled.first), 3);
}

TEST(CaptionDrawingTest, RevealHidesTheWordsAfterTheSpokenOne) {
  CaptionStyle style = plainStyle();
  style.fontSize = 100;
  style.words = WordEffect::reveal;
  style.wordDuration = 0.12;
  style.wordAmount = 0.8;
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(frameSize));
  // At 10.5 s the second word is being spoken. The first stays visible in the text colour, and the
  // place of the third still shows the background.
  const QImage image = CaptionProbes::drawn(renderer, cue, 10.5, dark, frameSize);
  const double H = frameSize.height();
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(image, CaptionProbes::inkPoint(layout.words[0], H)), Qt::white));
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(image, CaptionProbes::inkPoint(layout.words[2], H)), dark));
}

TEST(CaptionDrawingTest, BounceLiftsTheSpokenWordOnly) {
  CaptionStyle style = plainStyle();
  style.fontSize = 100;
  style.words = WordEffect::bounce;
  style.wordDuration = 0.34;
  style.wordAmount = 0.16;
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "III"});
  const CueLayout layout = renderer.layout(cue, QSizeF(frameSize));
  const double H = frameSize.height();
  const QPointF ink = CaptionProbes::inkPoint(layout.words[1], H);
  const QColor highlight = style.highlightColor.toColor();
  // At the top of the jump word 1 is 16 px higher; word 0 stays.
  const QImage image = CaptionProbes::drawn(renderer, cue, 10.4 + 0.265 * 0.34, dark, frameSize);
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(image, ink - QPointF(0, 16)), highlight));
  const QRectF cap = layout.words[1].path->boundingRect();
  // The path's box is bottom-up, so its bottom() is the top of the letters, and subtracting from
  // the frame height turns it into an image row. The point 8 px above is covered only if the word
  // really rose by more than that.
  const QPointF justAboveCap(ink.x(), H - layout.words[1].origin.y() - cap.bottom() - 8);
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(image, justAboveCap), highlight));
  const QPointF word0 = CaptionProbes::inkPoint(layout.words[0], H);
  EXPECT_TRUE(CaptionProbes::near(CaptionProbes::at(image, word0), Qt::white));
}

TEST(CaptionDrawingTest, CachedFramesEqualDirectDrawing) {
  struct Row {
    const char* name;
    std::function<void(CaptionStyle&)> change;
    double t;
  };
  const Row rows[] = {
      {"Still", [](CaptionStyle&) {}, 10.5},
      {"ShadowOutlineAndBox",
       [](CaptionStyle& s) {
         s.shadow = true;
         s.shadowStrength = 0.8;
         s.outlineWidth = 6;
         s.pill = true;
       },
       10.5},
      {"PopAtRest",
       [](CaptionStyle& s) {
         s.words = WordEffect::pop;
         s.wordAmount = 0.12;
         s.highlightBox = true;
       },
       10.4 + 0.3},
      {"FadingOut",
       [](CaptionStyle& s) {
         s.exit = CaptionExit::fade;
         s.shadow = true;
       },
       11.9},
      {"DimmedUpcoming", [](CaptionStyle& s) { s.upcomingOpacity = 0.3; s.outlineWidth = 5; }, 10.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CaptionStyle style = plainStyle();
    row.change(style);
    // The second argument switches the frame cache. The first draw with the cache fills it and the
    // second reads from it, and both must match direct drawing to the pixel.
    CaptionRenderer direct(style, false);
    CaptionRenderer cached(style, true);
    const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
    const QImage expected = CaptionProbes::drawn(direct, cue, row.t, dark, frameSize);
    EXPECT_EQ(CaptionProbes::drawn(cached, cue, row.t, dark, frameSize), expected);
    // The second time it comes from the cache.
    EXPECT_EQ(CaptionProbes::drawn(cached, cue, row.t, dark, frameSize), expected);
  }
}

// A kept frame holds only the inked part of the caption, down to one clear
// pixel for a caption that shows nothing, and draws as painting it does.
TEST(CaptionDrawingTest, KeptFramesHoldOnlyTheirInkedPixels) {
  struct Row {
    const char* name;
    std::function<void(CaptionStyle&)> change;
    bool inked;
  };
  const Row rows[] = {
      {"ShadowAndOutline",
       [](CaptionStyle& s) {
         s.shadow = true;
         s.shadowStrength = 0.8;
         s.outlineWidth = 6;
       },
       true},
      {"ClearText", [](CaptionStyle& s) { s.textColor = RGBA{1, 1, 1, 0}; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CaptionStyle style = plainStyle();
    row.change(style);
    CaptionRenderer direct(style, false);
    CaptionRenderer cached(style, true);
    const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
    // On a transparent frame an untouched pixel is 0 in all four channels, so anything else counts
    // as ink.
    const QImage frame = CaptionProbes::drawn(cached, cue, 10.5, Qt::transparent, frameSize);
    EXPECT_EQ(frame, CaptionProbes::drawn(direct, cue, 10.5, Qt::transparent, frameSize));
    // The limits start inside out, so the first inked pixel sets all four. If right is still -1
    // afterwards, nothing was drawn.
    int left = frame.width(), right = -1, top = frame.height(), bottom = -1;
    for (int y = 0; y < frame.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      for (int x = 0; x < frame.width(); ++x) {
        if (line[x] == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(right >= 0, row.inked);
    // The kept image is the box around the ink at 4 bytes per pixel: a box of 400 x 100 px would
    // take 160000 bytes. A caption without ink costs 4 bytes for its one clear pixel.
    const qint64 inked = right >= 0 ? qint64(right - left + 1) * (bottom - top + 1) : 1;
    EXPECT_EQ(cached.cachedFrameBytes(), inked * 4);
    EXPECT_EQ(CaptionProbes::drawn(cached, cue, 10.5, Qt::transparent, frameSize), frame);
  }
}

// A 4K caption of many words keeps only its most recent images within the
// budget, and a state whose image went is drawn again exactly as it was.
TEST(CaptionDrawingTest, FrameCacheStaysWithinItsBudgetOverALongCue) {
  const QSize size(3840, 2160);
  CaptionStyle style = CaptionPreset::builtIn()[3].style;  // karaoke-pop: outline, shadow, popping words
  style.upcomingOpacity = 0.5;
  const TimedCue cue = CaptionProbes::cue({"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"},
                                          {{0, 1, 2, 3, 4}, {5, 6, 7, 8}}, 10, 14);
  CaptionRenderer renderer(style, true);
  // Each word at rest, and the moment between it and the next.
  QList<double> times;
  // Nine words give 18 moments. 0.3 s after its start a word's pop is over, and 0.02 s after its
  // end falls into the pause before the next.
  for (const TimedWord& word : cue.words) times += {word.start + 0.3, word.end + 0.02};
  QList<QImage> first;
  for (double t : times) {
    SCOPED_TRACE(t);
    // The states under test have to be at rest, since this test is about the images kept for still
    // captions.
    ASSERT_FALSE(renderer.isAnimating(cue, t));
    first.append(CaptionProbes::drawn(renderer, cue, t, dark, size));
    // A single image larger than the budget may stay, as the newest one is kept in any case. An
    // untrimmed frame of this size would take 3840 * 2160 * 4 bytes, about 33 MB.
    EXPECT_TRUE(renderer.cachedFrameBytes() <= CaptionRenderer::frameCacheBudget || renderer.cachedFrameCount() == 1);
  }
  // Fewer than nine of the 18 states may remain, which proves that images were dropped and that
  // the second pass really has to draw again.
  EXPECT_LT(renderer.cachedFrameCount(), times.size() / 2);
  // Backwards and then forwards again: every state comes back, most of them drawn afresh.
  for (bool backwards : {true, false})
    for (qsizetype k = 0; k < times.size(); ++k) {
      // Going backwards maps k = 0 to index 17, the state drawn last; going forwards the index is
      // k itself.
      const qsizetype i = backwards ? times.size() - 1 - k : k;
      SCOPED_TRACE(times[i]);
      EXPECT_EQ(CaptionProbes::drawn(renderer, cue, times[i], dark, size), first[i]);
      EXPECT_TRUE(renderer.cachedFrameBytes() <= CaptionRenderer::frameCacheBudget ||
                  renderer.cachedFrameCount() == 1);
    }
}

// Moving frames one after another reuse the renderer's last picture: each
// equals the frame a fresh renderer paints, with and without a shadow.
TEST(CaptionDrawingTest, MovingFramesInARowEqualFramesPaintedAfresh) {
  for (bool shadow : {true, false}) {
    SCOPED_TRACE(shadow);
    CaptionStyle style = CaptionPreset::builtIn()[3].style;  // karaoke-pop: popping words
    style.shadow = shadow;
    const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
    CaptionRenderer renderer(style, true);
    int moving = 0;
    // Steps of a thirtieth of a second run through the pop of the second word, its rest and the
    // start of the third, so the renderer passes from moving to still frames and back.
    for (double t = cue.words[1].start; t < cue.words[2].start + 0.2; t += 1 / 30.0) {
      SCOPED_TRACE(t);
      moving += renderer.isAnimating(cue, t);
      // Built anew for each frame, so it has no earlier picture to reuse and serves as the
      // reference.
      CaptionRenderer fresh(style, true);
      EXPECT_EQ(CaptionProbes::drawn(renderer, cue, t, dark, frameSize),
                CaptionProbes::drawn(fresh, cue, t, dark, frameSize));
    }
    // Guards the loop itself: if the times missed the animation, the comparisons above would prove
    // nothing about moving frames.
    EXPECT_GT(moving, 4);
  }
}

TEST(CaptionDrawingTest, IsAnimatingOnlyWhileSomethingMoves) {
  CaptionStyle style = plainStyle();
  style.setEntrance(CaptionEntrance::fade);  // 0.18 s
  style.exit = CaptionExit::fade;
  style.exitDuration = 0.18;
  style.words = WordEffect::pop;
  style.wordDuration = 0.25;
  CaptionRenderer renderer(style);
  const TimedCue cue = CaptionProbes::cue({"one", "two", "three"}, {}, 10, 14);
  struct Row {
    double t;
    bool moving;
  };
  // Movement is reported slightly beyond the nominal times. The pop lasts 0.25 s, yet 0.29 s after
  // the word's start still counts and 0.31 s does not; the exit begins at 14 - 0.18 = 13.82 s, yet
  // 13.81 s counts already. At 10.19 s the entrance has run its 0.18 s, but the first word is
  // still popping.
  const Row rows[] = {{10.0, true},  {10.19, true}, {10.4 + 0.29, true}, {10.4 + 0.31, false},
                      {12.0, false}, {13.79, false}, {13.81, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t);
    EXPECT_EQ(renderer.isAnimating(cue, row.t), row.moving);
  }
  // A highlight changes colour at once, so without entrance and exit even the first moment of the
  // cue is still.
  style.words = WordEffect::highlight;
  style.entrance = CaptionEntrance::none;
  style.exit = CaptionExit::none;
  EXPECT_FALSE(CaptionRenderer(style).isAnimating(cue, 10.0));
}

// Pixels apart and the largest channel difference between two frames.
struct FrameDifference {
  qint64 pixels = 0;
  int largest = 0;
};

// Both images need the same size and 32 bits per pixel, because the loops take their limits from
// the first one.
FrameDifference difference(const QImage& a, const QImage& b) {
  FrameDifference d;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (p[x] == q[x]) continue;
      ++d.pixels;
      // Takes the four 8-bit channels one by one. Comparing whole pixel values would make a step
      // of 1 in the top channel look like a huge difference.
      for (int shift : {0, 8, 16, 24})
        d.largest = std::max(d.largest, std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff)));
    }
  }
  return d;
}

// A word ends 0.05 s before the next one starts. With start 0.5 and step 0.3 the first word runs
// from 0.5 to 0.75 s and the second from 0.8 to 1.05 s.
QList<CaptionWord> spokenWords(const QStringList& texts, double start, double step) {
  QList<CaptionWord> words;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    CaptionWord word;
    word.text = texts[i];
    word.start = start + step * double(i);
    word.end = word.start + step - 0.05;
    words.append(word);
  }
  return words;
}

// Frame after frame from `from` to `to`, a renderer that keeps the pictures of
// words at rest draws what one painting every word every time draws, for
// export and for the preview.
void expectSameFrames(const CaptionStyle& style, const CaptionTimeline& timeline, double from, double to) {
  for (bool export_ : {true, false}) {
    SCOPED_TRACE(export_ ? "export" : "preview");
    // The third argument decides whether pictures of words at rest are kept; everything else about
    // the two renderers is the same.
    CaptionRenderer kept(style, export_, true);
    CaptionRenderer painted(style, export_, false);
    int compared = 0;
    for (double t = from; t < to; t += 1 / 30.0) {
      const TimedCue* cue = timeline.cueAt(t);
      // Between two captions there is nothing to draw, and such moments do not count as compared.
      if (!cue) continue;
      SCOPED_TRACE(t);
      const QImage expected = CaptionProbes::drawn(painted, *cue, t, dark, frameSize);
      const FrameDifference d = difference(CaptionProbes::drawn(kept, *cue, t, dark, frameSize), expected);
      // A picture is filled under the transform shifted by whole pixels, which
      // can round a point lying on a 1/64 px step to the step below: an edge
      // pixel then differs by up to a 64th of full coverage.
      EXPECT_LE(d.largest, 4);
      EXPECT_LE(d.pixels, 64);
      ++compared;
    }
    // More than 15 frames are over half a second of captions, so a timeline with hardly any cue in
    // the range cannot pass unnoticed.
    EXPECT_GT(compared, 15);
  }
}

class KeptWordsPresetTest : public ::testing::TestWithParam<int> {};

// Entrances, word effects at every stage and exits of each preset.
TEST_P(KeptWordsPresetTest, DrawTheSameFramesAsPaintingEveryWord) {
  const CaptionPreset& preset = CaptionPreset::builtIn()[GetParam()];
  const QList<CaptionWord> words = spokenWords(
      QString("so today we are going to look at how captions, come alive, quickly").split(u' '), 0.5, 0.3);
  const CaptionTimeline timeline = CaptionTimeline::make(words, preset.style, TimeMap(20, {}));
  // The range below ends with the second cue, so that cue has to exist before it is indexed.
  ASSERT_GE(timeline.cues.size(), 2);
  // Covers the first caption with its exit, the change to the second, and 0.1 s after that one has
  // ended.
  expectSameFrames(preset.style, timeline, timeline.cues[0].start, timeline.cues[1].end + 0.1);
}

// Words that move into their neighbours: their outlines meet the kept ones'.
TEST(KeptWordsTest, WordsMovingIntoTheirNeighboursDrawTheSameFrames) {
  struct Row {
    const char* name;
    std::function<void(CaptionStyle&)> change;
  };
  const Row rows[] = {
      {"PopOverTheNextWords",
       [](CaptionStyle& s) {
         s.words = WordEffect::pop;
         s.wordAmount = 0.9;
       }},
      {"BounceIntoTheRowAbove",
       [](CaptionStyle& s) {
         s.words = WordEffect::bounce;
         s.wordAmount = 1.2;
         s.lineSpacing = 0.8;
       }},
  };
  const QList<CaptionWord> words =
      spokenWords(QString("Gg yy, QQ jj pp; Wide words here").split(u' '), 0.5, 0.3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Thick outlines reach well beyond the letters, so a word that grows or jumps soon overlaps
    // the kept pictures next to it. Three words to a line give the bounce a row above to run into,
    // and an amount of 1.2 lifts a word by 1.2 em.
    CaptionStyle style = CaptionPreset::builtIn()[4].style;  // heavy-outline: 10 px outlines
    style.maxWordsPerLine = 3;
    style.wordDuration = 0.3;
    row.change(style);
    const CaptionTimeline timeline = CaptionTimeline::make(words, style, TimeMap(20, {}));
    ASSERT_FALSE(timeline.cues.isEmpty());
    expectSameFrames(style, timeline, timeline.cues[0].start, timeline.cues[0].end);
  }
}

// The range follows the number of built-in presets, so a new preset is tested without a change
// here. GoogleTest accepts only letters, digits and underscores in these names, hence the replaced
// hyphens.
INSTANTIATE_TEST_SUITE_P(Presets, KeptWordsPresetTest, ::testing::Range(0, int(CaptionPreset::builtIn().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           QString id = CaptionPreset::builtIn()[info.param].id;
                           return id.replace(u'-', u'_').toStdString();
                         });

CaptionStyle keptWordsStyle() {
  CaptionStyle style = CaptionPreset::builtIn()[3].style;  // karaoke-pop: outline, shadow, popping words
  style.upcomingOpacity = 0.5;
  return style;
}

// The cue at rest while its second word is spoken, then changed in one way:
// what the renderer kept of the first must not show in the second.
TEST(KeptWordsTest, AChangedCueSizeOrPlaceIsPaintedAfresh) {
  struct Row {
    const char* name;
    std::function<void(TimedCue&)> change;
    QSize size;
    double scale;  // of the painter
  };
  // The place in MovedByAFractionOfAPixel differs by 0.3 / 1080 of the width, which is 0.3 px. A
  // kept picture moved by whole pixels would leave the letter edges wrong by that fraction.
  const Row rows[] = {
      {"SameCue", [](TimedCue&) {}, frameSize, 1},
      {"WordTextChanged", [](TimedCue& c) { c.words[0].text = "HUM"; }, frameSize, 1},
      {"WordsInOtherRows", [](TimedCue& c) { c.rows = {{0, 1}, {2}}; }, frameSize, 1},
      {"MovedByAFractionOfAPixel", [](TimedCue& c) { c.place = CaptionPlace{0.5 + 0.3 / 1080, 0.6}; }, frameSize, 1},
      {"OtherFrameSize", [](TimedCue&) {}, QSize(1920, 1080), 1},
      {"PainterScaled", [](TimedCue&) {}, frameSize, 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CaptionRenderer kept(keptWordsStyle(), true);
    CaptionRenderer painted(keptWordsStyle(), true, false);
    TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
    cue.place = CaptionPlace{0.5, 0.6};
    const double t = 10.4 + 0.3;
    // This draw fills the store, and the count after it confirms that there is something stale to
    // reuse. Without it the second draw would be a first one and the test would pass trivially.
    CaptionProbes::drawn(kept, cue, t, dark, frameSize);
    EXPECT_GT(kept.wordRasters().count(), 0);
    row.change(cue);
    // Paints through its own painter because the scale has to be set before the caption is drawn;
    // the frame size passed on stays unscaled.
    auto draw = [&](CaptionRenderer& renderer) {
      QImage frame(row.size, QImage::Format_ARGB32_Premultiplied);
      frame.fill(dark);
      QPainter painter(&frame);
      painter.scale(row.scale, row.scale);
      renderer.draw(cue, t, painter, QSizeF(row.size));
      return frame;
    };
    const FrameDifference d = difference(draw(kept), draw(painted));
    EXPECT_LE(d.largest, 4);
    EXPECT_LE(d.pixels, 64);
  }
}

// Over a long document of ever new words a renderer keeps the pictures of the
// caption it shows only, within their budget, and the frames drawn late stay right.
TEST(KeptWordsTest, OnlyTheShownCaptionsPicturesAreKeptOverALongDocument) {
  const CaptionStyle style = keptWordsStyle();
  QStringList texts;
  // The number makes each text unique, so no picture can be shared between captions. The last word
  // starts at 0.5 + 239 * 0.3 = 72.2 s, well within the 100 s of the time map.
  for (int i = 0; i < 240; ++i) texts.append(QString("W%1ORD").arg(i));
  const CaptionTimeline timeline = CaptionTimeline::make(spokenWords(texts, 0.5, 0.3), style, TimeMap(100, {}));
  ASSERT_GT(timeline.cues.size(), 40);
  CaptionRenderer kept(style, true);
  auto drawCue = [&](CaptionRenderer& renderer, const TimedCue& cue) {
    for (const TimedWord& word : cue.words) {
      CaptionProbes::drawn(renderer, cue, word.start + 0.28, dark, frameSize);  // the word at rest
      // Checked after each word, not just at the end, so the store may not exceed its budget for a
      // while either. The failed check leaves the lambda, which is why it returns nothing.
      ASSERT_LE(renderer.wordRasters().bytes(), renderer.wordRasters().budget());
    }
  };
  for (const TimedCue& cue : timeline.cues) drawCue(kept, cue);
  CaptionRenderer fresh(style, true);
  drawCue(fresh, timeline.cues.last());
  EXPECT_GT(fresh.wordRasters().count(), 0);
  // The long-running renderer must hold as much as one that has seen nothing but the last caption;
  // a larger count or size would mean that pictures of earlier captions were left behind.
  EXPECT_EQ(kept.wordRasters().count(), fresh.wordRasters().count());
  EXPECT_EQ(kept.wordRasters().bytes(), fresh.wordRasters().bytes());

  CaptionRenderer painted(style, true, false);
  const TimedCue& last = timeline.cues.last();
  // Goes back to the first word of the last caption, after its final word was drawn, so pictures
  // from a later state are at hand when the earlier one is painted.
  const double t = last.words.first().start + 0.05;
  const FrameDifference d = difference(CaptionProbes::drawn(kept, last, t, dark, frameSize),
                                       CaptionProbes::drawn(painted, last, t, dark, frameSize));
  EXPECT_LE(d.largest, 4);
  EXPECT_LE(d.pixels, 64);
}

// The frames an export draws, checksummed: any change to how a caption is
// painted, composited or shadowed shows here. Each row is one preset at one
// frame shape, drawn as an export draws it (frames in time order, one
// renderer) at moments of its entrance, word effect, rest and exit.
struct ChecksumRow {
  const char* preset;
  QSize size;
  const char* md5;
};

class ExportFrameChecksumTest : public ::testing::TestWithParam<ChecksumRow> {};

TEST_P(ExportFrameChecksumTest, FramesKeepTheirChecksum) {
  const ChecksumRow& row = GetParam();
  const CaptionPreset* preset = nullptr;
  for (const CaptionPreset& p : CaptionPreset::builtIn())
    if (p.id == row.preset) preset = &p;
  // Catches a row whose preset id matches none of the built-in ones before the pointer is used.
  ASSERT_NE(preset, nullptr);
  const QList<CaptionWord> words =
      spokenWords(QString("so today we are going to look at how captions come alive").split(u' '), 0.5, 0.3);
  const CaptionTimeline timeline = CaptionTimeline::make(words, preset->style, TimeMap(20, {}));
  ASSERT_FALSE(timeline.cues.isEmpty());
  const TimedCue& cue = timeline.cues.first();
  // For a caption of a single word the index becomes min(1, 0) = 0, so the first word takes the
  // place of the second.
  const TimedWord& second = cue.words[std::min<qsizetype>(1, cue.words.size() - 1)];
  // One renderer for the whole row, so what it keeps from one frame takes part in the next, and
  // the checksum covers cached drawing as well.
  CaptionRenderer renderer(preset->style, true);
  QCryptographicHash hash(QCryptographicHash::Md5);
  QImage frame(row.size, QImage::Format_ARGB32_Premultiplied);
  for (double t : {cue.start + 0.04, cue.start + 0.1, second.start + 0.05, second.start + 0.28, cue.end - 0.04}) {
    frame.fill(dark);
    {
      // The inner scope ends the painter before the pixels are read for the checksum.
      QPainter painter(&frame);
      renderer.draw(cue, t, painter, QSizeF(row.size));
    }
    // Hashes the raw bytes, so a difference of one level in one channel is enough to fail. The
    // five frames go into one checksum in this order, and a mismatch does not tell which of them
    // changed.
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes()));
  }
  EXPECT_EQ(hash.result().toHex().toStdString(), row.md5);
}

// The shorter sides are 1080, 1080, 2160, 720 and 360 px, so the same preset is drawn at 1, 1, 2,
// 2/3 and 1/3 times its font size.
const QSize landscape(1920, 1080);
const QSize portrait(1080, 1920);
const QSize uhd(3840, 2160);
const QSize small(1280, 720);  // a softer shadow is blurred at other steps
const QSize tiny(640, 360);

// The rows are a selection, not every preset at every size: pill-box, for example, has none at
// 3840 x 2160. A wanted change in drawing means new checksums for the rows it touches.
INSTANTIATE_TEST_SUITE_P(
    Presets, ExportFrameChecksumTest,
    ::testing::Values(ChecksumRow{"clean", landscape, "3559fb4c6174f77333e95e7e3aacb1bb"},
                      ChecksumRow{"clean", portrait, "9217ec14cf42a4ed7ba90ca96a4642e2"},
                      ChecksumRow{"clean", uhd, "6f89a166b64fc1626e2021dd339e85c7"},
                      ChecksumRow{"bold-highlight", landscape, "b58fbca24973efe5d7db6c665d8c9311"},
                      ChecksumRow{"bold-highlight", portrait, "dd8a44d726d7c71c27e885da45688be0"},
                      ChecksumRow{"bold-highlight", uhd, "44dc6449e186227e9ef115e22f4fcfc1"},
                      ChecksumRow{"pill-box", landscape, "9a2c69a175379288badfbfe5d4c29891"},
                      ChecksumRow{"pill-box", portrait, "9c988a1c8c9c224a9b3427709d688edf"},
                      ChecksumRow{"karaoke-pop", landscape, "938fe9e1362eb0b19fddd5b7cd36c64e"},
                      ChecksumRow{"karaoke-pop", portrait, "f8de1de24e21d794ab1e5294b432118c"},
                      ChecksumRow{"karaoke-pop", uhd, "e7b6e274573aa6576fb999a491462364"},
                      ChecksumRow{"heavy-outline", portrait, "11baa714de797f6bd44a41522bfdbec6"},
                      ChecksumRow{"soft-shadow", landscape, "c77061430f4fd76b082c9a5bb86f41d3"},
                      ChecksumRow{"soft-shadow", uhd, "30f1e2faa5eb448a7e57b0470f864805"},
                      ChecksumRow{"lower-third", landscape, "52bc17f1ad6992eb7c26369205ee36e9"},
                      ChecksumRow{"mono", portrait, "806ba6d6e92ba407bddeb6abd1fa8dfa"},
                      ChecksumRow{"one-word", portrait, "485abd46c55efd75583e9bbc9c0a6e30"},
                      ChecksumRow{"headline", landscape, "07b73e20cf75f5cc064124d031fe166f"},
                      ChecksumRow{"karaoke-pop", small, "13afe0bda3dd6a55308c31c4b1458cfa"}, ChecksumRow{"karaoke-pop", tiny, "c83b42d907c3677a4c3dda4e13f3decf"},
                      ChecksumRow{"soft-shadow", small, "19963e94f94a345559732910aabd2075"}, ChecksumRow{"bold-highlight", small, "ffd411ce0690d7cfcdbe8f1c62648b1d"}),
    [](const ::testing::TestParamInfo<ChecksumRow>& info) {
      // Gives names such as karaoke_pop_640x360. GoogleTest requires them to be unique, so a pair
      // of preset and size may appear only once.
      return QString("%1_%2x%3")
          .arg(QString(info.param.preset).replace(u'-', u'_'))
          .arg(info.param.size.width())
          .arg(info.param.size.height())
          .toStdString();
    });

// One picture per built-in preset and frame shape, over a test pattern, while
// the second word is spoken; written for a person to look at.
TEST(CaptionDrawingTest, BuiltInPresetsDrawOverATestPattern) {
  // Holds the test patterns and is deleted at the end of the test, while the finished pictures go
  // to the artifacts folder and stay.
  QTemporaryDir scratch;
  const QString artifacts = TestSupport::artifactsFolder();
  QDir().mkpath(artifacts);
  QList<CaptionWord> words;
  const QStringList texts = QString("Tessik puts animated captions on your videos, right on your own computer.").split(u' ');
  for (qsizetype i = 0; i < texts.size(); ++i) {
    CaptionWord word;
    word.text = texts[i];
    word.start = 1.0 + 0.4 * double(i);
    word.end = word.start + 0.35;
    words.append(word);
  }
  for (const QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
    const QString pattern = scratch.filePath(QString("pattern-%1x%2.png").arg(size.width()).arg(size.height()));
    // Needs a working ffmpeg, which renders a single frame of its built-in test source at the
    // wanted size.
    ASSERT_TRUE(MediaFixtures::ffmpeg({"-v", "error", "-f", "lavfi", "-i",
                                       QString("testsrc2=size=%1x%2:rate=1").arg(size.width()).arg(size.height()),
                                       "-frames:v", "1", "-y", pattern}));
    const QImage background = QImage(pattern).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(background.isNull());
    for (const CaptionPreset& preset : CaptionPreset::builtIn()) {
      SCOPED_TRACE(preset.id.toStdString());
      const CaptionTimeline timeline = CaptionTimeline::make(words, preset.style, TimeMap(60, {}));
      ASSERT_FALSE(timeline.cues.isEmpty());
      const TimedCue& cue = timeline.cues.first();
      // 0.3 s into the second word, or into the first when the caption has just one.
      const double t = cue.words.size() > 1 ? cue.words[1].start + 0.3 : cue.words[0].start + 0.3;
      CaptionRenderer renderer(preset.style, true);
      // A deep copy, so the background stays unpainted for the next preset and for the comparison
      // below.
      QImage frame = background.copy();
      {
        QPainter painter(&frame);
        renderer.draw(cue, t, painter, QSizeF(size));
      }
      // Rounds outwards to whole pixels, so the rectangle covers the block's edges. The block
      // already counts from the top and needs no flipping for the image.
      const QRect block = renderer.layout(cue, QSizeF(size)).block.toAlignedRect();
      EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(block));
      // Inside the block the frame must differ from the bare pattern, which proves that something
      // was painted there. How it looks is left to the person viewing the picture.
      EXPECT_NE(frame.copy(block), background.copy(block));
      frame.save(QDir(artifacts).filePath(QString("caption-%1-%2x%3.png")
                                              .arg(preset.id)
                                              .arg(size.width())
                                              .arg(size.height())));
    }
  }
}

}  // namespace
