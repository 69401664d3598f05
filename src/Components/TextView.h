#pragma once

#include "Core/AlloText.h"

#include <QWidget>

// A custom-painted text in a step of the type scale: one line at its ideal
// size, or wrapping within the width it is given when `wraps` is set.
class TextView : public QWidget {
  Q_OBJECT

public:
  TextView(const QString& text, TypeStyle style, QColor color, AlloText::Options options = {},
           QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_.text(); }
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  // Wrapped text lays out within at most this width (0: no limit of its own).
  void setWraps(bool wraps, double maxWidth = 0);
  // A wrapped one-line text too long for its width shrinks down to this scale
  // before it is shortened.
  void setMinimumScale(double scale);
  // The scale the text is drawn at for the current width.
  double shownScale() const { return scale_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return wraps_; }
  int heightForWidth(int width) const override;

  // The text laid out as drawn at the current width.
  const AlloText& laidOut() const { return text_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  double layoutWidth(double available) const;
  void fit(double available);

  mutable AlloText text_;
  QColor color_;
  AlloText::Options options_;
  bool wraps_ = false;
  double maxWidth_ = 0;
  double minimumScale_ = 1;
  double scale_ = 1;
};
