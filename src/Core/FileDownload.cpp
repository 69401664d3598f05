#include "Core/FileDownload.h"

#include "Core/HTTP.h"
#include "Core/HTTPTransfer.h"
#include "Core/WhisperModel.h"

#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>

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

}

bool isAllowedAddress(const QString& url) { return allowed(QUrl(url)); }

void fetch(const QString& url, const QString& destination, const Progress& onProgress, std::stop_token stop,
           Limits limits) {
  if (stop.stop_requested()) throw Cancelled();
  const QUrl address(url);
  if (!allowed(address))
    throw HTTPFailure(HTTPError::network, QStringLiteral("The download address is not a secure web address."));

  qint64 received = 0;
  QString writeError;
  QFile out(destination);
  auto statusOk = [](int status) { return status == 0 || (status >= 200 && status <= 299); };
  auto write = [&](const QByteArray& data, qint64 expected) {
    if (!out.isOpen() && !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      writeError = out.errorString();
      return false;
    }
    if (out.write(data) != data.size()) {
      writeError = out.errorString();
      return false;
    }
    // Counted here rather than taken from downloadProgress, which Qt throttles
    // and which reports a made-up total at the end of a body of unknown length.
    received += data.size();
    if (expected > 0 && onProgress) onProgress(std::min(1.0, double(received) / double(expected)));
    return true;
  };

  // A partly written file is never left behind.
  auto discard = [&] {
    if (!out.isOpen()) return;
    out.close();
    out.remove();
  };
  auto cannotSave = [](const QString& why) {
    return TessikError(QStringLiteral("Tessik couldn't save the download: %1").arg(why));
  };
  HTTPTransfer::Outcome outcome;
  try {
    outcome = HTTPTransfer::run({address, {}, allowed, limits}, statusOk, write, stop);
  } catch (...) {
    discard();
    throw;
  }
  if (outcome.sinkGaveUp || !statusOk(outcome.status) || outcome.error != QNetworkReply::NoError) discard();
  if (outcome.sinkGaveUp) throw cannotSave(writeError);
  // Qt reports a bad status as an error of its own too: the status is what the user is told.
  if (!statusOk(outcome.status)) throw ModelFailure(ModelError::status, outcome.status);
  if (outcome.error != QNetworkReply::NoError) std::rethrow_exception(HTTP::translated(outcome.error, outcome.errorText));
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
