/*
 * Presents the cue list to assistive technology as a tree of rows, each holding a time button and
 * word buttons. The list's interface makes items on demand, registers them with Qt and keeps their
 * ids, so the same cue and word give the same interface again. An item stores no row index: it
 * looks its cue up in the view on each call and takes text, geometry and state from there. Actions
 * go the other way, through CueListView::perform.
 */
#include "Features/Captions/Views/CueListView/CueListAccessible.h"

#include "Core/DisplayFormat.h"
#include "Features/Captions/Views/CueListView/CueEditorBox.h"
#include "Features/Captions/Views/CueListView/CueListView.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace {

// Both are negative so that they share one int with word indices, which start at 0.
const int rowItem = -2;
const int timeItem = -1;

// A row (word rowItem), its time (timeItem) or one of its words, found again by
// cue id on every call so that it follows the row through list updates.
class CueItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  CueItemAccessible(CueListView* list, QUuid cue, int word) : list_(list), cue_(cue), word_(word) {}

  // An item outlives its row: once the cue has left the list, row() is empty and the item reports
  // itself invalid.
  bool isValid() const override { return list_ && row(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  // A row's parent is the list; a time or word has the row item of the same cue as its parent.
  QAccessibleInterface* parent() const override {
    if (!list_) return nullptr;
    QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(list_);
    return word_ == rowItem ? owner : static_cast<CueListAccessible*>(owner)->item(cue_, rowItem);
  }
  // Only rows have children: the text edit alone while the line is being edited, else the time and
  // one per chip. A line of 4 words has 5.
  int childCount() const override {
    if (word_ != rowItem || !isValid()) return 0;
    if (editing()) return 1;
    return 1 + int(list_->layout(*row()).chips.size());
  }
  QAccessibleInterface* child(int index) const override {
    if (word_ != rowItem || index < 0 || index >= childCount()) return nullptr;
    if (editing()) return QAccessible::queryAccessibleInterface(list_->editorText());
    // Shifts by one so that index 0 gives the time (-1) and index 3 gives word 2.
    return owner()->item(cue_, index - 1);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Comparing pointers works because item() hands back the interface it made before for the same
    // key.
    for (int i = 0; i < childCount(); ++i)
      if (this->child(i) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QAccessible::Role role() const override { return word_ == rowItem ? QAccessible::Grouping : QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) s.invalid = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    const auto r = row();
    if (!list_ || !r) return {};
    const CueRow& cue = list_->rows()[*r];
    if (t == QAccessible::Name) {
      if (word_ == rowItem) return Format::cueTime(cue.start) + QStringLiteral(", ") + cue.cue.text();
      if (word_ == timeItem) return Format::cueTime(cue.start);
      // value() gives a default word when the index is past the end, as it can be after the line
      // has become shorter.
      return cue.cue.words.value(word_).text;
    }
    if (t == QAccessible::Help || t == QAccessible::Description) {
      if (word_ == timeItem) return QStringLiteral("Change timing");
      if (word_ >= 0) return QStringLiteral("Plays from this word");
    }
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto r = row();
    if (!list_ || !r) return {};
    const QRect rowRect = list_->rowRect(*r);
    // Starts from the row's rectangle in viewport coordinates. The time slot is relative to the
    // row, so it moves down by the row's top; chips are relative to the text area, so they also
    // move by textX and top.
    QRectF local = rowRect;
    if (word_ == timeItem) local = CueCellView::timeSlot().translated(0, rowRect.top());
    else if (word_ >= 0)
      local = list_->layout(*r).chips.value(word_).translated(CueCellView::textX, CueCellView::top + rowRect.top());
    return QRect(list_->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (word_ == rowItem) return {QStringLiteral("Edit line"), QStringLiteral("Delete line"), QStringLiteral("Line actions")};
    return {pressAction()};
  }
  // The names must match those from actionNames exactly; other names do nothing. The row is looked
  // up afresh, so the action reaches the cue wherever it now stands.
  void doAction(const QString& name) override {
    const auto r = row();
    if (!list_ || !r) return;
    using Action = CueListView::Action;
    if (word_ == rowItem) {
      if (name == QLatin1String("Edit line")) list_->perform(Action::edit(), *r);
      else if (name == QLatin1String("Delete line")) list_->perform(Action::remove(), *r);
      else if (name == QLatin1String("Line actions")) list_->perform(Action::menu(), *r);
    } else if (name == pressAction()) {
      list_->perform(word_ == timeItem ? Action::timing() : Action::seek(word_), *r);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  std::optional<int> row() const { return list_ ? list_->rowOf(cue_) : std::nullopt; }
  bool editing() const { return list_ && list_->editingID() == cue_; }
  CueListAccessible* owner() const {
    return static_cast<CueListAccessible*>(QAccessible::queryAccessibleInterface(list_));
  }

  QPointer<CueListView> list_;
  QUuid cue_;
  int word_;
};

// Returns null for objects of other classes, which leaves them to Qt's other factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<CueListView*>(object)) return new CueListAccessible(list);
  return nullptr;
}

}

CueListAccessible::CueListAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::List, QStringLiteral("Transcript")) {}

// The registered items belong to this cache, so they are removed from Qt's registry together with
// the list's interface.
CueListAccessible::~CueListAccessible() {
  for (QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
}

void CueListAccessible::install() {
  // The static's initialiser runs once, so later lists do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  Q_UNUSED(installed);
}

CueListView* CueListAccessible::list() const { return static_cast<CueListView*>(widget()); }

// Finds or makes the interface for a cue and word. The cache holds Qt's ids rather than pointers,
// and entries stay until the destructor, even for cues that have gone.
QAccessibleInterface* CueListAccessible::item(const QUuid& cue, int word) const {
  const auto key = qMakePair(cue, word);
  if (const auto found = items_.constFind(key); found != items_.constEnd())
    return QAccessible::accessibleInterface(*found);
  auto* made = new CueItemAccessible(list(), cue, word);
  items_.insert(key, QAccessible::registerAccessibleInterface(made));
  return made;
}

int CueListAccessible::childCount() const { return int(list()->rows().size()); }

QAccessibleInterface* CueListAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return item(list()->rows()[index].cue.id(), rowItem);
}

int CueListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (int i = 0; i < childCount(); ++i)
    if (this->child(i) == child) return i;
  return -1;
}

// Only the height decides: the screen point is mapped into the viewport and the row at that y is
// returned, or null below the last row.
QAccessibleInterface* CueListAccessible::childAt(int x, int y) const {
  const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
  const auto r = list()->rowAt(local.y());
  return r ? child(*r) : nullptr;
}
