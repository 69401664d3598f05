#include "Features/Captions/Export/CaptionBlender.h"

#include <QThread>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// BT.709 luma weights; limited range: Y 16..235, Cb and Cr 16..240 around 128.
constexpr float kr = 0.2126f, kg = 0.7152f, kb = 0.0722f;
constexpr float lumaScale = 219.0f / 255.0f, chromaScale = 224.0f / 255.0f;

}

QRect CaptionBlender::alignedArea(const QRect& area, QSize frame) {
  QRect r = area.intersected(QRect(QPoint(0, 0), frame));
  if (r.isEmpty()) return {};
  const int left = r.left() & ~1, top = r.top() & ~1;
  const int right = std::min((r.right() + 2) & ~1, frame.width()), bottom = std::min((r.bottom() + 2) & ~1, frame.height());
  return QRect(left, top, right - left, bottom - top);
}

QImage CaptionBlender::paintArea(const FrameCaptions& painter, double t, const QRect& area, QSize frame) {
  if (canvas_.size() != area.size()) canvas_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  canvas_.fill(Qt::transparent);
  QPainter p(&canvas_);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-area.topLeft());
  p.setClipRect(area);
  painter.paint(p, t, frame);
  p.end();
  return canvas_;
}

void CaptionBlender::blendInto(AVFrame* f, const FrameCaptions& painter, double t, const QRect& wanted) {
  const QSize frame(f->width, f->height);
  const QRect area = alignedArea(wanted, frame);
  if (area.isEmpty()) return;
  const QImage caption = paintArea(painter, t, area, frame);
  for (int y = 0; y < area.height(); y += 2) {
    const QRgb* rows[2] = {reinterpret_cast<const QRgb*>(caption.constScanLine(y)),
                           reinterpret_cast<const QRgb*>(caption.constScanLine(std::min(y + 1, area.height() - 1)))};
    uint8_t* luma[2] = {f->data[0] + std::ptrdiff_t(area.y() + y) * f->linesize[0] + area.x(),
                        f->data[0] + std::ptrdiff_t(std::min(area.y() + y + 1, f->height - 1)) * f->linesize[0] + area.x()};
    uint8_t* cb = f->data[1] + std::ptrdiff_t((area.y() + y) / 2) * f->linesize[1] + area.x() / 2;
    uint8_t* cr = f->data[2] + std::ptrdiff_t((area.y() + y) / 2) * f->linesize[2] + area.x() / 2;
    for (int x = 0; x < area.width(); x += 2) {
      float sumA = 0, sumCb = 0, sumCr = 0;
      for (int row = 0; row < 2; ++row)
        for (int dx = 0; dx < 2; ++dx) {
          const QRgb px = rows[row][std::min(x + dx, area.width() - 1)];
          const float a = float(qAlpha(px));
          if (a == 0) continue;
          const float r = float(qRed(px)), g = float(qGreen(px)), b = float(qBlue(px));
          const float yl = kr * r + kg * g + kb * b;
          const float keep = 1.0f - a / 255.0f;
          uint8_t& target = luma[row][x + dx];
          target = uint8_t(std::clamp(float(target) * keep + 16.0f * a / 255.0f + yl * lumaScale + 0.5f, 0.0f, 255.0f));
          sumA += a;
          sumCb += 128.0f * a / 255.0f + (b - yl) / 1.8556f * chromaScale;
          sumCr += 128.0f * a / 255.0f + (r - yl) / 1.5748f * chromaScale;
        }
      if (sumA == 0) continue;
      const float keep = 1.0f - sumA / (4 * 255.0f);
      uint8_t& u = cb[x / 2];
      uint8_t& v = cr[x / 2];
      u = uint8_t(std::clamp(float(u) * keep + sumCb / 4 + 0.5f, 0.0f, 255.0f));
      v = uint8_t(std::clamp(float(v) * keep + sumCr / 4 + 0.5f, 0.0f, 255.0f));
    }
  }
}

void CaptionBlender::clearArea(AVFrame* f, const QRect& area) {
  const QRect r = area.intersected(QRect(0, 0, f->width, f->height));
  const uint16_t values[4] = {64, 512, 512, 0};
  for (int p = 0; p < 4; ++p)
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* row = reinterpret_cast<uint16_t*>(f->data[p] + std::ptrdiff_t(y) * f->linesize[p]);
      std::fill(row + r.left(), row + r.left() + r.width(), values[p]);
    }
}

LibAv::Frame CaptionBlender::transparentFrame(QSize size) {
  LibAv::Frame f = LibAv::makeFrame();
  f->format = AV_PIX_FMT_YUVA444P10LE;
  f->width = size.width();
  f->height = size.height();
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  clearArea(f.get(), QRect(QPoint(0, 0), size));
  return f;
}

void CaptionBlender::paintOverlay(AVFrame* f, const FrameCaptions& painter, double t, const QRect& wanted) {
  const QSize frame(f->width, f->height);
  const QRect area = alignedArea(wanted, frame);
  if (area.isEmpty()) return;
  // ProRes 4444 readers take the alpha as straight, not premultiplied.
  const QImage straight = paintArea(painter, t, area, frame).convertToFormat(QImage::Format_ARGB32);
  if (!scaler_ || scalerSize_ != area.size()) {
    scaler_.reset(sws_getContext(area.width(), area.height(), AV_PIX_FMT_BGRA, area.width(), area.height(),
                                 AV_PIX_FMT_YUVA444P10LE, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler_) throw std::bad_alloc();
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    scalerSize_ = area.size();
  }
  uint8_t* planes[4];
  int strides[4];
  for (int p = 0; p < 4; ++p) {
    planes[p] = f->data[p] + std::ptrdiff_t(area.y()) * f->linesize[p] + std::ptrdiff_t(area.x()) * 2;
    strides[p] = f->linesize[p];
  }
  const uint8_t* source[1] = {straight.constBits()};
  const int sourceStride[1] = {int(straight.bytesPerLine())};
  sws_scale(scaler_.get(), source, sourceStride, 0, area.height(), planes, strides);
}
