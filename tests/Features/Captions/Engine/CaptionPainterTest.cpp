/*
 * Draws short captions on plain backgrounds and checks single pixels for the colour a style
 * setting must leave there. A test asks the renderer for the cue's layout, derives a probe point
 * from word origins or box edges, draws the cue at a chosen time and compares the pixel. Layout y
 * grows upwards from the bottom of the frame and image y downwards from the top, so probes take
 * the frame height minus the layout y. The last two tests work below the renderer: one on the
 * memory budget of the cached word pictures, one on compositing compared with QPainter.
 */
#include "Features/Captions/Engine/CaptionRenderer.h"

#include "Support/CaptionProbes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using CaptionProbes::at;
using CaptionProbes::inkPoint;
using CaptionProbes::leftOfInk;
using CaptionProbes::mix;
using CaptionProbes::near;

const QSize portrait(1080, 1920);
// Clearly apart from black, white and the pure colours used below, so bare background is not
// mistaken for paint.
const QColor grey(120, 120, 120);

TimedCue cueOf(const QStringList& texts) { return CaptionProbes::cue(texts); }

// Big heavy letters, nothing around them unless a test turns it on.
CaptionStyle probeStyle() {
  CaptionStyle style;
  style.fontSize = 120;
  style.shadow = false;
  style.outlineWidth = 0;
  style.words = WordEffect::none;
  style.position = 0.5;
  return style;
}

QImage drawn(CaptionRenderer& renderer, const TimedCue& cue, double t, QColor background = grey,
             QSize size = portrait) {
  return CaptionProbes::drawn(renderer, cue, t, background, size);
}

// One style change and the colour it must give one word. At 10.5 word 1 is being spoken, word 0 is
// done and word 2 is still to come, so a single time covers all three states.
struct ColourRow {
  const char* name;
  std::function<void(CaptionStyle&)> change;
  double t;  // words start at 10.0, 10.4, 10.8
  int word;
  QColor expected;
};

class WordColourTest : public ::testing::TestWithParam<ColourRow> {};

TEST_P(WordColourTest, FillsTheWordInsideItsGlyphs) {
  const ColourRow& row = GetParam();
  CaptionStyle style = probeStyle();
  // Red for highlight and blue for spoken, beside white text, let the pixel tell which of the
  // three colours was picked.
  style.highlightColor = {1, 0, 0, 1};
  style.spokenColor = {0, 0, 1, 1};
  row.change(style);
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, row.t);
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[row.word], portrait.height())), row.expected));
}

