#pragma once

#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionStyle.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptionProject;
class CaptionStore;
class ControlSection;
class InlineField;
class PresetTile;
class QGridLayout;
class RovingFocus;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class TessikButton;
class TextView;

// The side panel in which the captions of one document are styled: the preset
// grid with its naming row, the Text, Layout, Colors, Effects and Animation
// sections and, with several files open, Batch. It keeps no style of its own:
// every control change is one named edit of the document (set), and the panel
// redraws from the document once per event-loop pass after it changes.
class StylePanel : public QWidget {
  Q_OBJECT

public:
  using ProjectPtr = std::shared_ptr<CaptionProject>;
  using StyleChange = std::function<void(CaptionStyle&)>;

  StylePanel(CaptionStore& store, ProjectPtr project, QWidget* parent = nullptr);
  ~StylePanel() override;

  CaptionStore& store() const { return store_; }
  const ProjectPtr& project() const { return project_; }
  const CaptionStyle& style() const;

  // The one-field style edit: one document edit under the name and key.
  void set(const QString& name, const std::optional<QString>& key, const StyleChange& change);
  static QString percent(double value);

  // Redraws from the document now instead of on the next pass.
  void refreshNow();

  // The presets block.
  QList<PresetTile*> presetTiles() const { return tiles_; }
  std::optional<QString> basePreset() const;
  TessikButton* saveAsPresetButton() const { return saveAsPreset_; }
  InlineField* nameField() const { return nameField_; }
  TessikButton* nameCommitButton() const { return nameCommit_; }
  TessikButton* nameCancelButton() const { return nameCancel_; }
  bool naming() const { return naming_.has_value(); }
  bool renaming() const { return renaming_.has_value(); }
  // The context menu of a user preset's tile, opened (not run) at once.
  QMenu* openPresetMenu(PresetTile* tile);
  QMenu* presetMenu() const { return menu_; }
  void startRename(const CaptionPreset& preset);

  // The sections, in order: Text, Layout, Colors, Effects, Animation, Batch.
  ControlSection* section(const QString& title) const;
  TessikButton* batchButton() const { return batchButton_; }
  TextView* placedText() const { return placedText_; }
  QWidget* placedRow() const { return placedRow_; }
  // The line that reports a presets file that could not be written.
  QWidget* presetsError() const { return presetsError_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Refresh {
    std::function<void(const CaptionStyle&)> apply;
  };

  void scheduleRefresh();
  void refresh();
  void rebuildGrid();
  void refreshPresets();

  QWidget* buildPresets();
  ControlSection* buildText();
  ControlSection* buildLayout();
  ControlSection* buildColors();
  ControlSection* buildEffects();
  ControlSection* buildAnimation();
  ControlSection* buildBatch();

  // Builders that wire a control to a style field and register its refresh.
  QWidget* slider(const QString& label, double lower, double upper, double step, std::function<QString(double)> format,
                  std::function<double(const CaptionStyle&)> read, const QString& name, const QString& key,
                  std::function<void(CaptionStyle&, double)> write);
  QWidget* colorWell(const QString& label, std::function<RGBA(const CaptionStyle&)> read, const QString& name,
                     const QString& key, std::function<void(CaptionStyle&, const RGBA&)> write);
  void onRefresh(std::function<void(const CaptionStyle&)> apply) { refreshers_.push_back({std::move(apply)}); }
  void commitName();
  void cancelName();

  CaptionStore& store_;
  ProjectPtr project_;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::vector<Refresh> refreshers_;
  bool dirty_ = false;

  // Presets.
  std::optional<QString> naming_;
  std::optional<CaptionPreset> renaming_;
  QString name_;
  QGridLayout* grid_ = nullptr;
  QList<PresetTile*> tiles_;
  RovingFocus* presetKeys_ = nullptr;
  RovingFocus* animationKeys_ = nullptr;
  QList<CaptionPreset> shown_;
  TessikButton* saveAsPreset_ = nullptr;
  QWidget* nameRow_ = nullptr;
  InlineField* nameField_ = nullptr;
  TessikButton* nameCancel_ = nullptr;
  TessikButton* nameCommit_ = nullptr;
  int nameFocus_ = 0;
  QMenu* menu_ = nullptr;
  QWidget* presetsError_ = nullptr;

  QList<ControlSection*> sections_;
  ControlSection* batch_ = nullptr;
  TessikButton* batchButton_ = nullptr;
  QWidget* placedRow_ = nullptr;
  TextView* placedText_ = nullptr;
};
