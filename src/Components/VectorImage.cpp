/*
 * Renders SVG files of the resource bundle and hands out pointers into a cache that lasts as long
 * as the process. load renders only when the key is not cached yet; tinted uses an image's alpha
 * as a stencil for one colour. Entries are neither replaced nor removed here, which keeps the
 * pointers valid.
 */
#include "Components/VectorImage.h"

#include "Core/Bundle.h"

#include <unordered_map>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

constexpr double density = 2;

// Node-based, so the images handed out keep their addresses.
std::unordered_map<QString, QImage>& cache() {
  static std::unordered_map<QString, QImage> images;
  return images;
}

}

namespace VectorImage {

QString key(const QString& name, const QString& folder, double size) {
  QString number = QString::number(size, 'g', 15);
  // The 'g' format drops the fraction of whole numbers, so 16 is completed to "16.0"; 16.5 and
  // exponent forms stay as they are.
  if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e'))) number += QStringLiteral(".0");
  return folder + QLatin1Char('/') + name + QLatin1Char('@') + number;
}

const QImage* load(const QString& name, const QString& folder, double size, bool templateImage) {
  const QString k = key(name, folder, size);
  if (auto hit = cache().find(k); hit != cache().end()) return &hit->second;
  // Written as a negation so that NaN is refused along with zero and negative sizes.
  if (!(size > 0)) return nullptr;
  const auto file = Bundle::module().url(name, QStringLiteral("svg"), folder);
  // Failures are not cached, so the next call looks for the file again.
  if (!file) return nullptr;
  QSvgRenderer renderer(*file);
  if (!renderer.isValid()) return nullptr;
  const QSizeF natural(renderer.defaultSize());
  if (!(natural.width() > 0) || !(natural.height() > 0)) return nullptr;

  // A 48 x 24 drawing at size 16 gets scale 1/3, is fitted to 16 x 8 and takes 32 x 16 pixels.
  const double scale = size / std::max(natural.width(), natural.height());
  const QSizeF fitted(natural.width() * scale, natural.height() * scale);
  QImage image(QSize(static_cast<int>(std::ceil(fitted.width() * density)),
                     static_cast<int>(std::ceil(fitted.height() * density))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The block ends the painter before the image is moved into the cache.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), fitted * density));
  }
  image.setDevicePixelRatio(density);
  image.setText(QStringLiteral("template"), templateImage ? QStringLiteral("1") : QStringLiteral("0"));
  return &cache().emplace(k, std::move(image)).first->second;
}

QImage tinted(const QImage& mask, const QColor& color) {
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(mask.devicePixelRatio());
  out.fill(color);
  QPainter painter(&out);
  // DestinationIn keeps the fill in proportion to the mask's alpha; the mask's own colours have no
  // effect.
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.drawImage(0, 0, mask);
  return out;
}

}
