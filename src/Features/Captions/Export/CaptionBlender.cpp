/*
 * Puts captions on video frames in two ways: blended into 8-bit YUV with half-size chroma, or
 * written with alpha into 10-bit YUVA. For blending, a caption's pixels are converted into spans
 * of luma and chroma terms, which are reused while its look and area stay the same. Taking and
 * blending each remember the last caption and apply the same test, so captions from a Taker must
 * be blended in the order taken, with none left out. Areas start on even pixels to line up with
 * the chroma blocks.
 */
#include "Features/Captions/Export/CaptionBlender.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// BT.709 luma weights; limited range: Y 16..235, Cb and Cr 16..240 around 128.
constexpr float kr = 0.2126f, kg = 0.7152f, kb = 0.0722f;
// These shrink full-range values to limited range: white, 255, becomes 219, and the offset of 16
// added when blending makes it 235.
constexpr float lumaScale = 219.0f / 255.0f, chromaScale = 224.0f / 255.0f;
// Transparent gaps up to this many pixels stay inside a span: blending them changes nothing.
constexpr int gapInSpan = 16;

// The cast drops the fraction, so callers add 0.5 to round to nearest.
inline uint8_t toByte(float v) { return uint8_t(std::max(0.0f, std::min(v, 255.0f))); }

}

QRect CaptionBlender::alignedArea(const QRect& area, QSize frame) {
  QRect r = area.intersected(QRect(QPoint(0, 0), frame));
  if (r.isEmpty()) return {};
  const int left = r.left() & ~1, top = r.top() & ~1;
  // QRect::right() is the last column inside, so adding 2 and clearing the low bit gives the
  // exclusive edge rounded up to even: columns 101 to 150 become 100 up to 152. Only the edge of a
  // frame with an odd side can leave an odd width or height.
  const int right = std::min((r.right() + 2) & ~1, frame.width()), bottom = std::min((r.bottom() + 2) & ~1, frame.height());
  return QRect(left, top, right - left, bottom - top);
}

QImage CaptionBlender::paintArea(const FrameCaptions& painter, double t, const QRect& area, QSize frame) {
  // One buffer, grown only: a caption that changes size from frame to frame
  // would otherwise cost a fresh allocation, and fresh pages, every frame.
  const qsizetype stride = qsizetype(area.width()) * 4;
  const auto bytes = std::size_t(stride) * std::size_t(area.height());
  if (canvasBytes_.size() < bytes) canvasBytes_.resize(bytes);
  // The image wraps canvasBytes_ without copying, so what is returned holds its pixels only until
  // the next call.
  canvas_ = QImage(canvasBytes_.data(), area.width(), area.height(), stride, QImage::Format_ARGB32_Premultiplied);
  paintInto(canvas_, painter, t, area, frame);
  return canvas_;
}

void CaptionBlender::paintInto(QImage& image, const FrameCaptions& painter, double t, const QRect& area, QSize frame) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Shifts the origin so that the painter draws in frame coordinates. The clip is set after this
  // and is therefore in frame coordinates too.
  p.translate(-area.topLeft());
  p.setClipRect(area);
  painter.paint(p, t, frame);
  p.end();
}

namespace {

// Runs of a row where inked(x) holds, taking in gaps of up to gapInSpan; returns the values they need.
template <class Span, class Inked>
std::size_t addSpans(std::vector<Span>& spans, std::size_t used, int row, int begin, int end, Inked inked) {
  // Each span records where its values begin, counting on from `used`, so the caller must store
  // one value per column, gaps included, in the order of the spans. Inked columns 4 and 20 share a
  // span; 4 and 21 do not.
  int x = begin;
  while (x < end) {
    while (x < end && !inked(x)) ++x;
    if (x == end) break;
    const int first = x;
    int last = x + 1;
    for (++x; x < end && x - last < gapInSpan; ++x)
      if (inked(x)) last = x + 1;
    // x may already be past last here, but no column between them is inked, so the search goes on
    // from x.
    spans.push_back({row, first, last, used});
    used += std::size_t(last - first);
  }
  return used;
}

}

