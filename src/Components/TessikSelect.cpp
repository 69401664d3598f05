/*
 * Shows the current option in a pill and offers all of them in a popup menu. The owner holds the
 * decision: a pick only calls onChange_, and the pill changes when setValue is called. Changes of
 * value or options go through relayout, which rebuilds the texts that both sizeHint and paintLabel
 * use. menu_ points to the open menu and is cleared when that menu is destroyed.
 */
#include "Components/TessikSelect.h"

#include "Components/Icon.h"
#include "Components/KitPalette.h"
#include "Core/Allo.h"
#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>

namespace {

constexpr double leading = 12;
constexpr double trailing = 10;
constexpr double spacing = 6;
constexpr double caret = 11;

// Assistive technologies read the select's name and its current option.
class SelectAccessible : public QAccessibleWidget {
public:
  explicit SelectAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) { addControllingSignal("clicked()"); }

  QString text(QAccessible::Text t) const override {
    // The cast relies on selectFactory, which makes this interface only for the class name
    // TessikSelect.
    const auto* select = static_cast<const TessikSelect*>(widget());
    if (t == QAccessible::Name) return select->label();
    if (t == QAccessible::Value) return select->currentLabel();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* selectFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TessikSelect") && object && object->isWidgetType())
    return new SelectAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

TessikSelect::TessikSelect(const QString& label, QVariant value, std::vector<SelectOption> options, bool showsLabel,
                           OnChange onChange, QWidget* parent)
    : FilledPressButton(pill(), Theme::fill, Theme::fillHover, parent),
      label_(label),
      value_(std::move(value)),
      options_(std::move(options)),
      showsLabel_(showsLabel),
      onChange_(std::move(onChange)) {
  static const bool installed = [] {
    QAccessible::installFactory(selectFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(label_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &TessikSelect::openMenu);
  relayout();
}

TessikSelect::~TessikSelect() {
  if (menu_) {
    // The connection is cut first so that deleting the menu does not call back into a select that
    // is being destroyed.
    disconnect(menu_, nullptr, this, nullptr);
    delete menu_;
  }
}

// An equal value returns early without a new layout. onChange_ is not called from here, so an
// owner can set the value from within its callback without a loop.
void TessikSelect::setValue(const QVariant& value) {
  if (value_ == value) return;
  value_ = value;
  relayout();
}

void TessikSelect::setOptions(std::vector<SelectOption> options) {
  options_ = std::move(options);
  relayout();
}

QString TessikSelect::currentLabel() const {
  for (const SelectOption& option : options_)
    if (option.value == value_) return option.label;
  return {};
}

void TessikSelect::relayout() {
  labelText_ = AlloText(label_, TypeStyle::callout, {});
  currentText_ = AlloText(currentLabel(), TypeStyle::calloutMedium, {});
  updateGeometry();
  update();
}

// This must add up the same parts as paintLabel. With a label 40.2 wide and an option 60 wide: 12
// + 10 + 11, plus 41 + 6, plus 60 + 6, makes 146. An empty option text takes no space or gap.
QSize TessikSelect::sizeHint() const {
  double width = leading + trailing + caret;
  if (showsLabel_) width += std::ceil(labelText_.size().width()) + spacing;
  if (!currentText_.text().isEmpty()) width += std::ceil(currentText_.size().width()) + spacing;
  return {static_cast<int>(std::ceil(width)), 30};
}

// x moves past each text drawn, so the caret follows the last one; in a pill of the hinted width
// it ends `trailing` short of the right edge.
void TessikSelect::paintLabel(QPainter& painter, const QRectF& rect) {
  double x = rect.left() + leading;
  const auto drawText = [&](const AlloText& text, const QColor& color) {
    if (text.text().isEmpty()) return;
    text.draw(painter, QPointF(x, rect.center().y() - text.size().height() / 2), color);
    x += std::ceil(text.size().width()) + spacing;
  };
  if (showsLabel_) drawText(labelText_, Theme::textSecondary);
  drawText(currentText_, Theme::ink);
  Icon::draw(painter, QRectF(x, rect.center().y() - caret / 2, caret, caret), IconName::caretUpDown, caret,
             Theme::iconMuted);
}

// These keys open the menu directly; the others keep the base button's behaviour.
void TessikSelect::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      openMenu();
      return;
    default:
      FilledPressButton::keyPressEvent(event);
  }
}

void TessikSelect::openMenu() {
  if (menu_) menu_->close();
  menu_ = new QMenu(this);
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  KitPalette::applyToMenu(*menu_);
  auto* group = new QActionGroup(menu_);
  group->setExclusive(true);
  bool marked = false;
  QAction* current = nullptr;
  for (const SelectOption& option : options_) {
    QAction* action = menu_->addAction(option.label);
    action->setCheckable(true);
    group->addAction(action);
    // Only the first option equal to the value is checked, in line with currentLabel, even if the
    // list holds duplicates.
    if (!marked && option.value == value_) {
      action->setChecked(true);
      current = action;
      marked = true;
    }
    // The value is copied because setOptions may replace options_ while the menu is open.
    const QVariant picked = option.value;
    connect(action, &QAction::triggered, this, [this, picked] {
      if (onChange_) onChange_(picked);
    });
  }
  // A closed menu is deleted later, by which time menu_ may already point to its successor. The
  // comparison keeps the old menu's end from clearing the new pointer.
  connect(menu_, &QObject::destroyed, this, [this, menu = menu_] {
    if (menu_ == menu) menu_ = nullptr;
  });
  if (current) menu_->setActiveAction(current);
  // The menu opens 4 below the pill's lower edge, at its left side.
  menu_->popup(mapToGlobal(QPoint(0, height() + 4)));
}
