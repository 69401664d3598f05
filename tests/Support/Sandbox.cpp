/*
 * Redirects the variables that name the user's folders into a temporary tree. Sandbox and
 * isolateProcessHome both go through pointAt, but only Sandbox saves the earlier values and puts
 * them back. The environment belongs to the whole process, so sandboxes that overlap must end in
 * reverse order of creation.
 */
#include "Support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace {

// Must name each variable that pointAt sets; one left out would still point into the deleted
// folder after the sandbox ends.
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                  "XDG_DOWNLOAD_DIR", "XDG_RUNTIME_DIR"};

void pointAt(const QString& home) {
  QDir(home).mkpath(QStringLiteral(".local/share"));
  QDir(home).mkpath(QStringLiteral(".cache"));
  QDir(home).mkpath(QStringLiteral(".config"));
  QDir(home).mkpath(QStringLiteral("Downloads"));
  QDir(home).mkpath(QStringLiteral("runtime"));
  // The XDG rules ask for a runtime folder that only its owner can enter.
  QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_DOWNLOAD_DIR", (home + QStringLiteral("/Downloads")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/runtime")).toUtf8());
  // QSettings caches its paths; make it read the new XDG_CONFIG_HOME.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + QStringLiteral("/.config"));
}

}

Sandbox::Sandbox() {
  for (const char* name : kVariables) {
    // nullopt marks a variable that was not set, so the destructor unsets it again instead of
    // leaving it empty.
    saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
  }
  pointAt(dir_.path());
}

Sandbox::~Sandbox() {
  for (const auto& [name, value] : saved_) {
    if (value) qputenv(name.constData(), *value);
    else qunsetenv(name.constData());
  }
  if (saved_.count("XDG_CONFIG_HOME") && saved_.at("XDG_CONFIG_HOME"))
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8(*saved_.at("XDG_CONFIG_HOME")));
}

QString Sandbox::file(const QString& relative) const {
  // Pass relative paths only: filePath returns an absolute one unchanged, outside the sandbox.
  const QString path = QDir(dir_.path()).filePath(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}

QString Sandbox::write(const QString& relative, const QByteArray& bytes) const {
  const QString path = file(relative);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return path;
}

namespace TestSupport {

QString artifactsFolder() {
  const QString folder = QStringLiteral(TESSIK_TEST_ARTIFACTS_DIR);
  QDir().mkpath(folder);
  return folder;
}

void isolateProcessHome() {
  // Static, so the folder lasts until the process exits and a repeated call points at the same
  // one.
  static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tessik-test-home-XXXXXX"));
  pointAt(home.path());
}

}
