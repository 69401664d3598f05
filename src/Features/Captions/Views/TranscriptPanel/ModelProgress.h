#pragma once

#include "Core/WhisperModel.h"
#include "Core/WhisperModels.h"

#include <QWidget>

#include <functional>
#include <optional>

class CoalescedRefresh;
class QHBoxLayout;

// One line with a speech model's download: a ring and "57.0 MB of 190 MB"
// with a cancel button, "Checking the download…", or the failure. Nothing
// while the model is missing or installed.
class ModelProgress : public QWidget {
  Q_OBJECT

public:
  ModelProgress(WhisperModel model, WhisperModels& models, std::function<void()> onCancel = {},
                QWidget* parent = nullptr);

  // "57.0 MB of 190 MB" at a fraction of the model's download.
  static QString amount(WhisperModel model, double fraction);

  void setModel(WhisperModel model);
  WhisperModel model() const { return model_; }

private:
  void refresh();

  WhisperModel model_;
  WhisperModels& models_;
  std::function<void()> onCancel_;
  QHBoxLayout* row_;
  std::optional<WhisperModels::State::Kind> shown_;
  CoalescedRefresh* refresh_;
};
