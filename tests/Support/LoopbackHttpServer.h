#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <map>
#include <memory>

class QThread;

// One scripted answer of the loopback server.
struct HttpReply {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool sendLength = true;  // false: no Content-Length, the body ends when the connection closes
  int chunkBytes = 0;      // > 0: the body goes out in pieces of this size
  int chunkDelayMs = 0;    // pause before each piece
  qint64 stallAfter = -1;  // >= 0: stop sending after this many body bytes and keep the connection open
};

struct HttpRequestRecord {
  QByteArray method;
  QByteArray target;  // path with its query
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray header(const QByteArray& name) const;
};

// A real HTTP/1.1 server on 127.0.0.1 with its own thread, answering each path
// (without its query) from a script; unknown paths get 404.
class LoopbackHttpServer {
public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void route(const QByteArray& path, const HttpReply& reply);
  quint16 port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  QString url(const QString& path = {}) const;
  QList<HttpRequestRecord> requests() const;

  // Internal: used by the connection handlers on the server thread.
  HttpReply replyFor(const HttpRequestRecord& request);

private:
  mutable QMutex lock_;
  std::map<QByteArray, HttpReply> routes_;
  QList<HttpRequestRecord> requests_;
  quint16 port_ = 0;
  QThread* thread_ = nullptr;
};
