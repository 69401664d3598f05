#include "AfterFirstPaint.h"
#include "Components/KitPalette.h"
#include "Core/Allo.h"
#include "Core/Background.h"
#include "Core/BuildConfig.h"
#include "Core/Bundle.h"
#include "Core/Places.h"
#include "Core/ProcessRunner.h"
#include "Core/SettingsFile.h"
#include "Core/StartupClock.h"
#include "Core/StoredFile.h"
#include "Core/Updates.h"
#include "Core/WhisperModels.h"
#include "Core/WorkDirectory.h"
#include "DesktopMotion.h"
#include "LazyFfmpeg.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Fonts/FontLibrary.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/AppHeader.h"
#include "Features/History/HistoryStore.h"
#include "Features/RootView.h"
#include "MainWindow.h"
#include "SingleInstance.h"
#include "WidgetInspector.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int) {
  const char byte = 1;
  // Only async-signal-safe work here: the event loop reads the byte.
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the application like a quit that needs no question:
// drafts are written and work is stopped on the way out.
void quitOnTerminate(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte;
    [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// Ends the event loop right after the watched widget's first paint.
class FirstFrame : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      StartupClock::mark("first frame");
      StartupClock::report();
      QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return false;
  }

private:
  bool seen_ = false;
};

QStringList absoluteFiles(const QStringList& arguments) {
  QStringList files;
  for (const QString& argument : arguments)
    if (!argument.startsWith(u'-')) files << QFileInfo(argument).absoluteFilePath();
  return files;
}

}

int main(int argc, char** argv) {
  StartupClock::mark("main");
  // The typeface needs the font configuration; it is read while the rest starts.
  Allo::warmUp();
  QApplication app(argc, argv);
  StartupClock::mark("application");
  QCoreApplication::setOrganizationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessik"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(BuildConfig::appId));
  if (const auto mark = Bundle::module().url(QStringLiteral("tessik"), QStringLiteral("svg"), QStringLiteral("Brands")))
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tessik"), QIcon(*mark)));

  const QStringList files = absoluteFiles(QCoreApplication::arguments().mid(1));
  SingleInstance instance;
  if (!instance.claim(files)) return 0;
  StartupClock::mark("single instance");
  // Before anything reads a setting.
  SettingsFile::screen(QSettings().fileName());
  // Only the running copy clears what a second copy would otherwise delete under its feet.
  CaptionMediaLoader::clearCaches();
  WorkDirectory::removeLeftovers();
  // No store exists yet, so no download or font copy runs.
  WhisperModels::removeUnfinishedDownloads();
  FontLibrary::removeUnfinishedCopies();
  DraftStore::prune(90);
  StartupClock::mark("leftovers");
  Updates::shared();
  KitPalette::apply(app);
  new DesktopMotion(&app);
  quitOnTerminate(app);
  StartupClock::mark("palette");

  auto window = std::make_unique<MainWindow>();
  RootView* root = window->root();
  StartupClock::mark("window");
  const auto open = [root, w = window.get()](const QStringList& list) {
    root->openFiles(list);
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
  };
  QObject::connect(&instance, &SingleInstance::filesArrived, window.get(), open);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, root,
                   [root](QSessionManager&) {
                     root->captionStore().flushAll();
                     root->history().flush();
                   });
  LazyFfmpeg::loadAfterFirstPaint(root->header());
  // Temporary files of saves cut short are looked for once the window is
  // drawn, off the main thread: a save running meanwhile holds its own
  // file's lock, which keeps it from being taken.
  afterFirstPaint(root->header(), [support = Places::applicationSupport(), caches = Places::caches()] {
    Background::pool().start([support, caches] {
      StoredFile::removeLeftovers(support);
      StoredFile::removeLeftovers(caches);
    });
  });
  window->show();
  if (!files.isEmpty()) open(files);
  // The introduction shows once, at the first start.
  root->showOnboarding();
  StartupClock::mark("shown");

  WidgetInspector::fromEnvironment(&app);
  // Cold-start measurement: quit once the first frame is on screen.
  if (qEnvironmentVariableIsSet("TESSIK_QUIT_AFTER_FIRST_FRAME")) root->header()->installEventFilter(new FirstFrame(&app));

  const int code = app.exec();
  // The stores go first: every opening, transcription and export is
  // cancelled; then helpers are ended, the workers joined, and only then the
  // work folders removed.
  window.reset();
  ProcessRunner::terminateAll();
  Background::pool().waitForDone(10'000);
  WorkDirectory::removeAll();
  return code;
}
