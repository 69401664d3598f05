#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QEvent;
class QKeyEvent;
class QWidget;

// The desktop's keyboard conventions for the kit's controls.
namespace KitKeys {

// Space, Return, Enter (keypad too) or Select, with no other modifier.
bool activates(const QKeyEvent* event);

// For a button's event(): claims the activating keys against window shortcuts
// and clicks on Return and Enter (Space is the button's own). Return and Enter
// only while the focus ring shows: focus that arrived by a click or from the
// program leaves them to the dialog's default. True when handled.
bool buttonEvent(QAbstractButton* button, QEvent* event);

// For a button drawn outside the kit: takes Tab focus, follows the focus
// ring (the button draws it with FocusRing::shown and draw) and the
// conventions of buttonEvent.
void adopt(QAbstractButton* button);

// Marks a dialog whose Return presses its default button: a check box, switch
// or segment inside it leaves Return to that button and toggles with Space.
void setHasDefaultAction(QWidget* dialog);
bool hasDefaultAction(const QWidget* widget);

// Whether the focus widget takes this key itself (it claims it against shortcuts).
bool focusTakes(QWidget* focus, const QKeyEvent* event);

// Gives focus as the keyboard does, so the focus ring shows.
void focusFromKeyboard(QWidget* widget);

}

// One Tab stop for a row or grid of controls: only the current control takes
// Tab; the arrow keys move between the controls, row by row, and can choose.
class RovingFocus : public QObject {
  Q_OBJECT

public:
  explicit RovingFocus(QObject* parent = nullptr) : QObject(parent) {}

  // The controls in reading order, laid out columns wide; with after, they
  // follow that widget in the Tab order (controls made later than their
  // neighbours would otherwise come last).
  void setControls(QList<QWidget*> controls, int columns, QWidget* after = nullptr);
  // The control that holds the Tab stop; -1 gives it to the first.
  void setCurrent(int index);
  int current() const { return current_; }
  QList<QWidget*> controls() const;

  // Where an arrow key leads from index in count controls, columns wide; -1 for none.
  static int step(int index, int count, int columns, int key);

signals:
  // The arrows reached a control (already focused).
  void moved(int index);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QList<QPointer<QWidget>> controls_;
  int columns_ = 1;
  int current_ = 0;
};
