#pragma once

#include "Core/Errors.h"

#include <QNetworkReply>
#include <QString>

#include <exception>

enum class HTTPError {
  // A transport failure; the message is the carried sentence itself.
  network,
};

using HTTPFailure = CaseError<HTTPError>;

namespace HTTP {

// The transport error of a finished request as the program reports it: an
// aborted request stays a cancellation (Cancelled), anything else becomes an
// HTTPFailure whose message is a readable sentence. qtDescription (the reply's
// errorString()) is used only for errors without a sentence of their own.
std::exception_ptr translated(QNetworkReply::NetworkError error, const QString& qtDescription);

// The sentence for a transport error; empty for NoError.
QString describe(QNetworkReply::NetworkError error, const QString& qtDescription);

// The sentence for a request given up on by a timeout of the caller.
QString timedOut();

}
