#pragma once

#include "Features/Captions/Views/ModelViews/ModelRow.h"

#include <QPointer>
#include <QWidget>

#include <vector>

// The speech models as rows: fast, balanced and studio in the compact form;
// all four, divided by hairlines, in the settings form.
class ModelList : public QWidget {
  Q_OBJECT

public:
  ModelList(WhisperModels& models, ModelListLayout layout, QWidget* parent = nullptr);
  ~ModelList() override;

  static std::vector<WhisperModel> modelsFor(ModelListLayout layout);

  const std::vector<ModelRow*>& rows() const { return rows_; }
  ModelRow* row(WhisperModel model) const;

protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

private:
  void placeTopLine();

  std::vector<ModelRow*> rows_;
  ModelListLayout layout_;
  // The first row's hairline lies just above the list, over its neighbour.
  QPointer<QWidget> topLine_;
};
