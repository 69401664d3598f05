#pragma once

#include <QWidget>

class TextView;

// The 48 pt header row of a panel or list: title, a count capsule when the
// count is at least 1, then the caller's own controls at the trailing end.
class PanelHeader : public QWidget {
  Q_OBJECT

public:
  PanelHeader(const QString& title, int count, QWidget* trailing = nullptr, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setCount(int count);
  int count() const { return count_; }
  // The capsule's rectangle in the header, empty while it is hidden.
  QRect capsuleGeometry() const;

private:
  TextView* title_;
  QWidget* capsule_;
  int count_ = 0;
};
