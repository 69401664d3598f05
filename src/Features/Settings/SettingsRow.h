#pragma once

#include "Components/IconName.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>

class AppSettings;
class SectionPanel;
class TextView;

// A path with the home folder written as a tilde, only where the home folder
// is a whole leading folder of it ("/home/me2/Videos" stays as it is for /home/me).
QString abbreviatedPath(const QString& path, const QString& home);

// A titled row of the settings page: title and optional one-line detail on
// the leading side, a control on the trailing side, a hairline above it.
class SettingsRow : public QWidget {
  Q_OBJECT

public:
  SettingsRow(const QString& title, std::optional<QString> detail, QWidget* control, QWidget* parent = nullptr);

  void setDetail(const QString& detail);
  TextView* detailView() const { return detail_; }
  QWidget* control() const { return control_; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  TextView* detail_ = nullptr;
  QWidget* control_;
};

// The "Save to" row: the save folder (the home folder as a tilde), kept up to
// date, and a Change… button that asks the settings for another folder.
SettingsRow* saveFolderRow(AppSettings& settings);

// A row that is one button: a press anywhere in it runs its action.
class ActionRow : public QAbstractButton {
  Q_OBJECT

public:
  ActionRow(const QString& title, IconName icon, QWidget* parent = nullptr);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  SettingsRow* row_;
};

// A titled panel of rows.
class SettingsSection : public QWidget {
  Q_OBJECT

public:
  explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

  void addRow(QWidget* row);
  SectionPanel* panel() const { return panel_; }

private:
  SectionPanel* panel_;
};
