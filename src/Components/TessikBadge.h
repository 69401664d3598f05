/*
 * Stores only the string; size and painting are derived from it, so setText refreshes both the
 * layout and the picture.
 */
#pragma once

#include <QWidget>

// A small capsule tag beside a title.
class TessikBadge : public QWidget {
  Q_OBJECT

public:
  explicit TessikBadge(const QString& text, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QString text_;
};
