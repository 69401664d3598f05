/*
 * Turns key events into button clicks and focus moves. A button's events reach buttonEvent
 * directly or through an Adopted filter: the ShortcutOverride stage claims a key so that it comes
 * back as a KeyPress, and the KeyPress stage clicks. Whether Return counts depends on the focus
 * ring and on a dialog flag kept as a dynamic property and looked up through the parents.
 * RovingFocus filters its controls' keys in the same two stages and asks step for the target
 * index.
 */
#include "Components/KitKeys.h"

#include "Components/FocusRing.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollArea>

namespace {

class Adopted : public QObject {
public:
  // The button is the parent, so the filter is deleted with it and button_ needs no guard.
  explicit Adopted(QAbstractButton* button) : QObject(button), button_(button) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      FocusRing::follow(button_, static_cast<QFocusEvent*>(event));
    // Focus events fall through here too; buttonEvent returns false for them, so the button still
    // handles its own focus change.
    return KitKeys::buttonEvent(button_, event);
  }

private:
  QAbstractButton* button_;
};

}

namespace KitKeys {

void adopt(QAbstractButton* button) {
  button->setFocusPolicy(Qt::TabFocus);
  button->installEventFilter(new Adopted(button));
}

bool activates(const QKeyEvent* event) {
  // Keypad Enter arrives with the keypad modifier set, so that one is masked out before the test.
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const int key = event->key();
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

namespace {

constexpr const char* defaultActionProperty = "tessikHasDefaultAction";

bool isReturn(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Return belongs to the focused button only where the user moved the focus
// there with the keyboard, and never to a check box, switch or segment of a
// dialog with a default button; otherwise it stays the dialog's default key.
bool takesReturn(const QAbstractButton* button, const QKeyEvent* key) {
  if (!isReturn(key)) return true;
  return FocusRing::shown(button) && !(button->isCheckable() && hasDefaultAction(button));
}

}

void setHasDefaultAction(QWidget* dialog) {
  dialog->setProperty(defaultActionProperty, true);
}

bool hasDefaultAction(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property(defaultActionProperty).toBool()) return true;
  return false;
}

bool buttonEvent(QAbstractButton* button, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!activates(key) || !button->isEnabled() || !takesReturn(button, key)) return false;
    key->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Space and Select stop here unhandled, although the override stage claimed them: the button's
    // own press and release handling deals with them.
    if (!isReturn(key) || !activates(key) || !takesReturn(button, key)) return false;
    key->accept();
    // Auto-repeat is swallowed without a click, so holding Return down clicks once.
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    return true;
  }
  return false;
}

bool focusTakes(QWidget* focus, const QKeyEvent* event) {
  if (!focus) return false;
  // A copy is sent, so the real event's accepted state stays as it was.
  QKeyEvent probe(QEvent::ShortcutOverride, event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                  static_cast<ushort>(event->count()));
  // Key events start out accepted; without this, a widget that doesn't react at all would seem to
  // take the key.
  probe.ignore();
  QCoreApplication::sendEvent(focus, &probe);
  return probe.isAccepted();
}

void focusFromKeyboard(QWidget* widget) {
  if (widget) widget->setFocus(Qt::ShortcutFocusReason);
}

}

// Works on indices alone and doesn't wrap round the ends. With 7 controls in 3 columns, Down from
// 3 gives 6, Down from 5 gives 8, which is out of range and becomes -1, and Left from 3 gives 2,
// the end of the row above.
int RovingFocus::step(int index, int count, int columns, int key) {
  if (index < 0 || index >= count || columns < 1) return -1;
  int to = -1;
  switch (key) {
    case Qt::Key_Left: to = index - 1; break;
    case Qt::Key_Right: to = index + 1; break;
    // In a single row, columns equals count and a whole row's step would always leave the range,
    // so Up and Down act as Left and Right.
    case Qt::Key_Up: to = columns == count ? index - 1 : index - columns; break;
    case Qt::Key_Down: to = columns == count ? index + 1 : index + columns; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = count - 1; break;
    default: return -1;
  }
  return to >= 0 && to < count ? to : -1;
}

void RovingFocus::setControls(QList<QWidget*> controls, int columns, QWidget* after) {
  for (QWidget* w : controls_)
    if (w) w->removeEventFilter(this);
  controls_.clear();
  for (QWidget* w : controls) {
    controls_.append(w);
    w->installEventFilter(this);
  }
  columns_ = std::max(1, columns);
  for (QWidget* w : controls) {
    // Chains each control behind the previous one; without a starting widget the first control
    // keeps its place and the others follow it.
    if (after) QWidget::setTabOrder(after, w);
    after = w;
  }
  // Keeps the Tab stop's index where it can: from 4 it drops to 2 when only 3 controls remain. An
  // empty list gives -1, which setCurrent turns into 0.
  setCurrent(std::min(current_, static_cast<int>(controls_.size()) - 1));
}

QList<QWidget*> RovingFocus::controls() const {
  QList<QWidget*> all;
  for (const QPointer<QWidget>& w : controls_) all.append(w.data());
  return all;
}

void RovingFocus::setCurrent(int index) {
  current_ = index >= 0 && index < controls_.size() ? index : 0;
  for (qsizetype i = 0; i < controls_.size(); ++i)
    if (controls_[i]) controls_[i]->setFocusPolicy(i == current_ ? Qt::TabFocus : Qt::NoFocus);
}

bool RovingFocus::eventFilter(QObject* watched, QEvent* event) {
  int at = -1;
  for (qsizetype i = 0; i < controls_.size(); ++i)
    if (controls_[i] == watched) at = static_cast<int>(i);
  if (at < 0 || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const int code = key->key();
  const bool navigates = code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Up ||
                         code == Qt::Key_Down || code == Qt::Key_Home || code == Qt::Key_End;
  if (!navigates || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  // Claimed even at an edge, so the arrows never reach the page's own keys.
  key->accept();
  // Claiming the override is enough at this stage; the move happens when the key returns as a
  // KeyPress.
  if (event->type() == QEvent::ShortcutOverride) return true;
  const int count = static_cast<int>(controls_.size());
  const auto usable = [&](int i) { return controls_[i] && controls_[i]->isEnabled() && controls_[i]->isVisibleTo(controls_[i]->window()); };
  // If Home gives 0 and that control is disabled, the loop goes on with Right to 1, 2 and so on.
  // It ends at a usable control, possibly the one already focused, or at -1.
  int to = step(at, count, columns_, code);
  // Home and End look inwards for a usable control; the arrows go on in their direction.
  const int onward = code == Qt::Key_Home ? Qt::Key_Right : code == Qt::Key_End ? Qt::Key_Left : code;
  while (to >= 0 && !usable(to)) to = step(to, count, columns_, onward);
  if (to < 0 || to == at) return true;
  // Moves the Tab stop along with the focus, so Tab leaves the group from the new control and
  // later comes back to it.
  setCurrent(to);
  KitKeys::focusFromKeyboard(controls_[to]);
  // Brought into view as Tab would bring it.
  for (QWidget* w = controls_[to]->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(controls_[to], 8, 8);
  emit moved(to);
  return true;
}
