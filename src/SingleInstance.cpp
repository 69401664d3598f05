#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kHandOverMs = 3000;

// The open lock file, locked, or -1 when another copy holds it (waiting up to
// 100 ms for one that is quitting). A folder whose file system cannot lock
// lets this copy run.
int lockFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) return fd;
    QThread::msleep(10);
  }
  ::close(fd);
  return -1;
}

}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (lock_ >= 0) ::close(lock_);
}

QString SingleInstance::folder() const {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  return runtime;
}

bool SingleInstance::claim(const QStringList& files) {
  const QString base = QDir(folder()).filePath(QStringLiteral("tessik"));
  // A copy that died took its lock with it.
  lock_ = lockFile(base + QStringLiteral(".lock"));
  if (lock_ >= 0) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(base + QStringLiteral(".socket"));
    server_->listen(base + QStringLiteral(".socket"));
    connect(server_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
          const QString text = QString::fromUtf8(socket->readAll());
          emit filesArrived(text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n')));
          socket->deleteLater();
        });
      }
    });
    return true;
  }
  QLocalSocket socket;
  // The running copy may still be starting: try a few times before giving up.
  for (int attempt = 0; attempt < 10 && socket.state() != QLocalSocket::ConnectedState; ++attempt) {
    socket.connectToServer(base + QStringLiteral(".socket"));
    if (!socket.waitForConnected(kHandOverMs / 10)) QThread::msleep(kHandOverMs / 10);
  }
  if (socket.state() == QLocalSocket::ConnectedState) {
    socket.write(files.join(QLatin1Char('\n')).toUtf8());
    socket.waitForBytesWritten(kHandOverMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kHandOverMs);
  }
  return false;
}
