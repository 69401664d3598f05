/*
 * Compares CaptionBlender's output byte for byte with a reference that blends pixel by pixel, and
 * checks when a caption is painted anew. Both sides start from identical noise frames. The
 * reference takes an image of the caption, while the blender gets callbacks that draw the same
 * shapes and count their calls. Areas are first grown with CaptionBlender::alignedArea, because
 * the reference works in blocks of two by two pixels that share one chroma sample.
 */
#include "Features/Captions/Export/CaptionBlender.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace {

// BT.709 limited range, converted and blended one pixel at a time in floating
// point: how every earlier export put its captions into frames. The blender's
// output must not differ from it by a single code value.
void blendPixelByPixel(AVFrame* f, const QImage& caption, const QRect& area) {
  // The weights add up to 1, so a grey pixel has luma equal to its channels and no chroma. White
  // gives 255 * 219 / 255 + 16 = 235.
  constexpr float kr = 0.2126f, kg = 0.7152f, kb = 0.0722f;
  constexpr float lumaScale = 219.0f / 255.0f, chromaScale = 224.0f / 255.0f;
  for (int y = 0; y < area.height(); y += 2) {
    const QRgb* rows[2] = {reinterpret_cast<const QRgb*>(caption.constScanLine(y)),
                           reinterpret_cast<const QRgb*>(caption.constScanLine(std::min(y + 1, area.height() - 1)))};
    // With an odd height the second pointer lies below the area in the last round; the test before
    // the luma write keeps it from being used.
    uint8_t* luma[2] = {f->data[0] + std::ptrdiff_t(area.y() + y) * f->linesize[0] + area.x(),
                        f->data[0] + std::ptrdiff_t(area.y() + y + 1) * f->linesize[0] + area.x()};
    // Halving the origin finds the right chroma sample only if area.x() and area.y() are even.
    uint8_t* cb = f->data[1] + std::ptrdiff_t((area.y() + y) / 2) * f->linesize[1] + area.x() / 2;
    uint8_t* cr = f->data[2] + std::ptrdiff_t((area.y() + y) / 2) * f->linesize[2] + area.x() / 2;
    for (int x = 0; x < area.width(); x += 2) {
      float sumA = 0, sumCb = 0, sumCr = 0;
      // A block cut by the area's edge repeats its last column or row; each pixel's luma is blended once.
      for (int row = 0; row < 2; ++row)
        for (int dx = 0; dx < 2; ++dx) {
          const int column = std::min(x + dx, area.width() - 1);
          const QRgb px = rows[row][column];
          const float a = float(qAlpha(px));
          // A transparent pixel adds nothing to the sums but still counts in the division by four
          // below.
          if (a == 0) continue;
          const float r = float(qRed(px)), g = float(qGreen(px)), b = float(qBlue(px));
          const float yl = kr * r + kg * g + kb * b;
          const float keep = 1.0f - a / 255.0f;
          // False for a repeated column or row, whose pixel would otherwise be blended twice.
          if (column == x + dx && y + row < area.height()) {
            uint8_t& target = luma[row][column];
            // The channels are already multiplied by alpha, so yl is added as it is and just the
            // offset of 16 is scaled. Adding 0.5 makes the cast round to nearest.
            target = uint8_t(std::clamp(float(target) * keep + 16.0f * a / 255.0f + yl * lumaScale + 0.5f, 0.0f, 255.0f));
          }
          sumA += a;
          // The divisors are 2 * (1 - kb) = 1.8556 and, for cr, 2 * (1 - kr) = 1.5748; they bring
          // both differences to the same range.
          sumCb += 128.0f * a / 255.0f + (b - yl) / 1.8556f * chromaScale;
          sumCr += 128.0f * a / 255.0f + (r - yl) / 1.5748f * chromaScale;
        }
      if (sumA == 0) continue;
      // Uses the mean alpha of the block: one opaque pixel among four transparent ones' places
      // gives 1 - 255 / 1020 = 0.75.
      const float keep = 1.0f - sumA / (4 * 255.0f);
      uint8_t& u = cb[x / 2];
      uint8_t& v = cr[x / 2];
      u = uint8_t(std::clamp(float(u) * keep + sumCb / 4 + 0.5f, 0.0f, 255.0f));
      v = uint8_t(std::clamp(float(v) * keep + sumCr / 4 + 0.5f, 0.0f, 255.0f));
    }
  }
}

// The same size and seed give the same picture, so two calls provide equal starting frames for
// reference and blender.
LibAv::Frame noise(QSize size, quint32 seed) {
  LibAv::Frame f = LibAv::makeFrame();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = size.width();
  f->height = size.height();
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  QRandomGenerator random(seed);
  for (int p = 0; p < 3; ++p) {
    // Chroma rows round up: 181 luma rows need 91.
    const int rows = p ? (size.height() + 1) / 2 : size.height();
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < f->linesize[p]; ++x)
        f->data[p][std::ptrdiff_t(y) * f->linesize[p] + x] = uint8_t(random.bounded(256));
  }
  return f;
}

