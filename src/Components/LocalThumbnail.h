#pragma once

#include "Components/IconName.h"

#include <QImage>
#include <QWidget>

#include <optional>

// A 16:9 picture tile with rounded corners; without a picture it shows an icon.
class LocalThumbnail : public QWidget {
  Q_OBJECT

public:
  LocalThumbnail(std::optional<QImage> image, IconName icon, double width, QWidget* parent = nullptr);

  void setImage(std::optional<QImage> image);
  // The part of the image that fills the tile (its aspect kept, the overflow cut).
  static QRectF sourceRect(QSizeF image, QSizeF tile);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  std::optional<QImage> image_;
  IconName icon_;
  double width_;
};
