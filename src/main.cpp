#include "Components/KitPalette.h"
#include "Core/Bundle.h"
#include "Core/BuildConfig.h"
#include "Core/ProcessRunner.h"
#include "Core/WorkDirectory.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationName(QStringLiteral("Tessik"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessik"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(BuildConfig::appId));
  if (const auto mark = Bundle::module().url(QStringLiteral("tessik"), QStringLiteral("svg"), QStringLiteral("Brands")))
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tessik"), QIcon(*mark)));

  SingleInstance instance;
  if (!instance.claim(QCoreApplication::arguments().mid(1))) return 0;
  // Only the running copy clears what a second copy would otherwise delete under its feet.
  CaptionMediaLoader::clearCaches();
  WorkDirectory::removeLeftovers();
  DraftStore::prune(90);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
    // Helpers first: they may still be writing into the work folders.
    ProcessRunner::terminateAll();
    WorkDirectory::removeAll();
  });
  KitPalette::apply(app);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tessik"));
  window.resize(1280, 860);
  window.setMinimumSize(1040, 700);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* line = new QLabel(QStringLiteral("Animated captions for your videos, made on your device."));
  line->setAlignment(Qt::AlignCenter);
  layout->addWidget(line);
  window.setCentralWidget(content);
  QObject::connect(&instance, &SingleInstance::filesArrived, &window, [&window](const QStringList&) {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  window.show();
  return app.exec();
}
