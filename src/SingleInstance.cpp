#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int kHandOverMs = 3000;

}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::folder() const {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  return runtime;
}

bool SingleInstance::claim(const QStringList& files) {
  const QString base = QDir(folder()).filePath(QStringLiteral("tessik"));
  lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
  // A lock left by a copy that died is taken over: QLockFile checks that its process still runs.
  if (lock_->tryLock(100)) {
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
  lock_.reset();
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
