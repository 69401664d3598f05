/*
 * Draws a frame's cue into a paint device that records image calls instead of filling pixels, then
 * answers questions about the frame from that recording. The callbacks share one Pass, so area()
 * has to come first for each frame; the others use the recording only if time and size match its
 * last call. Without a match paint() draws afresh, while look() and picture() give no answer.
 */
#include "Features/Captions/Export/RenderedCaptions.h"

#include "Features/Captions/Engine/CaptionRenderer.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// One image draw with its transform already applied, so it can be repeated on a painter that lacks
// that transform.
struct DrawnImage {
  QRectF target;  // frame pixels
  QImage image;
  QRectF source;
  double opacity = 1;
};

// Keeps the images drawn through it with where they land; anything else drawn
// only marks the recording as not replayable.
class RecordingEngine : public QPaintEngine {
public:
  // Claiming all features makes QPainter pass transform and opacity on as state rather than
  // emulate them.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Only the changed parts of the state are valid in each call, so the last values are kept for
  // the draws that follow.
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    if (state.state() & QPaintEngine::DirtyOpacity) opacity_ = state.opacity();
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    // Under translate(100, 40) and scale(2, 2), a 200x50 image at the origin is stored as 400x100
    // at (100, 40).
    drawn.push_back({transform_.mapRect(r), image, sr, opacity_});
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { other = true; }
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { other = true; }
  void drawPath(const QPainterPath&) override { other = true; }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { other = true; }
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override { other = true; }
  void drawTextItem(const QPointF&, const QTextItem&) override { other = true; }
  Type type() const override { return QPaintEngine::User; }

  std::vector<DrawnImage> drawn;
  bool other = false;

private:
  QTransform transform_;
  double opacity_ = 1;
};

class RecordingDevice : public QPaintDevice {
public:
  explicit RecordingDevice(QSize size) : size_(size) {}
  ~RecordingDevice() override = default;
  QPaintEngine* paintEngine() const override { return &engine; }

  // Mutable because paintEngine() is const but must return a pointer that can be drawn through.
  mutable RecordingEngine engine;

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    // Millimetres at 96 dpi, px * 25.4 / 96 in whole numbers: 1920 pixels give 508.
    case PdmWidthMM: return size_.width() * 254 / 960;
    case PdmHeightMM: return size_.height() * 254 / 960;
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
  }

private:
  QSize size_;
};

// t starts as NaN, which equals no time, so nothing matches before the first area() call.
struct Pass {
  CaptionTimeline timeline;
  CaptionRenderer renderer;
  // The recording of the frame asked about last.
  double t = std::nan("");
  QSize size;
  std::vector<DrawnImage> drawn;
  bool replayable = false;
};

}

FrameCaptions renderedCaptions(const CaptionTimeline& timeline, const CaptionStyle& style) {
  auto pass = std::make_shared<Pass>(Pass{timeline, CaptionRenderer(style, true)});
  FrameCaptions captions;
  captions.area = [pass](double t, QSize size) -> QRect {
    pass->t = t;
    pass->size = size;
    pass->drawn.clear();
    // Stays false for a frame without a cue: look() is then empty and paint() finds nothing to
    // draw.
    pass->replayable = false;
    const TimedCue* cue = pass->timeline.cueAt(t);
    if (!cue) return {};
    RecordingDevice device(size);
    {
      // The inner scope ends the painter before its recording is read.
      QPainter painter(&device);
      pass->renderer.draw(*cue, t, painter, QSizeF(size));
    }
    // Something other than an image was drawn and its extent is unknown, so the whole frame is
    // claimed and paint() uses the renderer directly.
    if (device.engine.other) return QRect(QPoint(0, 0), size);
    pass->drawn = std::move(device.engine.drawn);
    pass->replayable = true;
    QRectF area;
    for (const DrawnImage& d : pass->drawn)
      if (d.opacity > 0) area |= d.target;
    // Rounds outwards so partly covered edge pixels count: 10.3 to 20.2 becomes 10 to 21.
    return area.toAlignedRect();
  };
  captions.paint = [pass](QPainter& painter, double t, QSize size) {
    if (pass->replayable && pass->t == t && pass->size == size) {
      for (const DrawnImage& d : pass->drawn) {
        painter.setOpacity(d.opacity);
        painter.drawImage(d.target, d.image, d.source);
      }
      // The caller's painter must not keep the last image's opacity.
      painter.setOpacity(1);
      return;
    }
    if (const TimedCue* cue = pass->timeline.cueAt(t)) pass->renderer.draw(*cue, t, painter, QSizeF(size));
  };
  // The renderer hands out the same cached image while a caption stands still,
  // so the images' cache keys with where and how they are drawn tell the look.
  captions.look = [pass](double t, QSize size) -> QByteArray {
    if (!pass->replayable || pass->t != t || pass->size != size) return {};
    QByteArray look;
    for (const DrawnImage& d : pass->drawn) {
      // With the 8-byte key this makes 80 bytes per image, so looks can be compared byte for byte.
      const double values[] = {d.target.x(), d.target.y(), d.target.width(), d.target.height(), d.source.x(),
                               d.source.y(), d.source.width(), d.source.height(), d.opacity};
      const qint64 key = d.image.cacheKey();
      look.append(reinterpret_cast<const char*>(&key), sizeof key);
      look.append(reinterpret_cast<const char*>(values), sizeof values);
    }
    // An empty result already means that there is no matching recording, so a frame with no images
    // needs a value of its own.
    if (look.isEmpty()) look = "nothing";
    return look;
  };
  captions.picture = [pass](double t, QSize size) -> std::optional<FrameCaptions::Picture> {
    // Answers only when the caption is a single image that lands on the frame pixel for pixel.
    if (!pass->replayable || pass->t != t || pass->size != size || pass->drawn.size() != 1) return std::nullopt;
    const DrawnImage& d = pass->drawn.front();
    const QRect source = d.source.toRect(), target = d.target.toRect();
    // toRect() rounds, so comparing back exposes fractions: 10.5 becomes 11 and differs. Equal
    // sizes rule out scaling.
    const bool whole = QRectF(source) == d.source && QRectF(target) == d.target && source.size() == target.size();
    if (d.opacity != 1 || !whole || !d.image.rect().contains(source) ||
        d.image.format() != QImage::Format_ARGB32_Premultiplied)
      return std::nullopt;
    return FrameCaptions::Picture{d.image, source, target.topLeft()};
  };
  // Captures copies of the timeline and style, not the Pass, so the new set shares no recording
  // with this one.
  captions.another = [timeline, style] { return renderedCaptions(timeline, style); };
  return captions;
}
