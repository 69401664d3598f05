#pragma once

#include "Components/TessikSelect.h"
#include "Core/TranscriptionOptions.h"
#include "Core/WhisperModel.h"

#include <QWidget>

#include <functional>
#include <vector>

class CaptionStore;
class CoalescedRefresh;
class ModelProgress;
class StatusLine;
class TessikButton;
class TessikSwitch;
class TextView;
class WhisperModels;

// Spoken language, translation and speech model, with the button that starts
// a transcription with them. It keeps its own choices; the start action gets them.
class TranscribeOptionsForm : public QWidget {
  Q_OBJECT

public:
  using Start = std::function<void(const TranscriptionOptions&, WhisperModel)>;

  TranscribeOptionsForm(CaptionStore& store, const TranscriptionOptions& initial, const QString& action, Start start,
                        QWidget* parent = nullptr);

  // "Detect automatically", then every language by name.
  static const std::vector<SelectOption>& languages();
  static const std::vector<WhisperModel>& order();
  // The model a form opens with for these options.
  static WhisperModel initialModel(const WhisperModels& models, const TranscriptionOptions& initial);

  const TranscriptionOptions& options() const { return options_; }
  WhisperModel chosen() const { return chosen_; }
  void setLanguage(const QString& code);
  void setTranslate(bool on);
  void choose(WhisperModel model);

  TessikSelect* languageSelect() const { return language_; }
  TessikSelect* modelSelect() const { return model_; }
  TessikSwitch* translateSwitch() const { return translate_; }
  TessikButton* startButton() const { return button_; }
  bool showsEnglishNote() const;

private:
  void refresh();
  std::vector<SelectOption> modelOptions() const;

  CaptionStore& store_;
  QString action_;
  Start start_;
  TranscriptionOptions options_;
  WhisperModel chosen_;
  TessikSelect* language_;
  QWidget* translateRow_;
  TessikSwitch* translate_;
  TextView* translateText_;
  TessikSelect* model_;
  ModelProgress* progress_;
  StatusLine* note_;
  TessikButton* button_;
  CoalescedRefresh* refresh_;
};
