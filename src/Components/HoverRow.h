#pragma once

#include "Components/IconName.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QHBoxLayout;

// A list row that lights up under the pointer at once (no fade). Buttons
// inside it switch their hover fills at once too.
class HoverRow : public QWidget {
  Q_OBJECT

public:
  explicit HoverRow(Qt::Alignment alignment = Qt::AlignVCenter, QWidget* parent = nullptr);

  void addWidget(QWidget* item, int stretch = 0);
  void addStretch(int stretch = 1);
  bool hovering() const { return hovering_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void hideEvent(QHideEvent*) override;

private:
  QHBoxLayout* layout_;
  Qt::Alignment alignment_;
  bool hovering_ = false;
};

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
