#include "Features/Captions/Media/PictureGeometry.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

// The turn and flip of a display matrix, decided as the ffmpeg program's
// automatic rotation decides them (its transpose, hflip and vflip filters).
void orientation(const int32_t* m, PictureGeometry& g) {
  const double counterClockwise = av_display_rotation_get(m);
  if (!std::isfinite(counterClockwise)) return;
  double theta = -std::round(counterClockwise);
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  const auto near = [theta](double angle) { return std::abs(theta - angle) < 1.0; };
  if (near(90)) {
    // Clockwise, or the transpose (a flip, then a counter-clockwise turn).
    g.rotation = m[3] > 0 ? 270 : 90;
    g.mirrored = m[3] > 0;
  } else if (near(180)) {
    const bool h = m[0] < 0, v = m[4] < 0;
    // Both flips are a half turn; a vertical flip alone is a mirror turned half way.
    g.rotation = v ? 180 : 0;
    g.mirrored = h != v;
  } else if (near(270)) {
    g.rotation = m[3] < 0 ? 90 : 270;
    g.mirrored = m[3] < 0;
  } else if (near(0) || near(360)) {
    if (m[4] < 0) {
      g.rotation = 180;
      g.mirrored = true;
    }
  }
}

}

PictureGeometry PictureGeometry::of(const AVFormatContext* input, const AVStream* stream) {
  PictureGeometry g;
  if (!stream) return g;
  size_t size = 0;
  const auto* matrix =
      reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
  if (matrix && size >= 9 * sizeof(int32_t)) orientation(matrix, g);
  const AVRational sar = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(input),
                                                      const_cast<AVStream*>(stream), nullptr);
  if (sar.num > 0 && sar.den > 0) {
    const double aspect = av_q2d(sar);
    if (std::isfinite(aspect) && aspect >= 0.1 && aspect <= 10) g.sampleAspect = aspect;
  }
  return g;
}

int PictureGeometry::displayWidth(int codedWidth) const {
  return std::max(1, int(std::lround(codedWidth * sampleAspect)));
}

QSize PictureGeometry::displaySize(QSize coded) const {
  if (coded.isEmpty()) return {};
  const QSize square(displayWidth(coded.width()), coded.height());
  return rotation % 180 ? square.transposed() : square;
}
