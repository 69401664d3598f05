#pragma once

#include "Support/Wait.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>

namespace TestSupport {

// The ways a user moves keyboard focus out of a field, each with the reason
// Qt gives it: Tab, a click on another control, the field's own context menu
// (a popup) and a switch to another window.
enum class FocusMove { tab, click, contextMenu, windowSwitch };

inline const char* name(FocusMove move) {
  switch (move) {
    case FocusMove::tab: return "tab";
    case FocusMove::click: return "click elsewhere";
    case FocusMove::contextMenu: return "context menu";
    case FocusMove::windowSwitch: return "window switch";
  }
  return "";
}

inline const FocusMove allFocusMoves[] = {FocusMove::tab, FocusMove::click, FocusMove::contextMenu,
                                          FocusMove::windowSwitch};

// Moves focus out of `field` (which has it) as the user would; `other` is a
// control of the same window that takes click focus (Tab goes wherever the
// tab chain leads). Returns once the focus has left the field; after a context menu or a
// window switch the menu is closed or the window switched back again, as a
// user does to carry on typing, and the field has focus once more.
inline bool moveFocus(FocusMove move, QWidget* field, QWidget* other) {
  switch (move) {
    case FocusMove::tab:
      QTest::keyClick(field, Qt::Key_Tab);
      return waitUntil([&] { return !field->hasFocus() && QApplication::focusWidget(); }, 2000);
    case FocusMove::click:
      QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
      return waitUntil([&] { return other->hasFocus(); }, 2000);
    case FocusMove::contextMenu: {
      QTest::mouseClick(field, Qt::RightButton, {}, field->rect().center());
      if (!waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) {
        // Some platforms open the menu on the press only when asked by an event.
        QContextMenuEvent event(QContextMenuEvent::Mouse, field->rect().center(),
                                field->mapToGlobal(field->rect().center()));
        QCoreApplication::sendEvent(field, &event);
        if (!waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) return false;
      }
      // The field stays Qt's focus widget under a popup; it is told FocusOut
      // with Qt::PopupFocusReason.
      QWidget* menu = QApplication::activePopupWidget();
      QTest::keyClick(menu, Qt::Key_Escape);
      if (!waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 2000)) return false;
      // A window manager gives the activation back once the menu is gone.
      field->window()->activateWindow();
      return QTest::qWaitForWindowActive(field->window()) && waitUntil([&] { return field->hasFocus(); }, 2000);
    }
    case FocusMove::windowSwitch: {
      auto elsewhere = std::make_unique<QWidget>();
      elsewhere->setWindowTitle(QStringLiteral("Elsewhere"));
      elsewhere->resize(200, 100);
      elsewhere->show();
      elsewhere->activateWindow();
      if (!QTest::qWaitForWindowActive(elsewhere.get())) return false;
      if (field->hasFocus()) return false;
      field->window()->activateWindow();
      elsewhere.reset();
      return QTest::qWaitForWindowActive(field->window()) && waitUntil([&] { return field->hasFocus(); }, 2000);
    }
  }
  return false;
}

}
