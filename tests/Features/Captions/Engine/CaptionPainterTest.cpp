#include "Features/Captions/Engine/CaptionRenderer.h"

#include "Support/CaptionProbes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using CaptionProbes::at;
using CaptionProbes::inkPoint;
using CaptionProbes::leftOfInk;
using CaptionProbes::mix;
using CaptionProbes::near;

const QSize portrait(1080, 1920);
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
  style.highlightColor = {1, 0, 0, 1};
  style.spokenColor = {0, 0, 1, 1};
  row.change(style);
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, row.t);
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[row.word], portrait.height())), row.expected));
}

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
  const double midY = portrait.height() - (word.origin.y() + layout.ascent / 3);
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
  EXPECT_TRUE(near(at(image, leftOfInk(layout.words[0], portrait.height(), 4)), Qt::green));
  EXPECT_TRUE(near(at(image, leftOfInk(layout.words[0], portrait.height(), 11)), grey));
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[0], portrait.height())), Qt::white));

  style.outlineWidth = 0;
  CaptionRenderer bare(style);
  EXPECT_TRUE(near(at(drawn(bare, cue, 10.1), leftOfInk(layout.words[0], portrait.height(), 4)), grey));
}

TEST(CaptionPaintingTest, RowBoxFollowsItsOpacity) {
  struct Row {
    double opacity;
    QColor expected;
  };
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
    const QPointF inPadding(pill.left() + 0.15 * layout.em, portrait.height() - pill.center().y());
    EXPECT_TRUE(near(at(drawn(renderer, cue, 10.1), inPadding), row.expected));
  }
}

TEST(CaptionPaintingTest, DimmedUpcomingWordsHideTheirOutline) {
  CaptionStyle style = probeStyle();
  style.outlineWidth = 10;
  style.upcomingOpacity = 0.4;
  style.colorsSpokenWords = true;
  style.spokenColor = RGBA::white();
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({"HIM", "HUM", "HEM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, 10.5);
  // Word 1 is spoken: full strength. Word 2 is upcoming: 40 % white over the
  // background, with no black from its own outline under the fill.
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[1], portrait.height())), Qt::white));
  EXPECT_TRUE(near(at(image, inkPoint(layout.words[2], portrait.height())), mix(Qt::white, grey, 0.4)));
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
  const double capTop = word.path->boundingRect().bottom();
  const QPointF above(ink.x(), portrait.height() - (word.origin.y() + capTop) - gap);
  EXPECT_LT(at(image, below).red(), 170);
  EXPECT_GT(at(image, above).red(), at(image, below).red() + 30);
}

TEST(CaptionPaintingTest, EmojiWordIsDrawnInItsOwnColours) {
  CaptionStyle style = probeStyle();
  style.fontName = QStringLiteral("NotoColorEmoji");
  style.outlineWidth = 6;
  style.textColor = RGBA::black();
  CaptionRenderer renderer(style);
  const TimedCue cue = cueOf({QString::fromUtf8("\xF0\x9F\x98\x80")});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  const QImage image = drawn(renderer, cue, 10.1, QColor(20, 20, 20));
  const CueLayout::Word& word = layout.words[0];
  // The yellow face, neither black like the style's text nor outlined.
  const QColor middle = at(image, QPointF(word.origin.x() + word.width / 2,
                                           portrait.height() - word.origin.y() - layout.ascent / 3));
  EXPECT_GT(middle.red(), 180);
  EXPECT_GT(middle.green(), 120);
  EXPECT_LT(middle.blue(), 120);
}

TEST(CaptionPaintingTest, PainterScaleAppliesOnTopAndStateIsKept) {
  CaptionRenderer renderer(probeStyle());
  const TimedCue cue = cueOf({"HIM"});
  const CueLayout layout = renderer.layout(cue, QSizeF(portrait));
  QImage frame(portrait * 2, QImage::Format_ARGB32_Premultiplied);
  frame.fill(grey);
  QPainter painter(&frame);
  painter.scale(2, 2);
  painter.setOpacity(0.9);
  const QTransform before = painter.transform();
  renderer.draw(cue, 10.1, painter, QSizeF(portrait));
  EXPECT_EQ(painter.transform(), before);
  EXPECT_EQ(painter.opacity(), 0.9);
  painter.end();
  const QPointF ink = inkPoint(layout.words[0], portrait.height());
  EXPECT_TRUE(near(at(frame, ink * 2), mix(Qt::white, grey, 0.9)));
}

}  // namespace
