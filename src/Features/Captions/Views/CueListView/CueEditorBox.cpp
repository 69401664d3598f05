/*
 * Sets up a frameless, transparent text edit inside a widget that paints the rounded box behind
 * it, so the fill and border come from paintEvent and the typed text from the child.
 */
#include "Features/Captions/Views/CueListView/CueEditorBox.h"

#include "Core/Theme.h"
#include "Features/Captions/Views/CueListView/CueStyle.h"

#include <QPainter>
#include <QTextDocument>

CueEditorBox::CueEditorBox(QWidget* parent) : QWidget(parent), text_(new QPlainTextEdit(this)) {
  text_->setFrameShape(QFrame::NoFrame);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setUndoRedoEnabled(true);
  text_->setFont(CueStyle::wordFont());
  // With no document margin, text wraps at the child's full width, the box less 12;
  // CueListView::measureEditor subtracts the same 12.
  text_->document()->setDocumentMargin(0);
  text_->setAccessibleName(QStringLiteral("Line"));
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Theme::ink);
  palette.setColor(QPalette::Highlight, QColor(Theme::brand.red(), Theme::brand.green(), Theme::brand.blue(), 110));
  palette.setColor(QPalette::HighlightedText, Theme::ink);
  text_->setPalette(palette);
  text_->viewport()->setAutoFillBackground(false);
  text_->setCursorWidth(2);
}

// The insets, 12 across and 6 down in total, must match the ones measureEditor allows for.
void CueEditorBox::resizeEvent(QResizeEvent*) { text_->setGeometry(rect().adjusted(6, 3, -6, -3)); }

void CueEditorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
  p.setBrush(Theme::control);
  // Half a pixel inwards, the 1-wide border falls on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
