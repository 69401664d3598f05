#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QUuid>

class CueListView;

// The cue list to assistive technology: one group per row, labelled with its
// start time and text, holding a button for the time and one per word, with
// the row's actions "Edit line", "Delete line" and "Line actions".
class CueListAccessible : public QAccessibleWidget {
public:
  explicit CueListAccessible(QWidget* widget);
  ~CueListAccessible() override;

  // Installs the factory that gives every cue list this interface; once per process.
  static void install();

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  CueListView* list() const;
  // The interface of a row's time (word -1) or word, kept for the list's life.
  QAccessibleInterface* item(const QUuid& cue, int word) const;

private:
  mutable QHash<QPair<QUuid, int>, QAccessible::Id> items_;
};
