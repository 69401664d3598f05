#pragma once

#include <QWidget>

#include <initializer_list>

// What takes a row's spare width: a stretch after the children, the last child, or nothing.
enum class RowStretch { trailing, last, none };

// The children side by side in a holder without margins, each centred vertically.
QWidget* rowStack(int spacing, std::initializer_list<QWidget*> children, RowStretch stretch = RowStretch::trailing,
                  QWidget* parent = nullptr);
