/*
 * Tests the small caption pictures shown for presets, in two layers. The PresetPreview functions
 * turn sample text into timed words and draw them over a gradient, and they are checked by
 * comparing pixels with the bare background. PresetPreviews adds a cache on top: image returns
 * nothing at first, a worker draws the still, and a later ask finds it, while pictureNow fills the
 * cache at once. Tests of the worker path have to wait until the drawing has arrived.
 */
#include "Features/Captions/Views/StylePanel/PresetPreview.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace {

// The rectangle of pixels that differ from the plain background.
QRect inkBounds(const QImage& image, const QImage& background) {
  // Starts empty and stays so when the images are equal, which callers use to detect that nothing
  // was drawn. Both images must have the same size.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background.pixel(x, y)) bounds = bounds.united(QRect(x, y, 1, 1));
  return bounds;
}

TEST(PresetPreviewTest, SampleWordsAreTimedInSlots) {
  const QList<CaptionWord> words = PresetPreview::words("Word by word");
  ASSERT_EQ(words.size(), 3);
  // Each word starts 0.4 s after the one before and ends where the next begins. The last stays for
  // 1.15 s, so the third runs from 0.8 to 1.95.
  const std::vector<std::pair<double, double>> times = {{0, 0.4}, {0.4, 0.8}, {0.8, 1.95}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(words[i].start, times[i].first);
    EXPECT_DOUBLE_EQ(words[i].end, times[i].second);
    EXPECT_FALSE(words[i].breakAfter.has_value());
  }
  EXPECT_DOUBLE_EQ(PresetPreview::duration(3), 2.1);
  // The still is taken 0.36 s into the last word, 0.8 + 0.36 for three words, when all of them
  // have started.
  EXPECT_DOUBLE_EQ(PresetPreview::stillMoment(3), 1.16);
  EXPECT_DOUBLE_EQ(PresetPreview::stillMoment(1), 0.36);
  EXPECT_DOUBLE_EQ(PresetPreview::words("Pop").front().end, 1.15);
  EXPECT_TRUE(PresetPreview::words("   ").isEmpty());
  EXPECT_EQ(PresetPreview::words("  two  words ").size(), 2);
  EXPECT_EQ(PresetPreview::words("tab\tinside").size(), 1);  // only spaces separate
}

TEST(PresetPreviewTest, PicturesAreTheCaptionCentredOverTheGradient) {
  const CaptionStyle style = CaptionPreset::standard().style;
  const QImage background = PresetPreview::background(PresetPreview::presetPixels);
  const QImage picture =
      PresetPreview::render(style, "Bold Highlight", std::nullopt, PresetPreview::presetFrame, PresetPreview::presetPixels);
  EXPECT_EQ(picture.size(), QSize(320, 180));
  // There are two pixels per point, so 320 by 180 pixels cover 160 by 90 points.
  EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(160, 90));
  // The gradient runs from dark blue-grey at the bottom-left to warm grey at the top-right.
  EXPECT_LT(qRed(background.pixel(0, 179)), qRed(background.pixel(319, 0)));
  const QRect ink = inkBounds(picture, background);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(ink.center().x(), 160, 8);
  EXPECT_NEAR(ink.center().y(), 90, 8);
  // The text block may take 0.8 of the width, 256 of 320 pixels, so the limit here is 280.
  EXPECT_LE(ink.width(), 0.8 * 320 + 24);  // the outline and shadow reach a little past the block

  for (const char* empty : {"", "   "}) {
    SCOPED_TRACE(empty);
    EXPECT_EQ(PresetPreview::render(style, empty, std::nullopt, PresetPreview::presetFrame, PresetPreview::presetPixels),
              background);
  }
  // Past the sample's last cue only the background is left.
  EXPECT_EQ(PresetPreview::animation(style, "Pop", 2.0), PresetPreview::background(PresetPreview::animationPixels));
}

TEST(PresetPreviewTest, PictureIgnoresPositionAndKeepsTheNameTheSameSize) {
  CaptionStyle low = CaptionPreset::standard().style;
  CaptionStyle high = low;
  high.position = 0.1;
  high.horizontal = 0.9;
  // Everything but the style is fixed, so a difference between two pictures can come only from the
  // style.
  const auto picture = [](const CaptionStyle& s) {
    return PresetPreview::render(s, "Clean", std::nullopt, PresetPreview::presetFrame, PresetPreview::presetPixels);
  };
  EXPECT_EQ(picture(low), picture(high));

  const QImage background = PresetPreview::background(PresetPreview::presetPixels);
  CaptionStyle small = low, large = low;
  // The sizes are more than a factor of two apart, yet the drawn heights may differ by only 4
  // pixels, so the preview has to even out the font size.
  small.fontSize = 40;
  large.fontSize = 90;
  const QRect a = inkBounds(picture(small), background), b = inkBounds(picture(large), background);
  EXPECT_NEAR(a.height(), b.height(), 4);
  // A very large font is held by the width limit instead.
  CaptionStyle huge = low;
  huge.fontSize = 400;
  // Both line limits are raised above the sample's 25 characters and five words, so that they do
  // not break the line and the width has to hold the text.
  huge.maxCharactersPerLine = 80;
  huge.maxWordsPerLine = 10;
  const QRect c = inkBounds(PresetPreview::render(huge, "A much longer preset name", std::nullopt,
                                                  PresetPreview::presetFrame, PresetPreview::presetPixels),
                            background);
  EXPECT_LE(c.width(), 0.8 * 320 + 20);
}

