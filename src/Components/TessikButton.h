#pragma once

#include "Components/FilledPressButton.h"
#include "Core/AlloText.h"

// The kit's pill text button in four variants and two sizes. It is as wide
// as its label plus its side space (never truncating the label), or takes
// the width it is offered when it expands.
class TessikButton : public FilledPressButton {
  Q_OBJECT

public:
  enum class Variant { primary, secondary, ghost, destructive };
  enum class Size { md, sm };

  struct Colors {
    QColor label;
    QColor rest;
    QColor hover;
  };
  static Colors colors(Variant variant);
  static double heightFor(Size size);
  static double sidePaddingFor(Size size);

  TessikButton(const QString& label, Variant variant, Size size = Size::md, QWidget* parent = nullptr);

  Variant variant() const { return variant_; }
  Size buttonSize() const { return size_; }
  void setVariant(Variant variant);
  void setExpands(bool expands);
  bool expands() const { return expands_; }
  void setLabel(const QString& label);
  // Lets an owner hide the label while it draws something over it.
  void setLabelOpacity(double opacity);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
  void relayout();

  Variant variant_;
  Size size_;
  bool expands_ = false;
  double labelOpacity_ = 1;
  AlloText text_;
};