// The extent is half-open and in columns of the area, while row.pixels points at column row.begin,
// hence the subtraction. A row without ink gives begin equal to end.
std::pair<int, int> CaptionBlender::inkedExtent(const Row& row) {
  int begin = row.begin, end = row.end;
  while (begin < end && qAlpha(row.pixels[begin - row.begin]) == 0) ++begin;
  while (end > begin && qAlpha(row.pixels[end - 1 - row.begin]) == 0) --end;
  return {begin, end};
}

void CaptionBlender::Terms::resize(int width) {
  const auto n = std::size_t(width);
  // The four buffers grow together, so the size of one stands for all. They never shrink.
  if (alpha.size() >= n) return;
  alpha.resize(n);
  light.resize(n);
  cb.resize(n);
  cr.resize(n);
}

// Each value as converting the pixel on its own gives it; a transparent pixel
// adds nothing to its block's chroma. Pixels the row does not have are transparent.
void CaptionBlender::Terms::fill(const Row& row, int begin, int end) {
  uint8_t* __restrict a8 = alpha.data();
  float* __restrict l = light.data();
  float* __restrict u = cb.data();
  float* __restrict v = cr.data();
  // Clamping in this order keeps begin <= from <= to <= end, even for a row that lies wholly
  // outside the range.
  const int from = std::clamp(row.begin, begin, end), to = std::clamp(row.end, from, end);
  // The buffers still hold an earlier row, so columns without a pixel must be zeroed.
  for (int x = begin; x < from; ++x) a8[x] = 0, l[x] = u[x] = v[x] = 0;
  for (int x = to; x < end; ++x) a8[x] = 0, l[x] = u[x] = v[x] = 0;
  // Shifted so that pixels, like the output buffers, are indexed by column of the area.
  const QRgb* __restrict pixels = row.pixels - row.begin;
  for (int x = from; x < to; ++x) {
    const QRgb px = pixels[x];
    const int ai = int(qAlpha(px));
    const float a = float(ai);
    const float r = float(qRed(px)), g = float(qGreen(px)), b = float(qBlue(px));
    const float yl = kr * r + kg * g + kb * b;
    // Colours are taken as premultiplied, so the neutral chroma value of 128 is scaled by alpha as
    // well.
    const float base = 128.0f * a / 255.0f;
    // The divisors are 2 * (1 - kb) and 2 * (1 - kr), which bring the differences to +-127.5.
    // Opaque blue has a luma of about 18.4, so its Cb term is 128 + 112 = 240.
    const float tu = base + (b - yl) / 1.8556f * chromaScale;
    const float tv = base + (r - yl) / 1.5748f * chromaScale;
    // Masked rather than chosen: without a branch the loop is vectorised.
    const std::uint32_t inked = ai != 0 ? ~0u : 0u;
    a8[x] = uint8_t(ai);
    l[x] = yl * lumaScale;
    u[x] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(tu) & inked);
    v[x] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(tv) & inked);
  }
}

void CaptionBlender::convert(const QImage& caption) {
  convert(caption.size(), [&caption](int y) {
    return Row{reinterpret_cast<const QRgb*>(caption.constScanLine(y)), 0, caption.width()};
  });
}

void CaptionBlender::convert(const FrameCaptions::Picture& picture, const QRect& area) {
  // Only the part of the picture inside the area is read.
  const QRect target = QRect(picture.at, picture.source.size()) & area;
  const QPoint offset = target.topLeft() - area.topLeft();
  // Where the area cuts off the picture's left or top, reading starts that much further into the
  // source rectangle.
  const QPoint from = picture.source.topLeft() + (target.topLeft() - picture.at);
  convert(area.size(), [&](int y) {
    const int row = y - offset.y();
    // Rows above or below the picture are empty and yield no spans.
    if (target.isEmpty() || row < 0 || row >= target.height()) return Row{};
    const auto* line = reinterpret_cast<const QRgb*>(picture.image.constScanLine(from.y() + row));
    return Row{line + from.x(), offset.x(), offset.x() + target.width()};
  });
}

