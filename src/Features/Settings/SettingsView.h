#pragma once

#include <QScrollArea>

#include <functional>
#include <optional>

class ActionRow;
class AppSettings;
class SettingsRow;
class TessikButton;
class TessikSelect;
class TessikSwitch;
class TextView;
class WhisperModels;

// The settings page: where finished files go, how captions move together with
// the speech models, About and Support, and the version. Every control writes
// straight into the settings, which keep each change at once.
class SettingsView : public QScrollArea {
  Q_OBJECT

public:
  // modelList: the speech-model rows (settings layout) shown in the Captions section.
  SettingsView(AppSettings& settings, QWidget* modelList, std::function<void()> onAbout, QWidget* parent = nullptr);

  // "Version 0.1.0"; none without a version.
  static std::optional<QString> versionLine(const QString& version);
  // The option label of the save folder: the name the file manager shows for it.
  static QString folderName(const QString& folder);

  SettingsRow* saveToRow() const { return saveTo_; }
  TessikButton* changeButton() const { return change_; }
  TessikSelect* outputSelect() const { return output_; }
  TessikSwitch* askSwitch() const { return ask_; }
  TessikSwitch* togetherSwitch() const { return together_; }
  ActionRow* aboutRow() const { return about_; }
  ActionRow* supportRow() const { return support_; }
  TextView* versionView() const { return version_; }

private:
  void refresh();

  AppSettings& settings_;
  SettingsRow* saveTo_;
  TessikButton* change_;
  TessikSelect* output_ = nullptr;
  TessikSwitch* ask_;
  TessikSwitch* together_;
  ActionRow* about_;
  ActionRow* support_ = nullptr;
  TextView* version_ = nullptr;
  QWidget* column_;
};
