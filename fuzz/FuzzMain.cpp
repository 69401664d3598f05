// libFuzzer's entry points for one target: a throw-away home (so no run touches
// the user's files), the offscreen platform and the application object the
// program has, then every input through the one target linked in.
#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>

#include <cstdlib>
#include <unistd.h>

namespace {
QString home;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/tessik-fuzz-XXXXXX";
  if (!::mkdtemp(folder.data())) std::abort();
  home = QFile::decodeName(folder);
  for (const char* sub : {".local/share", ".cache", ".config", "Downloads", "runtime"}) QDir(home).mkpath(sub);
  QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
  qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
  qputenv("XDG_DOWNLOAD_DIR", (home + "/Downloads").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::atexit([] { QDir(home).removeRecursively(); });
  // Never destroyed: at exit Qt's own globals may already be gone.
  new QGuiApplication(*argc, *argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationName(QStringLiteral("Tessik"));
  if (Fuzz::targets().size() != 1) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::targets().front().run(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
}