void CaptionBlender::convert(QSize size, const std::function<Row(int y)>& rowAt) {
  const int w = size.width(), h = size.height();
  // Clearing keeps the vectors' capacity, so a new caption of similar size needs no fresh
  // allocation.
  luma_.spans.clear();
  luma_.alpha.clear();
  luma_.light.clear();
  chroma_.spans.clear();
  chroma_.alphaSum.clear();
  chroma_.cb.clear();
  chroma_.cr.clear();
  // A block cut by the area's right edge repeats its last column: one more value.
  const int padded = w + (w & 1);
  for (Terms& t : rowTerms_) t.resize(padded);
  const int cw = (w + 1) / 2;
  if (int(blockAlpha_.size()) < cw) {
    blockAlpha_.resize(std::size_t(cw));
    blockCb_.resize(std::size_t(cw));
    blockCr_.resize(std::size_t(cw));
  }
  // Rows in pairs, one pair per chroma row; a last odd row pairs with itself.
  for (int y = 0; y < h; y += 2) {
    const int count = y + 1 < h ? 2 : 1;
    const Row rows[2] = {rowAt(y), count == 2 ? rowAt(y + 1) : Row{}};
    // For a lone last row, count - 1 is 0 and the same row is measured twice.
    const std::pair<int, int> extents[2] = {inkedExtent(rows[0]), inkedExtent(rows[count - 1])};
    // The pair's inked columns, widened to whole blocks.
    int begin = w, end = 0;
    for (const auto& [b, e] : extents)
      if (b < e) {
        begin = std::min(begin, b);
        end = std::max(end, e);
      }
    if (begin >= end) continue;
    // Luma and chroma terms are needed for whole blocks: inked columns 3 to 6 widen to 2 up to 8.
    // At an odd right edge the end stays at w and the padding below completes the block.
    begin &= ~1;
    end = std::min(end + (end & 1), w);
    for (int k = 0; k < count; ++k) {
      Terms& t = rowTerms_[k];
      t.fill(rows[k], begin, end);
      // With w = 5 the last block reads columns 4 and 5, and column 5 is filled from 4. Light is
      // not copied, because luma is never read past w.
      if (end == w && (w & 1)) {
        t.alpha[std::size_t(w)] = t.alpha[std::size_t(w - 1)];
        t.cb[std::size_t(w)] = t.cb[std::size_t(w - 1)];
        t.cr[std::size_t(w)] = t.cr[std::size_t(w - 1)];
      }
      const uint8_t* alpha = t.alpha.data();
      const std::size_t first = luma_.spans.size();
      addSpans(luma_.spans, luma_.alpha.size(), y + k, begin, end, [alpha](int x) { return alpha[x] != 0; });
      // Values are appended in the order addSpans counted them, which makes each span's offset
      // point at its own first alpha and light.
      for (std::size_t s = first; s < luma_.spans.size(); ++s) {
        const Span& span = luma_.spans[s];
        luma_.alpha.insert(luma_.alpha.end(), alpha + span.begin, alpha + span.end);
        luma_.light.insert(luma_.light.end(), t.light.data() + span.begin, t.light.data() + span.end);
      }
    }
    const Terms& top = rowTerms_[0];
    // A lone last row is its own bottom row, so every block still sums four samples.
    const Terms& bottom = rowTerms_[count - 1];
    const int cb0 = begin / 2, cb1 = (end + 1) / 2;
    {
      const uint8_t* __restrict a0 = top.alpha.data();
      const uint8_t* __restrict a1 = bottom.alpha.data();
      const float* __restrict u0 = top.cb.data();
      const float* __restrict u1 = bottom.cb.data();
      const float* __restrict v0 = top.cr.data();
      const float* __restrict v1 = bottom.cr.data();
      int* __restrict sa = blockAlpha_.data();
      float* __restrict su = blockCb_.data();
      float* __restrict sv = blockCr_.data();
      for (int cx = cb0; cx < cb1; ++cx) {
        const int i = 2 * cx;
        // In the order the pixels are visited: top left, top right, bottom left, bottom right.
        su[cx] = ((u0[i] + u0[i + 1]) + u1[i]) + u1[i + 1];
        sv[cx] = ((v0[i] + v0[i + 1]) + v1[i]) + v1[i + 1];
      }
      for (int cx = cb0; cx < cb1; ++cx) {
        const int i = 2 * cx;
        sa[cx] = int(a0[i]) + int(a0[i + 1]) + int(a1[i]) + int(a1[i + 1]);
      }
    }
    const int* sums = blockAlpha_.data();
    const std::size_t first = chroma_.spans.size();
    // A block is inked when at least one of its four pixels is, so soft and partly covered edges
    // keep their chroma.
    const std::size_t values =
        addSpans(chroma_.spans, chroma_.alphaSum.size(), y / 2, cb0, cb1, [sums](int cx) { return sums[cx] != 0; });
    chroma_.alphaSum.resize(values);
    chroma_.cb.resize(values);
    chroma_.cr.resize(values);
    for (std::size_t s = first; s < chroma_.spans.size(); ++s) {
      const Span& span = chroma_.spans[s];
      uint16_t* __restrict sum = chroma_.alphaSum.data() + span.offset;
      float* __restrict u = chroma_.cb.data() + span.offset;
      float* __restrict v = chroma_.cr.data() + span.offset;
      const int n = span.end - span.begin;
      for (int i = 0; i < n; ++i) {
        // Four alphas add up to at most 1020, which fits 16 bits.
        sum[i] = uint16_t(sums[span.begin + i]);
        // The terms already carry their alpha, so the plain average weights each pixel by its
        // coverage.
        u[i] = blockCb_[std::size_t(span.begin + i)] / 4;
        v[i] = blockCr_[std::size_t(span.begin + i)] / 4;
      }
    }
  }
}