// Two rows settle conflicts. With a highlight box the active word stays white, because the box
// carries the red. With both spoken colours and a word effect on, the active word takes the
// highlight red and not the spoken blue.
INSTANTIATE_TEST_SUITE_P(
    Table, WordColourTest,
    ::testing::Values(
        ColourRow{"TextColour", [](CaptionStyle&) {}, 10.5, 1, Qt::white},
        ColourRow{"HighlightedSpokenWord", [](CaptionStyle& s) { s.words = WordEffect::highlight; }, 10.5, 1,
                  Qt::red},
        ColourRow{"OtherWordsKeepTextColour", [](CaptionStyle& s) { s.words = WordEffect::highlight; }, 10.5, 0,
                  Qt::white},
        ColourRow{"WordOnHighlightBoxKeepsTextColour",
                  [](CaptionStyle& s) {
                    s.words = WordEffect::highlight;
                    s.highlightBox = true;
                  },
                  10.5, 1, Qt::white},
        ColourRow{"SpokenWordsTakeSpokenColour", [](CaptionStyle& s) { s.colorsSpokenWords = true; }, 10.5, 1,
                  Qt::blue},
        ColourRow{"WordsBeforeTheSpokenOneToo", [](CaptionStyle& s) { s.colorsSpokenWords = true; }, 10.5, 0,
                  Qt::blue},
        ColourRow{"UpcomingWordsKeepTextColour", [](CaptionStyle& s) { s.colorsSpokenWords = true; }, 10.5, 2,
                  Qt::white},
        ColourRow{"WithAWordEffectTheActiveWordIsHighlighted",
                  [](CaptionStyle& s) {
                    s.colorsSpokenWords = true;
                    s.words = WordEffect::highlight;
                  },
                  10.5, 1, Qt::red}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionPaintingTest, HighlightBoxSitsBehindTheActiveWord) {
  CaptionStyle style = probeStyle();
  style.words = WordEffect::highlight;
  style.highlightBox = true;
  style.highlightColor = {1, 0, 0, 1};
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "HUM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const CueLayout::Word& word = layout.words[1];
  // A third of the ascent above the baseline, well within the height of the letters.
  const double midY = portrait.height() - (word.origin.y() + layout.ascent / 3);
  // Just left of the word's origin, where the box reaches beyond the letters: red here can only
  // come from the box, not from a glyph.
  const QPointF inPadding(word.origin.x() - 0.07 * layout.em, midY);
  EXPECT_TRUE(near(at(drawn(renderer, cue, 10.5), inPadding), Qt::red));
  // While word 0 is spoken the box moves to it.
  EXPECT_TRUE(near(at(drawn(renderer, cue, 10.1), inPadding), grey));
}

TEST(CaptionPaintingTest, OutlineIsItsWidthOutsideTheLetters) {
  CaptionStyle style = probeStyle();
  style.outlineWidth = 8;
  style.outlineColor = {0, 1, 0, 1};
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, 10.1);
  // Probes on both sides of the 8 pixel edge: 4 pixels out is outline, 11 pixels out is
  // background. The white probe after them shows that the outline does not cover the fill.
  EXPECT_TRUE(near(at(image, leftOfInk(layout.words[0], portrait.height(), 4)), Qt::green));
  EXPECT_TRUE(near(at(image, leftOfInk(layout.words[0], portrait.height(), 11)), grey));
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[0], portrait.height())), Qt::white));

  style.outlineWidth = 0;
  CaptionRenderer bare(style);
  // The same point without an outline is background, which ties the green above to the outline
  // alone.
  EXPECT_TRUE(near(at(drawn(bare, cue, 10.1), leftOfInk(layout.words[0], portrait.height(), 4)), grey));
}

TEST(CaptionPaintingTest, RowBoxFollowsItsOpacity) {
  struct Row {
    double opacity;
    QColor expected;
  };
  // The box colour is blended with what lies behind it: at 0.5, blue over grey 120 gives about
  // (60, 60, 188).
  const Row rows[] = {{0, grey}, {1, QColor(0, 0, 255)}, {0.5, mix(QColor(0, 0, 255), grey, 0.5)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.opacity);
    CaptionStyle style = probeStyle();
    style.pill = true;
    style.pillColor = {0, 0, 1, 1};
    style.pillOpacity = row.opacity;
    CaptionRenderer renderer(style);
    const TimedCue cue = cueOf({"HIM"});
    const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
    const QRectF pill = layout.pills[0];
    // 0.15 em inside the left edge at mid height, in the padding before the first letter, so the
    // text cannot colour the probe.
    const QPointF inPadding(pill.left() + 0.15 * layout.em, portrait.height() - pill.center().y());
    EXPECT_TRUE(near(at(drawn(renderer, cue, 10.1), inPadding), row.expected));
  }
}

TEST(CaptionPaintingTest, DimmedUpcomingWordsHideTheirOutline) {
  CaptionStyle style = probeStyle();
  style.outlineWidth = 10;
  style.upcomingOpacity = 0.4;
  style.colorsSpokenWords = true;
  // Spoken and upcoming words are both white, so words 1 and 2 differ only in opacity.
  style.spokenColor = RGBA::white();
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, 10.5);
  // Word 1 is spoken: full strength. Word 2 is upcoming: 40 % white over the
  // background, with no black from its own outline under the fill.
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[1], portrait.height())), Qt::white));
  // White at 40 % over grey 120 gives 174. Were the outline dimmed on its own and left under the
  // fill, the grey would first drop to 72 and the fill would come out near 145.
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[2], portrait.height())), mix(Qt::white, grey, 0.4)));
  // Halfway into the 10 pixel outline, black at 40 % over grey 120 leaves 72: the outline is
  // dimmed along with the word, not dropped.
  EXPECT_TRUE(near(at(image, leftOfInk(layout.words[2], portrait.height(), 5)), mix(Qt::black, grey, 0.4)));
}

