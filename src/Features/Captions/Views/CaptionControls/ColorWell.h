#pragma once

#include "Features/Captions/Engine/CaptionStyle.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// A 44 x 24 colour swatch. A click opens a colour dialog without an opacity
// control that starts from the colour the well shows, made opaque; opening it changes nothing. Each
// colour the user picks there is reported through onChange; cancelling the
// dialog reports the colour it started from again, if anything was reported.
class ColorWell : public QAbstractButton {
  Q_OBJECT

public:
  using OnChange = std::function<void(const RGBA&)>;

  ColorWell(const QString& label, RGBA color, OnChange onChange, QWidget* parent = nullptr);
  ~ColorWell() override;

  const QString& label() const { return label_; }
  const RGBA& color() const { return color_; }
  void setColor(const RGBA& color);

  void openDialog();
  // The open dialog, or null.
  QColorDialog* dialog() const { return dialog_; }
  // The colour at full opacity, as the dialog shows and picks it.
  static QColor opaque(const RGBA& color);

  QSize sizeHint() const override { return {44, 24}; }

signals:
  void began();
  void ended();

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void picked(const QColor& color);
  void finish(bool accepted);
  void flushPending();

  QString label_;
  RGBA color_;
  OnChange onChange_;
  bool hovering_ = false;
  QPointer<QColorDialog> dialog_;
  RGBA started_;
  bool reported_ = false;
  std::optional<QColor> pending_;
  QTimer flush_;
};
