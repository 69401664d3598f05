#pragma once

#include "Features/Captions/Views/ModelViews/ModelRow.h"

#include <QWidget>

#include <vector>

// The speech models as rows: fast, balanced and studio in the compact form;
// all four, divided by hairlines, in the settings form.
class ModelList : public QWidget {
  Q_OBJECT

public:
  ModelList(WhisperModels& models, ModelListLayout layout, QWidget* parent = nullptr);

  static std::vector<WhisperModel> modelsFor(ModelListLayout layout);

  const std::vector<ModelRow*>& rows() const { return rows_; }
  ModelRow* row(WhisperModel model) const;

private:
  std::vector<ModelRow*> rows_;
};
