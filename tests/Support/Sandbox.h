#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

// A temporary home: HOME and the XDG folders point into a fresh folder for the
// sandbox's lifetime, so every place the program resolves lands inside it.
class Sandbox {
public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  QString home() const { return dir_.path(); }
  // A path inside the sandbox; parent folders are created.
  QString file(const QString& relative) const;
  // Writes bytes to a path inside the sandbox and returns the path.
  QString write(const QString& relative, const QByteArray& bytes) const;

private:
  QTemporaryDir dir_;
  std::map<QByteArray, std::optional<QByteArray>> saved_;
};

namespace TestSupport {
// The build tree's folder for pictures that a person checks by eye.
QString artifactsFolder();
// Points HOME and the XDG variables at a process-wide temporary home; test
// mains call it first so no test can touch the real one.
void isolateProcessHome();
}
