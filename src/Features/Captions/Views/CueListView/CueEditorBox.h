#pragma once

#include <QPlainTextEdit>
#include <QWidget>

// The in-place line editor: a plain text box over a row's chips, with its
// own undo history, on the control colour with a faint border.
class CueEditorBox : public QWidget {
  Q_OBJECT

public:
  explicit CueEditorBox(QWidget* parent = nullptr);

  QPlainTextEdit* text() const { return text_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QPlainTextEdit* text_;
};
