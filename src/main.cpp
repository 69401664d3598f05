#include "Core/Bundle.h"
#include "Core/ProcessRunner.h"
#include "Core/WorkDirectory.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

void applyDarkAppearance(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette p;
  const QColor window(0x10, 0x10, 0x12), base(0x18, 0x18, 0x1b), text(0xf2, 0xf2, 0xf4);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, base);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Highlight, QColor(0x7c, 0x5c, 0xff));
  p.setColor(QPalette::HighlightedText, Qt::white);
  app.setPalette(p);
}

}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationName(QStringLiteral("Tessik"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessik"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tessik"));
  Bundle::module();

  SingleInstance instance;
  if (!instance.claim(QCoreApplication::arguments().mid(1))) return 0;
  // Only the running copy clears what a second copy would otherwise delete under its feet.
  CaptionMediaLoader::clearCaches();
  DraftStore::prune(90);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
    // Helpers first: they may still be writing into the work folders.
    ProcessRunner::terminateAll();
    WorkDirectory::removeAll();
  });
  applyDarkAppearance(app);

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
