/*
 * Lays out the settings page as a scrolling stack of sections and keeps its controls in step with
 * AppSettings. A control's change goes into the settings through its handler; the settings' change
 * signals lead to refresh(), which reads the stored values back into the controls, so a change
 * made elsewhere shows here too. The constructor makes the controls first and connects and calls
 * refresh() last, because refresh() uses them without a null check.
 */
#include "Features/Settings/SettingsView.h"

#include "Components/PageColumn.h"
#include "Components/TessikButton.h"
#include "Components/TessikSelect.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"
#include "Core/Website.h"
#include "Features/Settings/SettingsRow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

// A version of blanks only counts as none; the constructor then adds no line and version_ stays
// null.
std::optional<QString> SettingsView::versionLine(const QString& version) {
  if (version.trimmed().isEmpty()) return std::nullopt;
  return QStringLiteral("Version %1").arg(version);
}

QString SettingsView::folderName(const QString& folder) { return folderDisplayName(folder, QDir::homePath()); }

SettingsView::SettingsView(AppSettings& settings, QWidget* modelList, std::function<void()> onAbout, QWidget* parent)
    : QScrollArea(parent), settings_(settings) {
  // A page that scrolls is no Tab stop: the focus moving inside scrolls it.
  setFocusPolicy(Qt::NoFocus);
  setUpPageScroller(this);

  auto* inner = new QWidget;
  auto* stack = new QVBoxLayout(inner);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(28);
  auto* title = new TextView(QStringLiteral("Settings"), TypeStyle::pageTitle, Theme::ink);
  title->setAccessibleName(QStringLiteral("Settings"));
  title->setAccessibleDescription(QStringLiteral("heading"));
  stack->addWidget(title);

  auto* files = new SettingsSection(QStringLiteral("Files"));
  saveTo_ = saveFolderRow(settings_);
  // The row hands its control out as a plain QWidget. The cast relies on saveFolderRow() putting a
  // TessikButton there; with another type change_ would be null.
  change_ = qobject_cast<TessikButton*>(saveTo_->control());
  files->addRow(saveTo_);
  // The options start empty; the refresh() at the end of the constructor fills them in.
  output_ = new TessikSelect(QStringLiteral("Save finished files"), toString(settings_.outputLocation()), {}, false,
                             [this](const QVariant& value) {
                               // The select carries the location as the text made by toString(). A
                               // text that outputLocationFrom() doesn't recognise leaves the
                               // setting as it is.
                               if (const auto location = outputLocationFrom(value.toString()))
                                 settings_.setOutputLocation(*location);
                             });
  files->addRow(new SettingsRow(QStringLiteral("Save finished files"), std::nullopt, output_));
  ask_ = new TessikSwitch(QStringLiteral("Ask where to save each time"), settings_.asksWhereToSave());
  connect(ask_, &QAbstractButton::toggled, this, [this](bool on) { settings_.setAsksWhereToSave(on); });
  files->addRow(new SettingsRow(QStringLiteral("Ask where to save each time"), std::nullopt, ask_));
  stack->addWidget(files);

  auto* captions = new SettingsSection(QStringLiteral("Captions"));
  together_ = new TessikSwitch(QStringLiteral("Move all captions together"), settings_.moveCaptionsTogether());
  connect(together_, &QAbstractButton::toggled, this, [this](bool on) { settings_.setMoveCaptionsTogether(on); });
  captions->addRow(new SettingsRow(QStringLiteral("Move all captions together"), std::nullopt, together_));
  // Without a model list the section holds just the switch.
  if (modelList) captions->addRow(modelList);
  stack->addWidget(captions);

  auto* app = new SettingsSection(QStringLiteral("Tessik"));
  about_ = new ActionRow(QStringLiteral("About"), IconName::chevronRight);
  // The callback moves into the connection, which keeps it as long as the row and the page exist;
  // an empty one makes the click do nothing.
  connect(about_, &QAbstractButton::clicked, this, [onAbout = std::move(onAbout)] {
    if (onAbout) onAbout();
  });
  app->addRow(about_);
  // Without a support page there is no row, and supportRow() returns null.
  if (const auto page = Website::support()) {
    support_ = new ActionRow(QStringLiteral("Support"), IconName::arrowUpRight);
    support_->setAccessibleDescription(QStringLiteral("link"));
    // The address is copied into the handler, since page is gone once this block ends.
    connect(support_, &QAbstractButton::clicked, this, [url = *page] { QDesktopServices::openUrl(url); });
    app->addRow(support_);
  }
  stack->addWidget(app);

  if (const auto line = versionLine(QCoreApplication::applicationVersion())) {
    version_ = new TextView(*line, TypeStyle::footnote, Theme::textTertiary, {.alignment = Qt::AlignHCenter});
    version_->setWraps(true);
    stack->addWidget(version_);
  }
  // Takes up the spare height on a tall page, so the sections stay together at the top.
  stack->addStretch(1);
  column_ = pageColumn(inner, 600, QMargins(24, 56, 24, 56));
  setWidget(column_);

  // The list needs one common type, so a signal with other parameters has to be connected on its
  // own.
  for (auto signal : {&AppSettings::saveDirectoryChanged, &AppSettings::outputLocationChanged,
                      &AppSettings::asksWhereToSaveChanged, &AppSettings::moveCaptionsTogetherChanged})
    connect(&settings_, signal, this, &SettingsView::refresh);
  refresh();
}

// The save folder's name is the label of the first option, so the options are built anew each
// time. They go in before the value, which has to be one of them.
void SettingsView::refresh() {
  const QString folder = settings_.saveDirectory();
  output_->setOptions({{toString(OutputLocation::downloads), folderName(folder)},
                       {toString(OutputLocation::original), QStringLiteral("Next to the original")}});
  output_->setValue(toString(settings_.outputLocation()));
  ask_->setOn(settings_.asksWhereToSave());
  together_->setOn(settings_.moveCaptionsTogether());
}
