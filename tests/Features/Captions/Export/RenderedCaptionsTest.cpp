/*
 * Compares the recorded captions a video export replays with what the caption renderer draws
 * itself. A recording is made once from a timeline and a style, then asked by time: first for the
 * area, and when that is empty the frame is skipped, otherwise for its look, its picture or its
 * painting. The tests check that the area bounds the drawn pixels, that equal looks mean equal
 * pixels, and that both ways of blending give identical planes.
 */
#include "Features/Captions/Export/RenderedCaptions.h"

#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Export/CaptionBlender.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>

namespace {

CaptionTimeline timeline(const CaptionStyle& style) {
  QList<CaptionWord> words;
  const QStringList texts{"Every", "frame", "gets", "its", "caption"};
  for (int i = 0; i < texts.size(); ++i) {
    CaptionWord w;
    w.text = texts[i];
    w.start = 0.5 + i * 0.3;
    w.end = w.start + 0.25;
    words.append(w);
  }
  return CaptionTimeline::make(words, style, TimeMap(3.0, {{0, 3.0}}));
}

QImage blank(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so without the fill the alpha counts would include noise.
  image.fill(Qt::transparent);
  return image;
}

TEST(RenderedCaptionsTest, AreaHoldsEverythingTheRendererDrawsAndReplayMatchesIt) {
  const QSize size(640, 360);
  for (CaptionEntrance entrance : {CaptionEntrance::none, CaptionEntrance::pop, CaptionEntrance::slideUp}) {
    CaptionStyle style;
    style.entrance = entrance;
    const CaptionTimeline captions = timeline(style);
    FrameCaptions recorded = renderedCaptions(captions, style);
    CaptionRenderer direct(style, true);
    for (double t : {0.2, 0.52, 0.6, 1.0, 1.9, 2.9}) {
      SCOPED_TRACE(testing::Message() << int(entrance) << " at " << t);
      const TimedCue* cue = captions.cueAt(t);
      const QRect area = recorded.area(t, size);
      ASSERT_EQ(area.isEmpty(), cue == nullptr);
      if (!cue) continue;
      QImage expected = blank(size), replayed = blank(size);
      {
        // The painter has its own block so that it has finished before the image's pixels are
        // read.
        QPainter p(&expected);
        direct.draw(*cue, t, p, QSizeF(size));
      }
      {
        QPainter p(&replayed);
        recorded.paint(p, t, size);
      }
      int outside = 0, differing = 0, inked = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          // Only alpha is compared. A pixel outside the area fails at any alpha above 0, while the
          // replay may differ by up to 2 levels of 255.
          const QRgb e = expected.pixel(x, y);
          inked += qAlpha(e) > 0;
          outside += qAlpha(e) > 0 && !area.contains(x, y);
          differing += std::abs(qAlpha(e) - qAlpha(replayed.pixel(x, y))) > 2;
        }
      // Two blank images would pass the checks below, so some ink is required first.
      EXPECT_GT(inked, 100);
      EXPECT_EQ(outside, 0);
      EXPECT_EQ(differing, 0);
      if (t == 1.0) expected.save(QDir(TestSupport::artifactsFolder()).filePath(QStringLiteral("rendered-captions-%1.png").arg(int(entrance))));
    }
  }
}

TEST(RenderedCaptionsTest, FramesThatLookAlikePaintTheSamePixels) {
  const QSize size(640, 360);
  for (WordEffect effect : {WordEffect::pop, WordEffect::highlight, WordEffect::bounce}) {
    CaptionStyle style;
    style.words = effect;
    style.entrance = CaptionEntrance::fade;
    const CaptionTimeline captions = timeline(style);
    FrameCaptions recorded = renderedCaptions(captions, style);
    QByteArray lastLook;
    QImage last;
    int alike = 0, unlike = 0;
    // Frames 15 to 74 at 30 per second run from 0.5 s, where the first word starts, to about 2.47
    // s, past the end of the last.
    for (int i = 15; i < 75; ++i) {
      const double t = i / 30.0;
      SCOPED_TRACE(testing::Message() << int(effect) << " at " << t);
      if (recorded.area(t, size).isEmpty()) continue;
      const QByteArray look = recorded.look(t, size);
      QImage image = blank(size);
      {
        QPainter p(&image);
        recorded.paint(p, t, size);
      }
      // An empty look promises nothing, so such a frame is never required to equal the one before
      // it.
      if (!look.isEmpty() && look == lastLook) {
        ++alike;
        EXPECT_EQ(image, last);
      } else if (!last.isNull() && image != last) {
        ++unlike;
      }
      lastLook = look;
      last = image;
    }
    // Still stretches are told apart from the moments the caption changes.
    EXPECT_GT(alike, 10);
    EXPECT_GT(unlike, 3);
  }
}

// The blender reads a lone opaque caption image straight from the renderer's
// picture instead of painting it first; the frames must come out the same.
TEST(RenderedCaptionsTest, BlendingFromTheDrawnPictureMatchesBlendingThePaintedCaption) {
  const QSize size(640, 360);
  const auto grey = [&size] {
    LibAv::Frame f = LibAv::makeFrame();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size.width();
    f->height = size.height();
    if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
    // The pattern gives values from 40 to 199 that change along x and y, so a blend that lands a
    // pixel off shows up.
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < (p ? size.height() / 2 : size.height()); ++y)
        for (int x = 0; x < f->linesize[p]; ++x) f->data[p][y * f->linesize[p] + x] = uint8_t(40 + (x * 7 + y * 3) % 160);
    return f;
  };
  // Row padding is left out: only the visible 640x360 luma and two 320x180 chroma planes are
  // joined.
  const auto planes = [&size](const AVFrame* f) {
    QByteArray bytes;
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < (p ? size.height() / 2 : size.height()); ++y)
        bytes.append(reinterpret_cast<const char*>(f->data[p] + y * f->linesize[p]), p ? size.width() / 2 : size.width());
    return bytes;
  };
  for (const CaptionPreset& preset : CaptionPreset::builtIn()) {
    const CaptionTimeline captions = timeline(preset.style);
    FrameCaptions direct = renderedCaptions(captions, preset.style);
    FrameCaptions painted = renderedCaptions(captions, preset.style);
    // With no picture function, this copy can only be blended by painting it.
    painted.picture = nullptr;
    // Both blenders are kept through a preset's frames, so whatever they carry from frame to frame
    // is tested too.
    CaptionBlender fromPicture, fromPainting;
    int read = 0;
    for (int i = 12; i < 66; ++i) {
      const double t = i / 30.0;
      SCOPED_TRACE(testing::Message() << qPrintable(preset.id) << " at " << t);
      const QRect area = direct.area(t, size);
      ASSERT_EQ(area, painted.area(t, size));
      if (area.isEmpty()) continue;
      read += direct.picture(t, size).has_value();
      LibAv::Frame a = grey(), b = grey();
      fromPicture.blendInto(a.get(), direct, t, area);
      fromPainting.blendInto(b.get(), painted, t, area);
      // Compared as a plain truth value, so a failure doesn't print 345,600 bytes.
      EXPECT_TRUE(planes(a.get()) == planes(b.get()));
    }
    // Shows that a picture was offered at least once; otherwise both sides would have been
    // painted.
    EXPECT_GT(read, 0) << qPrintable(preset.id);
  }
}

}