// Antialiased outlined text-like shapes, a half-transparent band, a soft
// shadow-like gradient and wide transparent gaps between them.
void drawCaption(QPainter& p, const QRect& area) {
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient shadow(area.center(), area.width() / 3.0);
  shadow.setColorAt(0, QColor(0, 0, 0, 160));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(area.adjusted(area.width() / 2, 0, 0, 0), shadow);
  QPainterPath word;
  word.addEllipse(QRectF(area.x() + 3.3, area.y() + 2.7, area.width() * 0.3, area.height() * 0.6));
  word.addRoundedRect(
      QRectF(area.x() + area.width() * 0.35, area.y() + 5.5, area.width() * 0.1, area.height() * 0.5), 4, 4);
  p.setPen(QPen(QColor(20, 20, 20), 3.5));
  p.setBrush(QColor(255, 225, 77));
  p.drawPath(word);
  p.fillRect(QRectF(area.x() + 1, area.bottom() - 6.5, area.width() * 0.8, 4), QColor(255, 255, 255, 128));
}

// The caption drawn for `area`, as an image covering `covered`.
QImage painted(const QRect& area, const QRect& covered) {
  // Premultiplied, as blendPixelByPixel expects.
  QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, and pixels the caption does not touch must be
  // transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Lets drawCaption work in frame coordinates, so shapes keep their position whatever area the
  // image covers.
  p.translate(-covered.topLeft());
  p.setClipRect(covered);
  drawCaption(p, area);
  return image;
}

// Compares the visible width of each row and not its padding, which linesize may include.
bool samePlanes(const AVFrame* a, const AVFrame* b) {
  for (int p = 0; p < 3; ++p) {
    const int rows = p ? (a->height + 1) / 2 : a->height, width = p ? (a->width + 1) / 2 : a->width;
    for (int y = 0; y < rows; ++y)
      if (std::memcmp(a->data[p] + std::ptrdiff_t(y) * a->linesize[p], b->data[p] + std::ptrdiff_t(y) * b->linesize[p],
                      std::size_t(width)) != 0)
        return false;
  }
  return true;
}

// Captions drawn over a settable area with a settable look, counting their paintings.
struct Counted {
  struct State {
    QRect area;
    QByteArray look;
    int paints = 0;
  };
  // Shared with the callbacks below, which hold their own pointers: a change made through state is
  // seen at the next call. It must be declared before captions, whose initializer copies it.
  std::shared_ptr<State> state = std::make_shared<State>();
  FrameCaptions captions{[s = state](double, QSize) { return s->area; },
                         [s = state](QPainter& p, double, QSize) {
                           ++s->paints;
                           drawCaption(p, s->area);
                         },
                         [s = state](double, QSize) { return s->look; }};
};

TEST(CaptionBlenderTest, BlendsExactlyAsConvertingEachPixelDid) {
  struct Case {
    QSize size;
    QRect area;
  };
  // Even, odd and frame-edge areas; the blend covers the area grown to whole chroma
  // pixels, which at the edge of an odd-sized frame leaves half a block.
  const Case cases[] = {{{320, 180}, {40, 60, 200, 80}},  {{320, 180}, {33, 71, 157, 63}},
                        {{320, 180}, {250, 130, 70, 50}}, {{320, 180}, {0, 0, 320, 180}},
                        {{321, 181}, {250, 130, 71, 51}}, {{321, 181}, {0, 0, 321, 181}}};
  for (const auto& [size, area] : cases) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " frame, " << area.x() << ","
                                    << area.y() << " " << area.width() << "x" << area.height());
    const QRect aligned = CaptionBlender::alignedArea(area, size);
    // Equal seeds, so a difference afterwards can come only from the blending.
    LibAv::Frame expected = noise(size, 11), blended = noise(size, 11);
    blendPixelByPixel(expected.get(), painted(area, aligned), aligned);
    CaptionBlender blender;
    Counted c;
    c.state->area = area;
    // Receives the area as the caption reports it, while the reference was given the aligned one.
    blender.blendInto(blended.get(), c.captions, 0, area);
    EXPECT_TRUE(samePlanes(expected.get(), blended.get()));
  }
}

TEST(CaptionBlenderTest, ConvertsACaptionAgainOnlyWhenItsLookOrAreaChanges) {
  const QSize size(320, 180);
  const QRect area(40, 60, 200, 80);
  struct Step {
    const char* look;
    QRect area;
    int paints;  // so far
  };
  // An unknown look (empty) is painted every time.
  const Step steps[] = {{"a", area, 1}, {"a", area, 1}, {"b", area, 2}, {"b", area.translated(2, 0), 3},
                        {"", area, 4},  {"", area, 5},  {"b", area, 6}, {"b", area, 6}};
  // One blender for all steps, because what it keeps between calls is being tested. Moving "b" by
  // two pixels paints again (3), and after the two unknown looks "b" has to be painted once more
  // (6) before it can be reused.
  CaptionBlender blender;
  Counted c;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    c.state->look = steps[i].look;
    c.state->area = steps[i].area;
    const QRect aligned = CaptionBlender::alignedArea(steps[i].area, size);
    // Fresh noise at each step shows that a reused caption is blended into the new picture.
    LibAv::Frame expected = noise(size, quint32(i)), blended = noise(size, quint32(i));
    blendPixelByPixel(expected.get(), painted(steps[i].area, aligned), aligned);
    // The time differs at each step, so the unchanged paint counts also show that time alone does
    // not cause a repaint.
    blender.blendInto(blended.get(), c.captions, double(i), steps[i].area);
    EXPECT_EQ(c.state->paints, steps[i].paints);
    EXPECT_TRUE(samePlanes(expected.get(), blended.get()));
  }
}

}