// An empty look cannot vouch for sameness and counts as new each time. The area matters too, since
// the converted terms are cut to it and placed relative to it.
bool CaptionBlender::looksNew(const Caption& caption, const QByteArray& lastLook, const QRect& lastArea) {
  return caption.look.isEmpty() || caption.look != lastLook || caption.area != lastArea;
}

CaptionBlender::Caption CaptionBlender::Taker::take(const FrameCaptions& painter, double t, const QRect& wanted,
                                                    QSize frame) {
  Caption c;
  c.area = alignedArea(wanted, frame);
  // Returns before the remembered look and area change, just as blend leaves its own unchanged for
  // an empty area.
  if (c.area.isEmpty()) return c;
  c.look = painter.look ? painter.look(t, frame) : QByteArray();
  // What blend() converts again is painted here.
  if (looksNew(c, look_, area_)) {
    c.picture = painter.picture ? painter.picture(t, frame) : std::nullopt;
    if (!c.picture) {
      // Painted into an image of its own rather than the shared canvas, so a taken caption keeps
      // its pixels while later ones are taken.
      c.painted = QImage(c.area.size(), QImage::Format_ARGB32_Premultiplied);
      // QImage reports a failed allocation by being null, not by throwing.
      if (c.painted.isNull()) throw std::bad_alloc();
      paintInto(c.painted, painter, t, c.area, frame);
    }
  }
  // Recorded even when nothing was painted. The next caption with the same look and area then
  // comes without pixels and relies on blend still holding the converted ones.
  look_ = c.look;
  area_ = c.area;
  return c;
}

void CaptionBlender::blendInto(AVFrame* f, const FrameCaptions& painter, double t, const QRect& wanted) {
  // The blender's own Taker stays in step with blend as long as no caption from another Taker is
  // blended in between.
  blend(f, taker_.take(painter, t, wanted, QSize(f->width, f->height)));
}

void CaptionBlender::blend(AVFrame* f, const Caption& caption) {
  const QRect& area = caption.area;
  if (area.isEmpty()) return;
  // When this is false the caption may carry neither picture nor painted image; the stored spans
  // are all that is used.
  if (looksNew(caption, look_, lookArea_)) {
    if (caption.picture)
      convert(*caption.picture, area);
    else
      convert(caption.painted);
    look_ = caption.look;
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
      // The frame's luma fades by the coverage, then the caption's share of the offset 16 and its
      // own light are added. White at alpha 128 over black, 16, gives 16 + 109.9 + 0.5, stored as
      // 126.
      out[i] = toByte(float(out[i]) * keep + 16.0f * a / 255.0f + light[i] + 0.5f);
    }
  }
  for (const Span& span : chroma_.spans) {
    // The area's corner is even, so halving it loses nothing and the spans fall on the same blocks
    // they were summed from.
    const std::ptrdiff_t row = std::ptrdiff_t(area.y() / 2 + span.row);
    uint8_t* cb = f->data[1] + row * f->linesize[1] + area.x() / 2 + span.begin;
    uint8_t* cr = f->data[2] + row * f->linesize[2] + area.x() / 2 + span.begin;
    const uint16_t* sum = chroma_.alphaSum.data() + span.offset;
    const float* termCb = chroma_.cb.data() + span.offset;
    const float* termCr = chroma_.cr.data() + span.offset;
    const int n = span.end - span.begin;
    for (int i = 0; i < n; ++i) {
      // One opaque pixel in a block sums to 255 of 1020, so three quarters of the frame's chroma
      // stay.
      const float keep = 1.0f - float(sum[i]) / (4 * 255.0f);
      cb[i] = toByte(float(cb[i]) * keep + termCb[i] + 0.5f);
      cr[i] = toByte(float(cr[i]) * keep + termCr[i] + 0.5f);
    }
  }
}