TEST(CaptionPaintingTest, ShadowFallsBelowTheText) {
  CaptionStyle style = probeStyle();
  style.shadow = true;
  style.shadowStrength = 1;
  style.shadowDistance = 2;
  style.shadowColor = RGBA::black();
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, 10.1, QColor(200, 200, 200));
  const CueLayout::Word& word = layout.words[0];
  const QPointF ink = inkPoint(word, portrait.height());
  // The letters have no descender: just below the baseline and just above the cap height.
  const double gap = 0.1 * layout.em;
  const QPointF below(ink.x(), portrait.height() - word.origin.y() + gap);
  // Path y grows upwards too, so the rectangle's bottom(), its largest y, is the top of the
  // letters.
  const double capTop = word.path->boundingRect().bottom();
  const QPointF above(ink.x(), portrait.height() - (word.origin.y() + capTop) - gap);
  // The background is 200, so the shadow must take at least 30 off it below the text. The point
  // above may be darkened as well, but has to stay more than 30 lighter than the one below.
  EXPECT_LT(at(image, below).red(), 170);
  EXPECT_GT(at(image, above).red(), at(image, below).red() + 30);
}

TEST(CaptionPaintingTest, OutlineKeepsItsWidthOnAScaledWord) {
  CaptionStyle style = probeStyle();
  style.outlineWidth = 14;
  style.outlineColor = {0, 1, 0, 1};
  style.highlightColor = RGBA::white();
  style.words = WordEffect::pop;
  style.wordAmount = 0.5;  // resting at 1.3
  // Word 1 starts at 10.4, so by 10.6 an effect of 0.05 s is long over and the word rests at its
  // final scale.
  style.wordDuration = 0.05;
  CaptionRenderer renderer(style);
  // One word a row, so the grown word reaches over no other.
  const TimedCue cue = CaptionProbes::cue({"HIM", "HUM"}, {{0}, {1}});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, 10.6);  // word 1 popped, word 0 at scale 1
  // Strict limits leave out the blended pixels at the rim of the outline; the tolerance of 2 on
  // the run makes up for them.
  auto isGreen = [](QColor c) { return c.green() > 200 && c.red() < 60; };
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const CueLayout::Word& word = layout.words[i];
    // The layout gives the unscaled word, so the scale is applied by hand.
    const double s = i == 1 ? 1.3 : 1.0;
    // The row through the word's scaling centre stays put; walk it from the left.
    const int y = int(portrait.height() - (word.origin.y() + (layout.ascent - layout.descent) / 2));
    // Start 30 pixels left of the scaled word's edge, which is more than the 14 pixel outline, so
    // that the walk meets the whole outline. Both words begin with H, whose upright edge makes the
    // horizontal run equal to the outline's width.
    int x = int(word.origin.x() + word.width / 2 - s * word.width / 2 - 30);
    while (x < portrait.width() && !isGreen(image.pixelColor(x, y))) ++x;
    int run = 0;
    while (x < portrait.width() && isGreen(image.pixelColor(x, y))) ++x, ++run;
    // An outline that grew with the word would be 14 x 1.3, about 18 pixels, and fall outside the
    // tolerance.
    EXPECT_NEAR(run, 14, 2);
    // x now stands on the first pixel after the green; three further in is past the soft edge and
    // inside the stem.
    EXPECT_TRUE(near(image.pixelColor(x + 3, y), Qt::white));
  }
}

