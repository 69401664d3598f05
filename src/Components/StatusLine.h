#pragma once

#include "Components/IconName.h"

#include <QWidget>

#include <optional>

class TextView;

// A short report of an outcome: a tone icon on the first line, then the text
// wrapping over at most three lines.
class StatusLine : public QWidget {
  Q_OBJECT

public:
  enum class Tone { plain, success, failure, note };

  struct Marks {
    std::optional<IconName> icon;
    QColor iconColor;
    QColor textColor;
  };
  static Marks marks(Tone tone);

  StatusLine(const QString& text, Tone tone, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setTone(Tone tone);
  Tone tone() const { return tone_; }
  // Where the text starts: after the icon and its 5 pt gap, or at 0 for plain.
  double textLeft() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  Tone tone_;
  TextView* text_;
};
