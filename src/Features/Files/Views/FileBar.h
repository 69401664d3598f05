#pragma once

#include <QWidget>

#include <functional>

class TessikButton;
class TextView;

// The capsule bar of a start screen: a files icon, a one-line prompt and a
// button that opens the file panel. Exactly 52 high; takes the width it gets.
class FileBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 52;

  FileBar(bool prominent, const QString& prompt, const QString& choose, std::function<void()> onChoose,
          QWidget* parent = nullptr);

  TessikButton* button() const { return button_; }
  TextView* promptView() const { return prompt_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  TextView* prompt_;
  TessikButton* button_;
};
