#pragma once

// What a user reads in a widget tree, for presence tables. UI tests only.

#include "Components/StatusLine.h"
#include "Components/TessikBadge.h"
#include "Components/TessikSelect.h"
#include "Components/TextView.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

// Texts of the shown widgets in creation order: plain texts as they are,
// text buttons as "[label]", icon buttons as "(help)", selects as "<choice>".
inline QStringList visibleTexts(const QWidget* root) {
  QStringList texts;
  for (const QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    if (const auto* text = qobject_cast<const TextView*>(w)) {
      if (!text->text().isEmpty()) texts << text->text();
    } else if (const auto* badge = qobject_cast<const TessikBadge*>(w)) {
      texts << badge->text();
    } else if (const auto* select = qobject_cast<const TessikSelect*>(w)) {
      texts << "<" + select->currentLabel() + ">";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      if (!button->text().isEmpty()) texts << "[" + button->text() + "]";
      else if (!button->toolTip().isEmpty()) texts << "(" + button->toolTip() + ")";
    }
  }
  return texts;
}

// The shown button with this label or help text, or null.
template <class W = QAbstractButton>
W* shownButton(const QWidget* root, const QString& name) {
  for (W* b : root->findChildren<W*>())
    if (b->isVisibleTo(root) && (b->text() == name || b->toolTip() == name)) return b;
  return nullptr;
}

}
