#include "Features/SaveFolderMenu.h"

#include "Components/Icon.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>

SaveFolderMenu::SaveFolderMenu(AppSettings& settings, QWidget* parent)
    : FilledPressButton(FilledPressButton::circle(), QColor(0, 0, 0, 0), Theme::fillHover, parent), settings_(settings) {
  setFixedSize(32, 32);
  setAccessibleName(QStringLiteral("Save location"));
  setContentPainter([this](QPainter& painter, const QRectF& rect) {
    Icon::draw(painter, rect, IconName::folder, 18, hovering() ? Theme::ink : Theme::iconMuted);
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
  });
  connect(&settings_, &AppSettings::saveDirectoryChanged, this, &SaveFolderMenu::refresh);
  refresh();
}

QString SaveFolderMenu::tooltipFor(const QString& folder) {
  return QStringLiteral("Save to ") + QFileInfo(QDir::cleanPath(folder)).fileName();
}

QMenu* SaveFolderMenu::makeMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->addAction(QStringLiteral("Open in File Manager"), this, [this] { settings_.openSaveDirectory(); });
  menu->addAction(QStringLiteral("Choose Folder…"), this, [this] { settings_.chooseSaveDirectory(); });
  menu->addSeparator();
  QAction* path = menu->addAction(QDir::toNativeSeparators(settings_.saveDirectory()));
  path->setEnabled(false);
  return menu;
}

void SaveFolderMenu::refresh() { setToolTip(tooltipFor(settings_.saveDirectory())); }
