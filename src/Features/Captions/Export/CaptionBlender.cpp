#include "Features/Captions/Export/CaptionBlender.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// BT.709 luma weights; limited range: Y 16..235, Cb and Cr 16..240 around 128.
constexpr float kr = 0.2126f, kg = 0.7152f, kb = 0.0722f;
constexpr float lumaScale = 219.0f / 255.0f, chromaScale = 224.0f / 255.0f;
// Transparent gaps up to this many pixels stay inside a span: blending them changes nothing.
constexpr int gapInSpan = 16;

inline uint8_t toByte(float v) { return uint8_t(std::max(0.0f, std::min(v, 255.0f))); }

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

void CaptionBlender::convert(const QImage& caption) {
  const int w = caption.width(), h = caption.height();
  luma_ = {};
  chroma_ = {};
  // Runs of a row where inked(x) holds, taking in gaps of up to gapInSpan; returns the values they need.
  auto addSpans = [](std::vector<Span>& spans, std::size_t used, int row, int width, auto inked) {
    int x = 0;
    while (x < width) {
      while (x < width && !inked(x)) ++x;
      if (x == width) break;
      const int begin = x;
      int end = x + 1;
      for (++x; x < width && x - end < gapInSpan; ++x)
        if (inked(x)) end = x + 1;
      spans.push_back({row, begin, end, used});
      used += std::size_t(end - begin);
    }
    return used;
  };
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(caption.constScanLine(y));
    const std::size_t first = luma_.spans.size();
    const std::size_t values = addSpans(luma_.spans, luma_.alpha.size(), y, w, [row](int x) { return qAlpha(row[x]) != 0; });
    luma_.alpha.resize(values);
    luma_.light.resize(values);
    for (std::size_t s = first; s < luma_.spans.size(); ++s) {
      const Span& span = luma_.spans[s];
      for (int x = span.begin; x < span.end; ++x) {
        const QRgb px = row[x];
        const float r = float(qRed(px)), g = float(qGreen(px)), b = float(qBlue(px));
        const float yl = kr * r + kg * g + kb * b;
        const std::size_t i = span.offset + std::size_t(x - span.begin);
        luma_.alpha[i] = uint8_t(qAlpha(px));
        luma_.light[i] = yl * lumaScale;
      }
    }
  }
  // Each chroma pixel takes the average of its 2 x 2 block; a block cut by the
  // area's edge repeats its last column or row.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<int> sumA(static_cast<std::size_t>(cw));
  std::vector<float> sumCb(sumA.size()), sumCr(sumA.size());
  for (int cy = 0; cy < ch; ++cy) {
    const QRgb* rows[2] = {reinterpret_cast<const QRgb*>(caption.constScanLine(2 * cy)),
                           reinterpret_cast<const QRgb*>(caption.constScanLine(std::min(2 * cy + 1, h - 1)))};
    for (int cx = 0; cx < cw; ++cx) {
      int sa = 0;
      float scb = 0, scr = 0;
      for (int row = 0; row < 2; ++row)
        for (int dx = 0; dx < 2; ++dx) {
          const QRgb px = rows[row][std::min(2 * cx + dx, w - 1)];
          const float a = float(qAlpha(px));
          if (a == 0) continue;
          const float r = float(qRed(px)), g = float(qGreen(px)), b = float(qBlue(px));
          const float yl = kr * r + kg * g + kb * b;
          sa += qAlpha(px);
          scb += 128.0f * a / 255.0f + (b - yl) / 1.8556f * chromaScale;
          scr += 128.0f * a / 255.0f + (r - yl) / 1.5748f * chromaScale;
        }
      sumA[std::size_t(cx)] = sa;
      sumCb[std::size_t(cx)] = scb;
      sumCr[std::size_t(cx)] = scr;
    }
    const std::size_t first = chroma_.spans.size();
    const std::size_t values =
        addSpans(chroma_.spans, chroma_.alphaSum.size(), cy, cw, [&](int cx) { return sumA[std::size_t(cx)] != 0; });
    chroma_.alphaSum.resize(values);
    chroma_.cb.resize(values);
    chroma_.cr.resize(values);
    for (std::size_t s = first; s < chroma_.spans.size(); ++s) {
      const Span& span = chroma_.spans[s];
      for (int cx = span.begin; cx < span.end; ++cx) {
        const std::size_t i = span.offset + std::size_t(cx - span.begin);
        chroma_.alphaSum[i] = uint16_t(sumA[std::size_t(cx)]);
        chroma_.cb[i] = sumCb[std::size_t(cx)] / 4;
        chroma_.cr[i] = sumCr[std::size_t(cx)] / 4;
      }
    }
  }
}