class PresetPreviewsTest : public ::testing::Test {
protected:
  // Each test gets a new object, so its cache and its count of pending drawings start empty.
  PresetPreviews previews;

  // Presets from here differ only in font size, which is enough to give each size its own cache
  // key.
  static CaptionPreset preset(double fontSize) {
    CaptionPreset p = CaptionPreset::standard();
    p.style.fontSize = fontSize;
    return p;
  }
};

TEST_F(PresetPreviewsTest, StillsArriveFromAWorkerAndAreCachedByTheWholeStyle) {
  QSignalSpy ready(&previews, &PresetPreviews::ready);
  // The first ask returns nothing and starts the drawing. The picture can be had only by asking
  // again later.
  EXPECT_EQ(previews.image(preset(64)), std::nullopt);
  EXPECT_EQ(previews.image(preset(64)), std::nullopt);  // one drawing for both asks
  EXPECT_EQ(previews.pending(), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return previews.pending() == 0; }));
  EXPECT_EQ(ready.count(), 1);
  const std::optional<QImage> first = previews.image(preset(64));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), QSize(320, 180));

  // An equal style shares the entry; a changed one does not.
  EXPECT_TRUE(previews.contains(PresetPreviews::presetKey(preset(64))));
  EXPECT_FALSE(previews.contains(PresetPreviews::presetKey(preset(64.5))));
  CaptionPreset renamed = preset(64);
  renamed.name = "Other";
  // The name is part of the key, so renaming a preset needs a new picture even when its style is
  // the same.
  EXPECT_FALSE(previews.contains(PresetPreviews::presetKey(renamed)));
  // Stills and animation pictures have separate keys, even for the same style and name.
  EXPECT_FALSE(previews.contains(PresetPreviews::animationKey(preset(64).style, preset(64).name)));
  EXPECT_EQ(previews.size(), 1);
}

TEST_F(PresetPreviewsTest, AStreamOfAsksKeepsAFewDrawingsAtATime) {
  // A slider drag: every move asks for a new style's still.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(previews.image(preset(40 + i)), std::nullopt);
  // Asks beyond the limit are dropped, not queued, so 30 quick asks leave only maximumDrawing at
  // work. A caller whose ask was dropped has to repeat it.
  EXPECT_EQ(previews.pending(), PresetPreviews::maximumDrawing);
  // The last style is drawn once the tile asks again after a still arrives.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return previews.image(preset(69)).has_value(); }));
  // The styles passed over during the drag were never drawn, so fewer than 30 pictures are stored.
  EXPECT_LT(previews.size(), 30);
}

TEST_F(PresetPreviewsTest, NinetyEighthPictureEmptiesTheCacheFirst) {
  for (int i = 0; i < 97; ++i) previews.pictureNow(PresetPreviews::presetKey(preset(30 + i)));
  // The cache holds 97 pictures. One more does not push out the oldest but clears them all, and
  // then stands alone, so the size falls to 1.
  EXPECT_EQ(previews.size(), 97);
  previews.pictureNow(PresetPreviews::presetKey(preset(200)));
  EXPECT_EQ(previews.size(), 1);
  EXPECT_TRUE(previews.contains(PresetPreviews::presetKey(preset(200))));
  EXPECT_FALSE(previews.contains(PresetPreviews::presetKey(preset(30))));
}

TEST_F(PresetPreviewsTest, AnimationFramesNeverTouchTheCache) {
  const CaptionStyle style = preset(64).style;
  previews.pictureNow(PresetPreviews::animationKey(style, "Pop in"));
  const QImage frame = PresetPreview::animation(style, "Pop in", 0.1);
  EXPECT_EQ(frame.size(), QSize(150, 120));
  // The one entry comes from pictureNow above. Drawing a frame directly adds none, so playing an
  // animation cannot fill the cache and cause it to be emptied.
  EXPECT_EQ(previews.size(), 1);
}

}
