#pragma once

#include "Features/Captions/Export/CaptionExportKind.h"
#include "Features/Captions/Store/ExportChoice.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class CaptionProject;
class CaptionStore;
class ControlSection;
class InlineField;
class QAbstractButton;
class SegmentedSwitch;
class TessikButton;
class TessikDialog;
class TessikSelect;
class TessikSwitch;
class TextView;

// What an export of the current document makes: burned-in video with its
// container, codec, quality or size target and clean voice; the transparent
// overlay; subtitle files; for this file or every transcribed one. The
// choices stay in the dialog until Export, which stores them with the caption
// store and hands the request to it; Cancel stores nothing.
class CaptionExportDialog : public QWidget {
  Q_OBJECT

public:
  using ProjectPtr = std::shared_ptr<CaptionProject>;

  static constexpr double width = 440;

  CaptionExportDialog(CaptionStore& store, ProjectPtr project, std::function<void()> onClose,
                      QWidget* parent = nullptr);
  ~CaptionExportDialog() override;

  // The dialog in a TessikDialog over the host, which owns it; onClose removes it.
  static TessikDialog* present(QWidget* host, CaptionStore& store, ProjectPtr project, std::function<void()> onClose);

  // The rules, as plain functions.
  // Megabytes to the field's text: 50 gives "50", 12.5 gives "12.5".
  static QString number(double megabytes);
  // The size text as a number: digits with at most one decimal separator (a
  // comma or a full stop), white space around allowed; none for anything else (letters, exponents, "inf", "nan", empty).
  static std::optional<double> megabytesValue(const QString& text);
  static QList<CaptionExportKind> kinds(const ExportChoice& choice, const VideoExportOptions& options, bool showsVideo);
  static bool exportEnabled(const ExportChoice& choice, const VideoExportOptions& options, bool showsVideo,
                            const QString& megabytes);
  // Ticking a format moves it to the end; unticking removes it.
  static std::vector<SubtitleFormat> toggled(std::vector<SubtitleFormat> formats, SubtitleFormat format, bool on);
  // "Next to the original", or the save folder's display name.
  static QString destinationText(const AppSettings& settings);

  // The dialog's state, as it stands.
  const ExportChoice& choice() const { return choice_; }
  const VideoExportOptions& options() const { return options_; }
  const QString& megabytesText() const { return megabytes_; }
  bool everyFile() const { return everyFile_; }
  int others() const;
  bool showsVideo() const;
  bool canExport() const;

  // Export: asks for a folder when the settings say so (a cancelled panel
  // leaves everything as it was), stores the choices, starts the jobs, closes.
  void start();

  // The controls, for tests and pictures.
  ControlSection* videoSection() const { return videoSection_; }
  ControlSection* filesSection() const { return filesSection_; }
  QAbstractButton* videoCheck() const { return videoCheck_; }
  QAbstractButton* overlayCheck() const { return overlayCheck_; }
  QAbstractButton* formatCheck(SubtitleFormat format) const;
  QWidget* videoGroup() const { return videoGroup_; }
  SegmentedSwitch* containerSwitch() const { return container_; }
  SegmentedSwitch* codecSwitch() const { return codec_; }
  TessikSelect* qualitySelect() const { return quality_; }
  InlineField* megabytesField() const { return megabytesField_; }
  QWidget* sizeRow() const { return sizeRow_; }
  QWidget* cleanVoiceRow() const { return cleanVoiceRow_; }
  TessikSwitch* everyFileSwitch() const { return everyFileSwitch_; }
  TextView* filesText() const { return filesText_; }
  TessikButton* exportButton() const { return export_; }
  TessikButton* cancelButton() const { return cancel_; }
  QString destination() const;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Return reaching the dialog's frame (which holds the focus until a control
  // inside takes it) exports too.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void build();
  void load();
  void refresh();

  CaptionStore& store_;
  ProjectPtr project_;
  std::function<void()> onClose_;

  ExportChoice choice_;
  VideoExportOptions options_;
  QString megabytes_;
  bool everyFile_ = false;
  bool loaded_ = false;

  ControlSection* videoSection_ = nullptr;
  ControlSection* filesSection_ = nullptr;
  QAbstractButton* videoCheck_ = nullptr;
  QAbstractButton* overlayCheck_ = nullptr;
  QList<QAbstractButton*> formatChecks_;
  QWidget* videoGroup_ = nullptr;
  SegmentedSwitch* container_ = nullptr;
  SegmentedSwitch* codec_ = nullptr;
  TessikSelect* quality_ = nullptr;
  InlineField* megabytesField_ = nullptr;
  QWidget* sizeRow_ = nullptr;
  QWidget* cleanVoiceRow_ = nullptr;
  TessikSwitch* cleanVoice_ = nullptr;
  TessikSwitch* everyFileSwitch_ = nullptr;
  TextView* filesText_ = nullptr;
  QWidget* destinationLabel_ = nullptr;
  TessikButton* cancel_ = nullptr;
  TessikButton* export_ = nullptr;
};