TEST(CaptionPaintingTest, EmojiAreDrawnInTheirOwnColoursWithoutOutline) {
  struct Row {
    const char* font;
    const char* text;
  };
  const Row rows[] = {
      {"NotoColorEmoji", "\xF0\x9F\x98\x80"},    // the emoji face itself
      {"Montserrat-Black", "\xF0\x9F\x98\x80"},  // an emoji in a text face
      {"Montserrat-Black", "HI\xF0\x9F\x98\x80"},  // letters and an emoji in one word
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CaptionStyle style = probeStyle();
    style.fontName = QString::fromLatin1(row.font);
    style.outlineWidth = 6;
    style.outlineColor = {0, 1, 0, 1};
    // Black text on a nearly black background: a bright yellow pixel can then come from neither.
    style.textColor = RGBA::black();
    CaptionRenderer renderer(style);
    const TimedCue cue = cueOf({QString::fromUtf8(row.text)});
    const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
    const QImage image = drawn(renderer, cue, 10.1, QColor(20, 20, 20));
    const CueLayout::Word& word = layout.words[0];
    // The first run drawn in colour marks where the emoji sits within the word. The check below
    // stops the test before a missing run is dereferenced.
    const auto colour = std::find_if(word.line.runs.begin(), word.line.runs.end(), CaptionTypesetter::isColourRun);
    ASSERT_NE(colour, word.line.runs.end());
    const QRectF glyph = colour->boundingRect();
    // The glyph rectangle is measured downwards from the baseline, as in the image, so its centre
    // is added, unlike the path coordinates used elsewhere.
    const QPointF face(word.origin.x() + glyph.center().x(), portrait.height() - word.origin.y() + glyph.center().y());
    // The yellow face, neither black like the style's text nor green like its outline.
    const QColor middle = at(image, face);
    EXPECT_GT(middle.red(), 180);
    EXPECT_GT(middle.green(), 120);
    EXPECT_LT(middle.blue(), 120);
    // A word with no path has no letters to probe.
    if (word.path) {
      // The letters keep the style's colour and outline.
      EXPECT_TRUE(near(at(image, inkPoint(word, portrait.height())), Qt::black));
      EXPECT_TRUE(near(at(image, leftOfInk(word, portrait.height(), 3)), Qt::green));
    }
  }
}

TEST(CaptionPaintingTest, CaptionTooLargeForOneImageIsStillDrawn) {
  // 6400 x 6400 pixels: the caption covers more than 40 million of them.
  const QSize huge(6400, 6400);
  CaptionStyle style = probeStyle();
  style.fontSize = 400;
  // Both with and without caches, since a picture of this size must come out the same either way.
  for (bool caches : {false, true}) {
    SCOPED_TRACE(caches);
    CaptionRenderer renderer(style, caches);
    const TimedCue cue = CaptionProbes::cue({"HIM", "HUM", "HEM"}, {{0}, {1}, {2}});
    const CueLayout layout = renderer.layout(cue, QSizeF(huge));
    // One byte a pixel keeps the frame near 41 MB, a quarter of what a 32-bit format would take.
    QImage frame(huge, QImage::Format_Grayscale8);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    renderer.draw(cue, 10.1, painter, QSizeF(huge));
    painter.end();
    int seen = 0;
    for (const CueLayout::Word& word : layout.words) {
      const QPointF ink = inkPoint(word, huge.height(), 40);
      if (!frame.rect().contains(ink.toPoint())) continue;  // the block is taller than the frame
      ++seen;
      EXPECT_GT(qGray(at(frame, ink).rgb()), 240) << word.text.toStdString();
    }
    // Without a minimum, the test would pass even if each word had been skipped as outside the
    // frame.
    EXPECT_GE(seen, 2);
    EXPECT_LT(qGray(frame.pixel(2, 2)), 10);
  }
}

