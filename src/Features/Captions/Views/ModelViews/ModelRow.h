#pragma once

#include "Core/WhisperModel.h"
#include "Core/WhisperModels.h"

#include <QWidget>

class AnimatedValue;
class CoalescedRefresh;
class QHBoxLayout;
class TessikBadge;
class TextView;

// The two forms of the speech-model list: compact on the start screen and in
// the transcription card, full on the settings page.
enum class ModelListLayout { compact, settings };

// One speech model: its title, a "Default" badge, its size or progress, and
// the actions its install state allows. Every action goes to the store.
class ModelRow : public QWidget {
  Q_OBJECT

public:
  ModelRow(WhisperModel model, WhisperModels& models, ModelListLayout layout, QWidget* parent = nullptr);

  // The second line for a state: "190 MB, 99 languages", "95.0 MB of 190 MB".
  static QString detail(WhisperModel model, const WhisperModels::State& state);

  WhisperModel model() const { return model_; }
  QString detailText() const;
  bool showsDefaultBadge() const;
  bool hovering() const { return hovering_; }
  // The trailing controls of the current state.
  QWidget* trailing() const { return trailing_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  void refresh();
  QWidget* makeTrailing(const WhisperModels::State& state);

  WhisperModel model_;
  WhisperModels& models_;
  ModelListLayout layout_;
  TextView* title_;
  TessikBadge* badge_;
  TextView* detail_;
  QHBoxLayout* row_;
  QWidget* trailing_ = nullptr;
  // What the trailing controls were made for; rebuilt only when it changes.
  std::optional<std::pair<WhisperModels::State::Kind, bool>> trailingFor_;
  bool hovering_ = false;
  AnimatedValue* hoverFill_;
  CoalescedRefresh* refresh_;
};
