#include "Core/FileDownload.h"

#include "Core/HTTP.h"
#include "Core/WhisperModel.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace FileDownload {

namespace {

bool isLoopback(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool allowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && isLoopback(url);
}

enum class GaveUp { no, cancelled, timedOut, insecureRedirect, writeFailed };

}

bool isAllowedAddress(const QString& url) { return allowed(QUrl(url)); }

void fetch(const QString& url, const QString& destination, const Progress& onProgress, std::stop_token stop,
           Limits limits) {
  if (stop.stop_requested()) throw Cancelled();
  const QUrl address(url);
  if (!allowed(address))
    throw HTTPFailure(HTTPError::network, QStringLiteral("The download address is not a secure web address."));

  // Everything below lives on this thread and is driven by its own event loop.
  QEventLoop loop;
  QNetworkAccessManager manager;
  manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  // Keeps what waits in memory small when the disk is slower than the network.
  reply->setReadBufferSize(4 << 20);

  GaveUp gaveUp = GaveUp::no;
  qint64 received = 0;
  QString writeError;
  QFile out(destination);
  auto giveUp = [&](GaveUp why) {
    if (gaveUp == GaveUp::no) gaveUp = why;
    reply->abort();
  };

  QTimer stall;
  stall.setSingleShot(true);
  stall.setInterval(limits.stallMs);
  QObject::connect(&stall, &QTimer::timeout, &loop, [&] { giveUp(GaveUp::timedOut); });
  QTimer total;
  total.setSingleShot(true);
  total.setInterval(std::chrono::milliseconds(limits.totalMs));
  QObject::connect(&total, &QTimer::timeout, &loop, [&] { giveUp(GaveUp::timedOut); });

  auto statusCode = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  auto statusOk = [&] {
    const int status = statusCode();
    return status == 0 || (status >= 200 && status <= 299);
  };

  QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
    if (allowed(target)) emit reply->redirectAllowed();
    else giveUp(GaveUp::insecureRedirect);
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    stall.start();
    const QByteArray data = reply->readAll();
    if (gaveUp != GaveUp::no || !statusOk()) return;
    if (!out.isOpen() && !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      writeError = out.errorString();
      giveUp(GaveUp::writeFailed);
      return;
    }
    if (out.write(data) != data.size()) {
      writeError = out.errorString();
      giveUp(GaveUp::writeFailed);
      return;
    }
    // Counted here rather than taken from downloadProgress, which Qt throttles
    // and which reports a made-up total at the end of a body of unknown length.
    received += data.size();
    const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (expected > 0 && onProgress) onProgress(std::min(1.0, double(received) / double(expected)));
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

  // Declared after loop and reply: destroyed first, so no call can land on them later.
  QObject relay;
  std::stop_callback onStop(stop, [&relay, &giveUp] {
    QMetaObject::invokeMethod(&relay, [&giveUp] { giveUp(GaveUp::cancelled); }, Qt::QueuedConnection);
  });

  stall.start();
  total.start();
  if (!reply->isFinished()) loop.exec();
  stall.stop();
  total.stop();

  // A partly written file is never left behind.
  auto discard = [&] {
    if (!out.isOpen()) return;
    out.close();
    out.remove();
  };
  auto cannotSave = [](const QString& why) {
    return TessikError(QStringLiteral("Tessik couldn't save the download: %1").arg(why));
  };
  const int status = statusCode();
  const QNetworkReply::NetworkError error = reply->error();
  if (gaveUp != GaveUp::no || !statusOk() || error != QNetworkReply::NoError) discard();
  // A cancellation wins over every other outcome. Qt reports a bad status as an
  // error of its own too: the status is what the user is told.
  if (gaveUp == GaveUp::cancelled || stop.stop_requested()) throw Cancelled();
  switch (gaveUp) {
    case GaveUp::timedOut: throw HTTPFailure(HTTPError::network, HTTP::timedOut());
    case GaveUp::insecureRedirect:
      throw HTTPFailure(HTTPError::network, HTTP::describe(QNetworkReply::InsecureRedirectError, {}));
    case GaveUp::writeFailed: throw cannotSave(writeError);
    case GaveUp::cancelled:
    case GaveUp::no: break;
  }
  if (!statusOk()) throw ModelFailure(ModelError::status, status);
  if (error != QNetworkReply::NoError) std::rethrow_exception(HTTP::translated(error, reply->errorString()));
  // An empty body still replaces the file.
  if (!out.isOpen() && !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw cannotSave(out.errorString());
  if (!out.flush()) {
    const QString why = out.errorString();
    discard();
    throw cannotSave(why);
  }
  out.close();
}

}
