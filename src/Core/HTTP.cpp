/*
 * Turns Qt's network error codes into sentences for the user and into exceptions a caller can
 * throw. translated() sorts out cancellation first, then logs the raw error and wraps the sentence
 * from describe(). The timeout sentence has its own function so that a limit run out in
 * HTTPTransfer::run reads the same as Qt's own timeout.
 */
#include "Core/HTTP.h"

#include <QDebug>

namespace HTTP {

QString timedOut() { return QStringLiteral("The request timed out."); }

QString describe(QNetworkReply::NetworkError error, const QString& qtDescription) {
  using E = QNetworkReply::NetworkError;
  switch (error) {
    case E::NoError: return {};
    case E::ConnectionRefusedError: return QStringLiteral("Could not connect to the server.");
    case E::RemoteHostClosedError: return QStringLiteral("The network connection was lost.");
    // Offline, a name lookup is what fails first.
    case E::HostNotFoundError:
      return QStringLiteral("Tessik couldn't reach the server. Check that this computer is connected to the internet.");
    case E::TimeoutError: return timedOut();
    case E::SslHandshakeFailedError:
      return QStringLiteral("A secure connection to the server could not be made.");
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError: return QStringLiteral("The Internet connection appears to be offline.");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
      return QStringLiteral("The proxy server could not be reached.");
    case E::InsecureRedirectError:
    case E::TooManyRedirectsError:
      return QStringLiteral("The server redirected the request to an address that cannot be used.");
    default: break;
  }
  // Errors without a case end up here: Qt's own text is preferred, and the fixed sentence keeps
  // the message from being empty.
  if (!qtDescription.isEmpty()) return qtDescription;
  return QStringLiteral("The download failed because of a network error.");
}

std::exception_ptr translated(QNetworkReply::NetworkError error, const QString& qtDescription) {
  // Checked before logging, so an abort leaves no warning and gets no sentence. The exception is
  // returned, not thrown; FileDownload::fetch rethrows it.
  if (error == QNetworkReply::OperationCanceledError) return std::make_exception_ptr(Cancelled());
  // The user reads a sentence; the log keeps what the network layer said.
  qWarning().noquote() << "network request failed:" << int(error) << qtDescription;
  return std::make_exception_ptr(HTTPFailure(HTTPError::network, describe(error, qtDescription)));
}

}
