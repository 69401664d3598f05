#include "Features/Captions/Views/ModelViews/ModelList.h"

#include <QVBoxLayout>

ModelList::ModelList(WhisperModels& models, ModelListLayout layout, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(layout == ModelListLayout::compact ? 2 : 0);
  for (WhisperModel model : modelsFor(layout)) {
    auto* row = new ModelRow(model, models, layout);
    rows_.push_back(row);
    column->addWidget(row);
  }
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
