/*
 * Styles both scroll bars of an area with one style sheet, which is built on the first call and
 * shared by later ones.
 */
#include "Components/ScrollBars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace ScrollBars {

void apply(QAbstractScrollArea* area) {
  if (!area) return;
  // Set on the bars themselves, so nothing cascades into the area's content.
  static const QString sheet = QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
      "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
      "QScrollBar::handle { background: rgba(255, 255, 255, 40); border-radius: 3px; }"
      "QScrollBar::handle:vertical { min-height: 24px; }"
      "QScrollBar::handle:horizontal { min-width: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
  // Only the bars the area has now are styled; a bar installed afterwards with
  // setVerticalScrollBar or setHorizontalScrollBar needs another call.
  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) bar->setStyleSheet(sheet);
}

}
