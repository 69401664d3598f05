/*
 * Draws sample pictures of caption styles and caches them. PresetPreview::render splits a text
 * into evenly timed words, builds a timeline and paints the cue of one moment, scaled and centred,
 * over a gradient. PresetPreviews looks a picture up by its key; on a miss it may start a drawing
 * job and returns nothing for now, and ready tells callers to ask again. cache_ holds finished
 * pictures, drawing_ the keys still in progress. pictureNow instead draws within the call.
 */
#include "Features/Captions/Views/StylePanel/PresetPreview.h"

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Engine/CaptionTimeline.h"

#include <QLinearGradient>
#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>

namespace {

constexpr double slot = 0.4;
constexpr double lastHold = 0.75;
constexpr double tail = 0.9;
constexpr double stillInto = 0.36;

QImage makeBitmap(QSize pixels) {
  QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
  // A null image, for instance from an empty size, can't be painted on and is passed back as it
  // is.
  if (image.isNull()) return image;
  QPainter painter(&image);
  QLinearGradient gradient(QPointF(0, pixels.height()), QPointF(pixels.width(), 0));
  gradient.setColorAt(0, QColor::fromRgbF(0.16f, 0.2f, 0.24f));
  gradient.setColorAt(1, QColor::fromRgbF(0.36f, 0.33f, 0.3f));
  gradient.setSpread(QGradient::PadSpread);
  painter.fillRect(image.rect(), gradient);
  return image;
}

}

namespace PresetPreview {

QList<CaptionWord> words(const QString& text) {
  QList<CaptionWord> result;
  const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    CaptionWord word;
    word.text = pieces[i];
    word.start = slot * static_cast<double>(i);
    word.end = word.start + slot;
    result.push_back(word);
  }
  // The last word stays longer: three words run 0 to 0.4, 0.4 to 0.8 and 0.8 to 1.95.
  if (!result.isEmpty()) result.back().end += lastHold;
  return result;
}

// Three words give 2.1, which is 0.15 past the end of the last word.
double duration(int wordCount) { return wordCount * slot + tail; }

double stillMoment(int wordCount) { return std::max(0, wordCount - 1) * slot + stillInto; }

QImage background(QSize pixels) {
  QImage image = makeBitmap(pixels);
  image.setDevicePixelRatio(2);
  return image;
}

QImage render(const CaptionStyle& source, const QString& text, std::optional<double> at, QSize frame, QSize pixels) {
  CaptionStyle style = source;
  // The style's own placement is overridden in the copy, so the sample doesn't depend on it.
  style.position = 0.5;
  style.horizontal = 0.5;
  QImage image = makeBitmap(pixels);
  if (image.isNull()) return image;

  const QList<CaptionWord> sample = words(text);
  const int n = static_cast<int>(sample.size());
  const TimeMap map(duration(n), {TimeRange{0, duration(n)}});
  const CaptionTimeline timeline = CaptionTimeline::make(sample, style, map);
  const double t = at.value_or(stillMoment(n));
  // Without a cue at this moment, as with an empty text, the plain background is returned.
  if (const TimedCue* cue = timeline.cueAt(t)) {
    CaptionRenderer renderer(style, false);
    const QSizeF frameSize(frame);
    const QRectF block = renderer.layout(*cue, frameSize).block;
    const double m = std::min(frameSize.width(), frameSize.height());
    const double h = pixels.height(), w = pixels.width();
    // The tightest of three limits wins: font size at 0.24 of the height, block at 0.7 of the
    // height and 0.8 of the width. For a 200 by 100 picture, a scaled font size of 60 and a block
    // of 600 by 120 they are 0.4, 0.58 and 0.27, so 0.27 is used. The lower bounds of 1 avoid
    // dividing by zero.
    const double s = std::min({0.24 * h / std::max(1.0, m * style.fontSize / 1080), 0.7 * h / std::max(1.0, block.height()),
                               0.8 * w / std::max(1.0, block.width())});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painter transforms act on the drawing in reverse order: the block's centre moves to the
    // origin, is scaled, then moves to the picture's centre.
    painter.translate(w / 2, h / 2);
    painter.scale(s, s);
    painter.translate(-block.center().x(), -block.center().y());
    renderer.draw(*cue, t, painter, frameSize);
  }
  // Set only after painting, because a ratio of 2 would make the painter work in points while w
  // and h are pixels.
  image.setDevicePixelRatio(2);
  return image;
}

QImage animation(const CaptionStyle& style, const QString& text, double at) {
  return render(style, text, at, animationFrame, animationPixels);
}

}

size_t qHash(const PresetPreviews::Key& key, size_t seed) noexcept {
  return qHashMulti(seed, static_cast<int>(key.kind), key.text, key.style);
}

PresetPreviews& PresetPreviews::shared() {
  static PresetPreviews* previews = new PresetPreviews;  // lives for the process
  return *previews;
}

PresetPreviews::PresetPreviews(QObject* parent) : QObject(parent) {}

PresetPreviews::~PresetPreviews() = default;

std::optional<QImage> PresetPreviews::image(const CaptionPreset& preset) { return picture(presetKey(preset)); }

std::optional<QImage> PresetPreviews::animationStill(const CaptionStyle& style, const QString& text) {
  return picture(animationKey(style, text));
}

namespace {

// The stills are drawn on threads of their own, which the application waits
// for as it goes, so no drawing outlives the fonts it draws with.
QThreadPool& drawingPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(2);
    // Runs when the application object is destroyed: queued jobs are dropped and running ones are
    // waited for.
    qAddPostRoutine([] {
      drawingPool().clear();
      drawingPool().waitForDone();
    });
    return p;
  }();
  return *pool;
}

QImage draw(const PresetPreviews::Key& key) {
  if (key.kind == PresetPreviews::Key::Kind::preset)
    return PresetPreview::render(key.style, key.text, std::nullopt, PresetPreview::presetFrame,
                                 PresetPreview::presetPixels);
  return PresetPreview::render(key.style, key.text, std::nullopt, PresetPreview::animationFrame,
                               PresetPreview::animationPixels);
}

}

std::optional<QImage> PresetPreviews::picture(const Key& key) {
  if (const auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
  if (drawing_.contains(key)) return std::nullopt;
  // A slider drag asks for new stills on every move; while the workers are
  // busy the ask is not queued. Each finished still repaints the tiles, which
  // then ask again for what they show by then.
  if (drawing_.size() >= maximumDrawing) return std::nullopt;
  // Marked before the job starts, so asking again for the same key doesn't start a second one.
  drawing_.insert(key);
  // The result is dropped if the cache goes first.
  Background::run(
      this, [key](std::stop_token) { return draw(key); },
      [this, key](Background::Outcome<QImage> outcome) {
        // Removed on failure too, so a later request can try again; ready is also emitted in both
        // cases.
        drawing_.remove(key);
        if (outcome.ok()) store(key, outcome.get());
        emit ready();
      },
      [](std::function<void()> job) { drawingPool().start(std::move(job)); });
  return std::nullopt;
}

// Ignores drawing_, so a job for the same key may also be running. Whichever stores first wins, as
// store() keeps an existing entry.
QImage PresetPreviews::pictureNow(const Key& key) {
  if (const auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
  const QImage image = draw(key);
  store(key, image);
  return image;
}

void PresetPreviews::store(const Key& key, const QImage& image) {
  if (cache_.contains(key)) return;
  // A full cache is emptied as a whole, with no order of age kept; dropped pictures are drawn
  // again when asked for.
  if (cache_.size() >= capacity) cache_.clear();
  cache_.insert(key, image);
}
