#pragma once

#include <QWidget>

class TextView;

// A labelled row of the side panel: the label in a 92 pt column, then the
// content over the remaining width.
class ControlRow : public QWidget {
  Q_OBJECT

public:
  ControlRow(const QString& label, QWidget* content, QWidget* parent = nullptr);

  QString label() const;
  QWidget* content() const { return content_; }

private:
  TextView* label_;
  QWidget* content_;
};
