#pragma once

// Pictures of widgets for a person to check by eye, written into the build
// tree's test-artifacts folder. UI tests only.

#include "Components/InstantHover.h"
#include "Components/TextView.h"
#include "Core/Theme.h"
#include "Support/Sandbox.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

namespace TestSupport {

// The path of a picture in the artifacts folder; the folder is created.
inline QString picturePath(const QString& name) {
  QDir().mkpath(artifactsFolder());
  return artifactsFolder() + "/" + name;
}

// Saves an image into the artifacts folder and returns its path (empty when it failed).
inline QString savePicture(const QImage& image, const QString& name) {
  const QString path = picturePath(name);
  return image.save(path) ? path : QString();
}

// The widget and its children drawn over a background, one pixel per point.
inline QImage renderWidget(QWidget* widget, const QColor& background = Theme::shell) {
  QCoreApplication::processEvents();
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A picture of a widget (a whole window, a page) written into the artifacts folder.
inline QString writePicture(QWidget* widget, const QString& name, const QColor& background = Theme::shell) {
  return savePicture(renderWidget(widget, background), name);
}

// Lays widgets out in labelled rows on the shell colour and paints them into one picture.
class Gallery {
public:
  explicit Gallery(int width) : host_(std::make_unique<QWidget>()), width_(width) {
    // Hover states show at once, so each item is drawn in its settled state.
    InstantHover::set(host_.get(), true);
    // Keep the pointer off the picture, so only the states set here show.
    QCursor::setPos(-5000, -5000);
    host_->resize(width, 4000);
    host_->show();
  }

  void section(const QString& title) {
    y_ += 18;
    place(new TextView(title, TypeStyle::headline, Theme::textTertiary), 24);
    newRow();
  }

  template <class W>
  W* place(W* widget, int gap = 16, QSize size = {}) {
    widget->setParent(host_.get());
    widget->show();
    if (size.isValid()) widget->resize(size);
    else widget->resize(widget->sizeHint());
    widget->move(x_, y_);
    items_.push_back(widget);
    x_ += widget->width() + gap;
    rowHeight_ = std::max(rowHeight_, widget->height());
    return widget;
  }

  template <class W>
  W* placeSized(W* widget, QSize size, int gap = 16) {
    return place(widget, gap, size);
  }

  void caption(const QString& text) { place(new TextView(text, TypeStyle::footnote, Theme::textTertiary), 10); }

  void newRow() {
    y_ += rowHeight_ + 14;
    x_ = 24;
    rowHeight_ = 0;
  }

  QWidget* host() const { return host_.get(); }

  QString save(const QString& name) {
    newRow();
    QCoreApplication::processEvents();
    QImage image(QSize(width_, y_ + 10), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::shell);
    QPainter painter(&image);
    for (QWidget* w : items_) w->render(&painter, w->pos(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return savePicture(image, name);
  }

private:
  std::unique_ptr<QWidget> host_;
  std::vector<QWidget*> items_;
  int width_;
  int x_ = 24;
  int y_ = 6;
  int rowHeight_ = 0;
};

// A picture (of a popup menu, say) placed among a gallery's widgets.
class Picture : public QWidget {
public:
  explicit Picture(QImage image) : image_(std::move(image)) { setFixedSize(image_.deviceIndependentSize().toSize()); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
  QImage image_;
};

}
