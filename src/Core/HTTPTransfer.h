#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>
#include <stop_token>

// One GET driven by the calling worker thread's own event loop (never the GUI
// thread): the body goes to a sink piece by piece as it arrives, with a stall
// and a total time limit and prompt cancellation.
namespace HTTPTransfer {

struct Limits {
  int stallMs = 60'000;          // gives up after this long without data
  qint64 totalMs = 21'600'000;   // and after this long in all (6 hours)
};

struct Request {
  QUrl url;
  QString userAgent;  // empty: Qt's own
  // Every redirect target must pass; none: Qt's default policy (never from HTTPS to HTTP).
  std::function<bool(const QUrl&)> mayRedirectTo;
  Limits limits;
};

// Receives each piece of the body of a wanted answer with the announced length
// (0 when none was announced); false gives the transfer up.
using Sink = std::function<bool(const QByteArray& piece, qint64 announced)>;

struct Outcome {
  int status = 0;  // 0 when no HTTP status arrived
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorText;        // Qt's description of error
  bool sinkGaveUp = false;  // the sink refused a piece
};

// Runs the request; wanted(status) says whether the body goes to the sink.
// Throws Cancelled when stop is requested (before anything is sent when it
// already is), HTTPFailure when a limit ran out or a redirect was refused; every
// other outcome, a transport error included, is returned for the caller to judge.
Outcome run(const Request& request, const std::function<bool(int status)>& wanted, const Sink& sink,
            std::stop_token stop);

}