void CaptionBlender::blendInto(AVFrame* f, const FrameCaptions& painter, double t, const QRect& wanted) {
  const QSize frame(f->width, f->height);
  const QRect area = alignedArea(wanted, frame);
  if (area.isEmpty()) return;
  QByteArray look = painter.look ? painter.look(t, frame) : QByteArray();
  if (look.isEmpty() || look != look_ || area != lookArea_) {
    convert(paintArea(painter, t, area, frame));
    look_ = std::move(look);
    lookArea_ = area;
  }
  // The float operations of converting each pixel on its own, in the same
  // order, over whole spans so that the compiler can vectorise them.
  for (const Span& span : luma_.spans) {
    uint8_t* out = f->data[0] + std::ptrdiff_t(area.y() + span.row) * f->linesize[0] + area.x() + span.begin;
    const uint8_t* alpha = luma_.alpha.data() + span.offset;
    const float* light = luma_.light.data() + span.offset;
    const int n = span.end - span.begin;
    for (int i = 0; i < n; ++i) {
      const float a = float(alpha[i]);
      const float keep = 1.0f - a / 255.0f;
      out[i] = toByte(float(out[i]) * keep + 16.0f * a / 255.0f + light[i] + 0.5f);
    }
  }
  for (const Span& span : chroma_.spans) {
    const std::ptrdiff_t row = std::ptrdiff_t(area.y() / 2 + span.row);
    uint8_t* cb = f->data[1] + row * f->linesize[1] + area.x() / 2 + span.begin;
    uint8_t* cr = f->data[2] + row * f->linesize[2] + area.x() / 2 + span.begin;
    const uint16_t* sum = chroma_.alphaSum.data() + span.offset;
    const float* termCb = chroma_.cb.data() + span.offset;
    const float* termCr = chroma_.cr.data() + span.offset;
    const int n = span.end - span.begin;
    for (int i = 0; i < n; ++i) {
      const float keep = 1.0f - float(sum[i]) / (4 * 255.0f);
      cb[i] = toByte(float(cb[i]) * keep + termCb[i] + 0.5f);
      cr[i] = toByte(float(cr[i]) * keep + termCr[i] + 0.5f);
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
  if (!overlayArea_ || overlayArea_->width != area.width() || overlayArea_->height != area.height()) {
    overlayArea_ = LibAv::makeFrame();
    overlayArea_->format = AV_PIX_FMT_YUVA444P10LE;
    overlayArea_->width = area.width();
    overlayArea_->height = area.height();
    if (av_frame_get_buffer(overlayArea_.get(), 0) < 0) throw std::bad_alloc();
  }
  const uint8_t* source[1] = {straight.constBits()};
  const int sourceStride[1] = {int(straight.bytesPerLine())};
  sws_scale(scaler_.get(), source, sourceStride, 0, area.height(), overlayArea_->data, overlayArea_->linesize);
  const std::size_t rowBytes = std::size_t(area.width()) * 2;
  for (int p = 0; p < 4; ++p)
    for (int y = 0; y < area.height(); ++y)
      std::memcpy(f->data[p] + std::ptrdiff_t(area.y() + y) * f->linesize[p] + std::ptrdiff_t(area.x()) * 2,
                  overlayArea_->data[p] + std::ptrdiff_t(y) * overlayArea_->linesize[p], rowBytes);
}
