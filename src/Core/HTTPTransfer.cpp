/*
 * Runs a blocking GET by spinning a local event loop until the reply finishes. Timers, redirect
 * checks, the sink and cancellation all end a transfer the same way: giveUp() records a reason and
 * aborts the reply, which makes it finish and quits the loop. The code after the loop then turns
 * that reason into an exception or an Outcome.
 */
#include "Core/HTTPTransfer.h"

#include "Core/Errors.h"
#include "Core/HTTP.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace HTTPTransfer {

namespace {
enum class GaveUp { no, cancelled, timedOut, insecureRedirect, sink };
}

Outcome run(const Request& request, const std::function<bool(int)>& wanted, const Sink& sink,
            std::stop_token stop) {
  if (stop.stop_requested()) throw Cancelled();

  // Everything below lives on this thread and is driven by its own event loop.
  QEventLoop loop;
  QNetworkAccessManager manager;
  if (request.mayRedirectTo) manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkRequest get(request.url);
  get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  if (!request.userAgent.isEmpty()) get.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
  // manager is the reply's parent, so the reply must be declared later and destroyed first, or it
  // would be deleted twice.
  std::unique_ptr<QNetworkReply> reply(manager.get(get));
  // Keeps what waits in memory small when the sink is slower than the network.
  reply->setReadBufferSize(4 << 20);

  GaveUp gaveUp = GaveUp::no;
  auto giveUp = [&](GaveUp why) {
    // The first reason is kept, and it is stored before abort(), which can emit finished at once.
    if (gaveUp == GaveUp::no) gaveUp = why;
    reply->abort();
  };

  QTimer stall;
  stall.setSingleShot(true);
  stall.setInterval(request.limits.stallMs);
  QObject::connect(&stall, &QTimer::timeout, &loop, [&] { giveUp(GaveUp::timedOut); });
  QTimer total;
  total.setSingleShot(true);
  total.setInterval(std::chrono::milliseconds(request.limits.totalMs));
  QObject::connect(&total, &QTimer::timeout, &loop, [&] { giveUp(GaveUp::timedOut); });

  auto statusCode = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };

  if (request.mayRedirectTo) {
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
      if (request.mayRedirectTo(target)) emit reply->redirectAllowed();
      else giveUp(GaveUp::insecureRedirect);
    });
  }
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    // Restarts the countdown, so it measures the gap between pieces, not the whole transfer.
    stall.start();
    // Read even when the body is unwanted: left in place it would fill the 4 MiB read buffer and
    // hold up the reply.
    const QByteArray data = reply->readAll();
    if (gaveUp != GaveUp::no || !wanted(statusCode())) return;
    if (!sink(data, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong())) giveUp(GaveUp::sink);
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

  // Declared after loop and reply: destroyed first, so no call can land on them later.
  QObject relay;
  // The callback runs on the thread that requests the stop, so it posts to relay, which lives on
  // this thread, rather than touching the reply directly.
  std::stop_callback onStop(stop, [&relay, &giveUp] {
    QMetaObject::invokeMethod(&relay, [&giveUp] { giveUp(GaveUp::cancelled); }, Qt::QueuedConnection);
  });

  stall.start();
  total.start();
  // A reply that has already finished would not quit the loop again, and exec() would wait
  // forever.
  if (!reply->isFinished()) loop.exec();
  stall.stop();
  total.stop();

  // A cancellation wins over every other outcome.
  if (gaveUp == GaveUp::cancelled || stop.stop_requested()) throw Cancelled();
  switch (gaveUp) {
    case GaveUp::timedOut: throw HTTPFailure(HTTPError::network, HTTP::timedOut());
    case GaveUp::insecureRedirect:
      throw HTTPFailure(HTTPError::network, HTTP::describe(QNetworkReply::InsecureRedirectError, {}));
    case GaveUp::sink:
    case GaveUp::cancelled:
    case GaveUp::no: break;
  }
  return {statusCode(), reply->error(), reply->errorString(), gaveUp == GaveUp::sink};
}

}
