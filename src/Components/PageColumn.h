#pragma once

#include <QMargins>

class QWidget;

// A page's content column: the inner widget at most maxWidth wide, centred
// across the page, with the given margins around it. For a scroll area's widget.
QWidget* pageColumn(QWidget* inner, int maxWidth, QMargins margins);
