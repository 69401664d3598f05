/*
 * Answers HTTP requests on the loopback interface with scripted replies and keeps a log of what
 * was asked. Each accepted socket gets a Connection, which gathers the request head, takes a reply
 * from replyFor and writes it out piece by piece. Sockets live on the server's own thread while
 * tests call in from theirs, so the routes and the log are touched only under lock_.
 */
#include "Support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Serves one connection: reads a request head, then writes the scripted reply.
class Connection : public QObject {
public:
  Connection(QTcpSocket* socket, LoopbackHttpServer* server) : socket_(socket), server_(server) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::read);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  }

private:
  void read() {
    if (answered_) return;
    buffer_ += socket_->readAll();
    const int end = buffer_.indexOf("\r\n\r\n");
    // The head may arrive over several reads; without the blank line that ends it, wait for the
    // next readyRead.
    if (end < 0) return;
    answered_ = true;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes later.
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    HttpRequestRecord request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      // Only the first colon divides, so "Host: localhost:80" keeps "localhost:80" as its value; a
      // line without a name is skipped.
      if (colon > 0) request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    reply_ = server_->replyFor(request);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.status) + ' ' + reason(reply_.status) + "\r\n";
    for (const auto& [name, value] : reply_.headers) head += name + ": " + value + "\r\n";
    if (reply_.sendLength) head += "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
    // Cleared only after Content-Length was written, so HEAD announces the size GET would send.
    if (request.method == "HEAD") reply_.body.clear();
    sendMore();
  }

  void sendMore() {
    if (!socket_) return;
    qint64 limit = reply_.body.size();
    // With a 100-byte body, stallAfter 40 and chunkBytes 16, the pieces are 16, 16 and 8 bytes,
    // then the connection stays open. A stallAfter of 100 or more closes it normally.
    if (reply_.stallAfter >= 0) limit = std::min<qint64>(limit, reply_.stallAfter);
    if (sent_ >= limit) {
      if (reply_.stallAfter >= 0 && reply_.stallAfter < reply_.body.size()) return;  // stall: stay open
      socket_->disconnectFromHost();
      return;
    }
    const qint64 piece = reply_.chunkBytes > 0 ? std::min<qint64>(reply_.chunkBytes, limit - sent_) : limit - sent_;
    auto send = [this, piece] {
      if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
      socket_->write(reply_.body.mid(sent_, piece));
      sent_ += piece;
      sendMore();
    };
    // With this as the timer's context, a piece still pending is dropped when the Connection is
    // deleted.
    if (reply_.chunkDelayMs > 0) QTimer::singleShot(reply_.chunkDelayMs, this, send);
    else send();
  }

  QPointer<QTcpSocket> socket_;
  LoopbackHttpServer* server_;
  QByteArray buffer_;
  HttpReply reply_;
  qint64 sent_ = 0;
  bool answered_ = false;
};

}

QByteArray HttpRequestRecord::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

LoopbackHttpServer::LoopbackHttpServer() {
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("loopback-http"));
  QSemaphore ready;
  auto* tcp = new QTcpServer;
  tcp->moveToThread(thread_);
  QObject::connect(thread_, &QThread::finished, tcp, &QObject::deleteLater);
  // Runs on the server thread, because tcp was moved there and is the context object. The
  // constructor waits on ready, so port_ is set before anyone can ask for it and the captured
  // semaphore outlives its use.
  QObject::connect(thread_, &QThread::started, tcp, [this, tcp, &ready] {
    tcp->listen(QHostAddress::LocalHost, 0);
    port_ = tcp->serverPort();
    QObject::connect(tcp, &QTcpServer::newConnection, tcp, [this, tcp] {
      while (QTcpSocket* socket = tcp->nextPendingConnection()) {
        auto* c = new Connection(socket, this);
        // Owned by tcp, so connections still stalled go away with the server.
        c->setParent(tcp);
      }
    });
    ready.release();
  });
  thread_->start();
  ready.acquire();
}

LoopbackHttpServer::~LoopbackHttpServer() {
  thread_->quit();
  thread_->wait();
  delete thread_;
}

void LoopbackHttpServer::route(const QByteArray& path, const HttpReply& reply) {
  QMutexLocker guard(&lock_);
  routes_[path] = reply;
}

QString LoopbackHttpServer::url(const QString& path) const {
  // The path goes in last, so a "%20" in it is not taken for a placeholder.
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QList<HttpRequestRecord> LoopbackHttpServer::requests() const {
  QMutexLocker guard(&lock_);
  return requests_;
}

HttpReply LoopbackHttpServer::replyFor(const HttpRequestRecord& request) {
  QMutexLocker guard(&lock_);
  requests_.append(request);
  // The log keeps the whole target, but "/a?x=1" is looked up as "/a".
  const QByteArray path = request.target.split('?').value(0);
  const auto it = routes_.find(path);
  if (it == routes_.end()) {
    HttpReply missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
  }
  return it->second;
}
