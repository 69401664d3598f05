#pragma once

#include <QWidget>

// A one-pixel horizontal line in the theme's hairline colour, between parts of
// a screen or over an edge. It takes no clicks: what is under it gets them.
class Hairline : public QWidget {
  Q_OBJECT

public:
  explicit Hairline(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent*) override;
};
