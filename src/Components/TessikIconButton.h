#pragma once

#include "Components/FilledPressButton.h"
#include "Components/IconName.h"

// A round button around content of the caller's; its hover fill is always
// Theme::fillHover, a disc as wide as the button.
class TessikIconButtonShell : public FilledPressButton {
  Q_OBJECT

public:
  TessikIconButtonShell(double frame, QColor rest, const QString& help, Painter content, QWidget* parent = nullptr);

  double frame() const { return frame_; }
  QSize sizeHint() const override;

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
  double frame_;
  Painter content_;
};

// The icon-only button of headers, rows and toolbars: the help text is its
// tooltip and accessible name.
class TessikIconButton : public TessikIconButtonShell {
  Q_OBJECT

public:
  TessikIconButton(IconName icon, double size, double frame, const QString& help, QWidget* parent = nullptr);

  IconName icon() const { return icon_; }
  void setIcon(IconName icon);

private:
  IconName icon_;
};
