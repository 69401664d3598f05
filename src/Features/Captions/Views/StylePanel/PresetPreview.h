#pragma once

#include "Core/Background.h"
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionWord.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>

#include <optional>

// The small pictures of the style panel's tiles: a caption preset's name in
// its own style, and an animation preset's name in a style that carries the
// animation, drawn by CaptionRenderer over a fixed gradient at 2x.
namespace PresetPreview {

inline constexpr QSize presetFrame{1920, 1080};
inline constexpr QSize presetPixels{320, 180};
inline constexpr QSize animationFrame{1080, 1080};
inline constexpr QSize animationPixels{150, 120};

// One word per run of characters between single spaces: word i from 0.4 i to
// 0.4 i + 0.4, the last one held 0.75 s longer.
QList<CaptionWord> words(const QString& text);
// The sample's time line: 0.4 s a word and 0.9 s more.
double duration(int wordCount);
// 0.36 s into the last word's slot.
double stillMoment(int wordCount);

// The picture of text in a style at a moment (the still moment when none),
// laid out for a frame and drawn into a bitmap of `pixels` (device pixel
// ratio 2). Safe on any thread; keeps nothing.
QImage render(const CaptionStyle& style, const QString& text, std::optional<double> at, QSize frame, QSize pixels);
// An animation frame at a moment, rendered afresh; the cache is not touched.
QImage animation(const CaptionStyle& style, const QString& text, double at);
// The gradient alone, shown while a still is being drawn.
QImage background(QSize pixels);

}

// The one cache of still pictures (GUI thread). A still that is not cached is
// drawn on a worker thread and arrives through `ready`; until then the caller
// shows the background. Keys hold the whole style, so only equal styles share
// a picture. At 97 entries the cache is emptied before the next one goes in.
class PresetPreviews : public QObject {
  Q_OBJECT

public:
  static constexpr int capacity = 97;
  // Stills being drawn at most; further asks wait for the next `ready`.
  static constexpr int maximumDrawing = 8;

  struct Key {
    enum class Kind { preset, animation };
    Kind kind = Kind::preset;
    QString text;
    CaptionStyle style;

    bool operator==(const Key&) const = default;
  };

  static PresetPreviews& shared();

  explicit PresetPreviews(QObject* parent = nullptr);
  ~PresetPreviews() override;

  static Key presetKey(const CaptionPreset& preset) { return {Key::Kind::preset, preset.name, preset.style}; }
  static Key animationKey(const CaptionStyle& style, const QString& text) { return {Key::Kind::animation, text, style}; }

  // The cached picture, or none (and the drawing starts).
  std::optional<QImage> image(const CaptionPreset& preset);
  std::optional<QImage> animationStill(const CaptionStyle& style, const QString& text);
  std::optional<QImage> picture(const Key& key);

  // Draws it now on this thread (for benchmarks and pictures) and caches it.
  QImage pictureNow(const Key& key);

  int size() const { return static_cast<int>(cache_.size()); }
  bool contains(const Key& key) const { return cache_.contains(key); }
  int pending() const { return static_cast<int>(drawing_.size()); }
  void clear() { cache_.clear(); }

signals:
  // A still arrived; views showing it repaint.
  void ready();

private:
  void store(const Key& key, const QImage& image);

  QHash<Key, QImage> cache_;
  QSet<Key> drawing_;
};

size_t qHash(const PresetPreviews::Key& key, size_t seed = 0) noexcept;
