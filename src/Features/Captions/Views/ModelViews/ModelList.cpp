/*
 * Stacks one ModelRow per model of the chosen layout and, in the settings layout, supplies the
 * hairlines above the rows. The list paints the inner lines itself, but the line above the first
 * row falls outside its rectangle, so that one is a separate widget owned by the list's parent.
 * event() realigns it when the list moves, resizes, changes parent, or is shown or hidden.
 */
#include "Features/Captions/Views/ModelViews/ModelList.h"

#include "Components/Hairline.h"
#include "Core/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

ModelList::ModelList(WhisperModels& models, ModelListLayout layout, QWidget* parent)
    : QWidget(parent), layout_(layout) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(layout == ModelListLayout::compact ? 2 : 0);
  for (WhisperModel model : modelsFor(layout)) {
    auto* row = new ModelRow(model, models, layout);
    rows_.push_back(row);
    column->addWidget(row);
  }
  placeTopLine();
}

// The line is a child of the host, not of the list, so it must be deleted here. The QPointer is
// null if the host deleted it first.
ModelList::~ModelList() { delete topLine_; }

void ModelList::paintEvent(QPaintEvent*) {
  if (layout_ != ModelListLayout::settings) return;
  // Each row's hairline lies 1 pt above its top edge, over the row before it.
  QPainter painter(this);
  // A row at y 0 is skipped, as its line would fall outside the list.
  for (const ModelRow* row : rows_)
    if (row->isVisible() && row->y() >= 1) painter.fillRect(QRect(row->x(), row->y() - 1, row->width(), 1), Theme::hairline);
}

bool ModelList::event(QEvent* event) {
  const bool done = QWidget::event(event);
  switch (event->type()) {
  case QEvent::ParentChange:
  case QEvent::Move:
  case QEvent::Resize:
  case QEvent::Show:
  case QEvent::Hide: placeTopLine(); break;
  default: break;
  }
  return done;
}

void ModelList::placeTopLine() {
  if (layout_ != ModelListLayout::settings) return;
  QWidget* host = parentWidget();
  if (!host) return;
  // After a change of parent the line is rebuilt under the new host.
  if (!topLine_ || topLine_->parentWidget() != host) {
    delete topLine_;
    topLine_ = new Hairline(host);
  }
  topLine_->setGeometry(x(), y() - 1, width(), 1);
  // isHidden() reads the list's own flag, so a hidden ancestor doesn't mark the line itself as
  // hidden.
  topLine_->setVisible(!isHidden());
  topLine_->raise();
}

std::vector<WhisperModel> ModelList::modelsFor(ModelListLayout layout) {
  if (layout == ModelListLayout::compact) return {WhisperModel::fast, WhisperModel::balanced, WhisperModel::studio};
  return {allWhisperModels.begin(), allWhisperModels.end()};
}

ModelRow* ModelList::row(WhisperModel model) const {
  for (ModelRow* r : rows_)
    if (r->model() == model) return r;
  return nullptr;
}
