#pragma once

#include <QMargins>
#include <QWidget>

// The content in a holder with space around it, placed by the alignment
// (none: it takes the holder's width).
QWidget* withPadding(QWidget* content, QMargins margins, Qt::Alignment alignment = {});