TEST(CaptionPaintingTest, PainterScaleAppliesOnTopAndStateIsKept) {
  CaptionRenderer renderer(probeStyle());
  const TimedCue cue = cueOf({"HIM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  // Twice the caption's size, to match the painter's scale; draw() is still given the unscaled
  // size.
  QImage frame(portrait * 2, QImage::Format_ARGB32_Premultiplied);
  frame.fill(grey);
  QPainter painter(&frame);
  painter.scale(2, 2);
  painter.setOpacity(0.9);
  const QTransform before = painter.transform();
  renderer.draw(cue, 10.1, painter, QSizeF(portrait));
  // The painter belongs to the caller, so draw() has to put back whatever transform and opacity it
  // changes.
  EXPECT_EQ(painter.transform(), before);
  EXPECT_EQ(painter.opacity(), 0.9);
  painter.end();
  const QPointF ink = inkPoint(layout.words[0], portrait.height());
  // White at 0.9 over grey 120 gives about 242. Pure white would mean that draw() had overwritten
  // the caller's opacity instead of multiplying with it.
  EXPECT_TRUE(near(at(frame, ink * 2), mix(Qt::white, grey, 0.9)));
}

// The pictures a frame uses stay; older ones make room; nothing passes the budget.
TEST(WordRastersTest, KeepsWithinItsBudgetWhatTheFrameUses) {
  auto picture = [](int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
  };
  CaptionPainter::WordRasters rasters(1000);  // two 10 x 10 pictures of 400 bytes fit, three do not
  rasters.beginFrame();
  rasters.insert("a", picture(10, Qt::red));
  rasters.insert("b", picture(10, Qt::green));
  EXPECT_EQ(rasters.bytes(), 800);

  rasters.beginFrame();
  // Finding a picture counts as using it in this frame. That protects a when c needs room: 800 +
  // 400 bytes exceed the 1000 allowed, and b is the one left unused.
  ASSERT_NE(rasters.find("a"), nullptr);
  rasters.insert("c", picture(10, Qt::blue));  // b, unused in this frame, goes
  EXPECT_EQ(rasters.find("b"), nullptr);
  ASSERT_NE(rasters.find("c"), nullptr);
  EXPECT_EQ(rasters.find("c")->pixel(0, 0), QColor(Qt::blue).rgba());
  rasters.insert("d", picture(10, Qt::white));  // a and c are in use: d is not kept
  EXPECT_EQ(rasters.find("d"), nullptr);
  EXPECT_EQ(rasters.bytes(), 800);
  EXPECT_EQ(rasters.count(), 2);

  rasters.beginFrame();
  // 20 x 20 pixels of 4 bytes are 1600, so no amount of clearing would make room.
  rasters.insert("huge", picture(20, Qt::white));  // larger than the whole budget
  EXPECT_EQ(rasters.find("huge"), nullptr);
  EXPECT_LE(rasters.bytes(), rasters.budget());
  rasters.insert("a", picture(10, Qt::black));  // a key given again replaces its picture
  ASSERT_NE(rasters.find("a"), nullptr);
  EXPECT_EQ(rasters.find("a")->pixel(0, 0), QColor(Qt::black).rgba());
  rasters.clear();
  EXPECT_EQ(rasters.count(), 0);
  EXPECT_EQ(rasters.bytes(), 0);
}

// Pictures composited by hand give the pixels QPainter's own drawImage gives,
// inside the layer, across its edges and in translucent colours.
TEST(WordRastersTest, CompositeMatchesThePaintersSourceOver) {
  // Ellipse and rounded box lie at fractional positions and are antialiased, which gives many
  // pixels partial alpha. Those are where a difference in rounding would show.
  auto painted = [](QSize size, QColor back, QColor front) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.3, 2.7, -0.4, -1.1));
    p.setBrush(front);
    p.drawRoundedRect(QRectF(size.width() * 0.3, 0.5, size.width() * 0.5, size.height() * 0.8), 7.5, 7.5);
    return image;
  };
  struct Row {
    QPoint at;
    QColor colour;
  };
  // With a 203 x 131 layer and a 61 x 47 picture: fully inside, over the top left corner, over the
  // bottom right corner, and over the bottom edge, where 90 + 47 passes 131.
  const Row rows[] = {{{20, 15}, QColor(250, 120, 30)},     {{-13, -7}, QColor(20, 40, 200, 140)},
                      {{170, 110}, QColor(255, 255, 255, 60)}, {{3, 90}, QColor(0, 0, 0, 255)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at.x());
    const QImage layer = painted(QSize(203, 131), QColor(10, 200, 90, 200), QColor(120, 30, 60, 90));
    const QImage picture = painted(QSize(61, 47), row.colour, QColor(255, 220, 0, 170));
    QImage byPainter = layer.copy();
    {
      QPainter p(&byPainter);
      p.drawImage(row.at, picture);
    }
    QImage byHand = layer.copy();
    CaptionPainter::composite(byHand, picture, row.at);
    // Exact equality with no tolerance: clipping and rounding must both agree with QPainter in
    // each pixel.
    EXPECT_EQ(byHand, byPainter);
  }
}

}  // namespace