void CaptionBlender::clearArea(AVFrame* f, const QRect& area) {
  const QRect r = area.intersected(QRect(0, 0, f->width, f->height));
  // In 10 bits, limited-range black is 64 and neutral chroma 512; alpha 0 makes the area
  // transparent.
  const uint16_t values[4] = {64, 512, 512, 0};
  for (int p = 0; p < 4; ++p)
    for (int y = r.top(); y <= r.bottom(); ++y) {
      // linesize counts bytes, so the row is found before the cast; after it, columns count 16-bit
      // samples. With 4:4:4 all four planes share one rectangle.
      auto* row = reinterpret_cast<uint16_t*>(f->data[p] + std::ptrdiff_t(y) * f->linesize[p]);
      std::fill(row + r.left(), row + r.left() + r.width(), values[p]);
    }
}

LibAv::Frame CaptionBlender::transparentFrame(QSize size) {
  LibAv::Frame f = LibAv::makeFrame(AV_PIX_FMT_YUVA444P10LE, size);
  clearArea(f.get(), QRect(QPoint(0, 0), size));
  return f;
}

// Replaces the pixels of the aligned area, alpha included, and touches nothing outside it. A
// caption left elsewhere in the frame by an earlier call has to be removed with clearArea.
void CaptionBlender::paintOverlay(AVFrame* f, const FrameCaptions& painter, double t, const QRect& wanted) {
  const QSize frame(f->width, f->height);
  const QRect area = alignedArea(wanted, frame);
  if (area.isEmpty()) return;
  // ProRes 4444 readers take the alpha as straight, not premultiplied.
  const QImage straight = paintArea(painter, t, area, frame).convertToFormat(QImage::Format_ARGB32);
  // Source and destination have equal sizes, so the context only converts the pixel format; it is
  // rebuilt when the area's size changes.
  if (!scaler_ || scalerSize_ != area.size()) {
    scaler_.reset(sws_getContext(area.width(), area.height(), AV_PIX_FMT_BGRA, area.width(), area.height(),
                                 AV_PIX_FMT_YUVA444P10LE, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler_) throw std::bad_alloc();
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The source is full range (1) and the result limited range (0), both with BT.709
    // coefficients. Brightness stays at 0, and 1 << 16 is a contrast and saturation of 1.0 in
    // fixed point.
    sws_setColorspaceDetails(scaler_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    scalerSize_ = area.size();
  }
  if (!overlayArea_ || overlayArea_->width != area.width() || overlayArea_->height != area.height()) {
    overlayArea_ = LibAv::makeFrame(AV_PIX_FMT_YUVA444P10LE, area.size());
  }
  const uint8_t* source[1] = {straight.constBits()};
  const int sourceStride[1] = {int(straight.bytesPerLine())};
  sws_scale(scaler_.get(), source, sourceStride, 0, area.height(), overlayArea_->data, overlayArea_->linesize);
  // Ten-bit samples take two bytes each, hence the doubled width and x offset. Rows are copied one
  // by one because the two frames' line sizes can differ.
  const std::size_t rowBytes = std::size_t(area.width()) * 2;
  for (int p = 0; p < 4; ++p)
    for (int y = 0; y < area.height(); ++y)
      std::memcpy(f->data[p] + std::ptrdiff_t(area.y() + y) * f->linesize[p] + std::ptrdiff_t(area.x()) * 2,
                  overlayArea_->data[p] + std::ptrdiff_t(y) * overlayArea_->linesize[p], rowBytes);
}
