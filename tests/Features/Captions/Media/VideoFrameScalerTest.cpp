#include "Features/Captions/Media/VideoFrameScaler.h"

#include "Support/Pixels.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>

namespace {

// One colour in every pixel: limited-range Y 180, Cb 90, Cr 160, or about
// sRGB (245, 181, 112).
constexpr int lumaValue = 180, blueValue = 90, redValue = 160;
const QRgb shown = qRgb(245, 181, 112);

// The whole row is filled, past the picture's width as decoders fill it to
// their coded width: swscale reads a sample beyond odd widths.
void fillPlane(AVFrame* f, int plane, int height, const std::vector<int>& pattern, int bytes) {
  const int width = f->linesize[plane] / int(pattern.size()) / bytes;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = f->data[plane] + std::ptrdiff_t(y) * f->linesize[plane];
    for (int x = 0; x < width; ++x)
      for (std::size_t c = 0; c < pattern.size(); ++c) {
        const std::size_t at = (std::size_t(x) * pattern.size() + c) * std::size_t(bytes);
        if (bytes == 2) {
          const uint16_t v = uint16_t(pattern[c] << 2);
          std::memcpy(row + at, &v, 2);
        } else {
          row[at] = uint8_t(pattern[c]);
        }
      }
  }
}

// A decoded picture of that colour, as a decoder hands it over.
LibAv::Frame picture(AVPixelFormat format, QSize size) {
  LibAv::Frame f = LibAv::makeFrame(format, size);
  f->color_range = AVCOL_RANGE_MPEG;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  const int h = size.height();
  const int ch = AV_CEIL_RSHIFT(h, d->log2_chroma_h);
  switch (format) {
  case AV_PIX_FMT_RGB24: fillPlane(f.get(), 0, h, {qRed(shown), qGreen(shown), qBlue(shown)}, 1); break;
  case AV_PIX_FMT_NV12:
    fillPlane(f.get(), 0, h, {lumaValue}, 1);
    fillPlane(f.get(), 1, ch, {blueValue, redValue}, 1);
    break;
  default: {
    const int bytes = d->comp[0].depth > 8 ? 2 : 1;
    fillPlane(f.get(), 0, h, {lumaValue}, bytes);
    fillPlane(f.get(), 1, ch, {blueValue}, bytes);
    fillPlane(f.get(), 2, ch, {redValue}, bytes);
  }
  }
  return f;
}

// Every sample of a plane in `area` near `value`.
::testing::AssertionResult planeIs(const AVFrame* f, int plane, const QRect& area, int value) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const uint8_t* row = f->data[plane] + std::ptrdiff_t(y) * f->linesize[plane];
    for (int x = area.left(); x <= area.right(); ++x)
      if (std::abs(row[x] - value) > 12)
        return ::testing::AssertionFailure() << "plane " << plane << " at " << x << "," << y << " is " << int(row[x]);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult pictureIs(const QImage& image, QSize size) {
  if (image.size() != size) return ::testing::AssertionFailure() << "size " << image.width() << "x" << image.height();
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (!TestSupport::nearPixel(row[x], shown, 12) || qAlpha(row[x]) != 255)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << row[x];
  }
  return ::testing::AssertionSuccess();
}

class VideoFrameScalerSizeTest : public testing::TestWithParam<QSize> {};

// Every picture size through the preview's and the encoder's conversions, at
// 1:1 and scaled, in every quarter turn with and without a mirror, from the
// formats decoders hand over: each writes only into its own memory (the
// sanitizer build fails on any byte past it) and fills every pixel.
TEST_P(VideoFrameScalerSizeTest, EveryPixelIsConvertedInsideItsOwnMemory) {
  const QSize coded = GetParam();
  const bool large = coded.width() * coded.height() > 1'000'000;
  const QList<AVPixelFormat> formats =
      large ? QList<AVPixelFormat>{AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12}
            : QList<AVPixelFormat>{AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P10LE,
                                   AV_PIX_FMT_RGB24};
  const QList<double> scales = large ? QList<double>{1, 0.5} : QList<double>{1, 0.5, 3};
  for (AVPixelFormat format : formats) {
    const LibAv::Frame source = picture(format, coded);
    for (int rotation : {0, 90, 180, 270})
      for (bool mirrored : {false, true})
        for (double scale : scales) {
          const PictureGeometry geometry{rotation, mirrored};
          const QSize upright = geometry.displaySize(coded);
          const QSize output(std::max(1, int(std::lround(upright.width() * scale))),
                             std::max(1, int(std::lround(upright.height() * scale))));
          SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(format) << " turned " << rotation
                                          << (mirrored ? " mirrored" : "") << " to " << output.width() << "x"
                                          << output.height());
          VideoFrameScaler scaler(geometry, QRectF(QPointF(0, 0), QSizeF(upright)), output);
          const QSize made = scaler.outputSize();
          // Twice, so the second conversion reuses the memory of the first.
          QImage preview = scaler.convert(source.get());
          preview = QImage();
          preview = scaler.convert(source.get());
          EXPECT_TRUE(pictureIs(preview, made));
          const LibAv::Frame yuv = scaler.convertToYuv(source.get());
          ASSERT_EQ(QSize(yuv->width, yuv->height), made);
          ASSERT_EQ(yuv->format, AV_PIX_FMT_YUV420P);
          // At an odd width or height swscale blends the chroma samples that
          // lie half past the picture with grey; a mirror or turn moves them
          // to the other edge.
          const int ow = made.width() % 2, oh = made.height() % 2;
          const QRect chroma(ow, oh, (made.width() + 1) / 2 - 2 * ow, (made.height() + 1) / 2 - 2 * oh);
          EXPECT_TRUE(planeIs(yuv.get(), 0, QRect(QPoint(0, 0), made), lumaValue));
          EXPECT_TRUE(planeIs(yuv.get(), 1, chroma, blueValue));
          EXPECT_TRUE(planeIs(yuv.get(), 2, chroma, redValue));
        }
  }
}

QList<QSize> sizes() {
  QList<QSize> list;
  for (int w = 1; w <= 33; w += 2) list << QSize(w, 17) << QSize(w, 2 * w + 1);
  list << QSize(360, 640) << QSize(640, 360) << QSize(1080, 1920) << QSize(1920, 1080) << QSize(4097, 2160);
  return list;
}

std::string sizeName(const testing::TestParamInfo<QSize>& info) {
  return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoFrameScalerSizeTest, testing::ValuesIn(sizes()), sizeName);

}  // namespace
