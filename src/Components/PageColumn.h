#pragma once

#include <QMargins>

class QScrollArea;
class QWidget;

// A page's content column: the inner widget at most maxWidth wide, centred
// across the page, with the given margins around it. For a scroll area's widget.
QWidget* pageColumn(QWidget* inner, int maxWidth, QMargins margins);

// A page that scrolls vertically on the page colour, without a frame.
void setUpPageScroller(QScrollArea* area);
