#pragma once

#include "Core/HTTPTransfer.h"

#include <QString>

#include <functional>
#include <stop_token>

// Moves one file from a web server to a place on disk, streamed to the file as
// it arrives, with fractional progress, prompt cancellation and clear errors.
namespace FileDownload {

using Limits = HTTPTransfer::Limits;

using Progress = std::function<void(double)>;

// Blocks the calling worker thread (never the GUI thread) until the body is at
// destination, replacing any file there; the caller makes it durable when it
// moves it into place (StoredFile::replaceWith). Progress is the fraction received,
// reported from this thread only while the length is known, at most 1.
// Throws Cancelled when stop is requested (before anything is sent when it
// already is), ModelFailure(status) for an answer outside 200..299,
// HTTPFailure for transport failures, addresses that are neither HTTPS nor
// loopback HTTP and timeouts, and TessikError when the file cannot be
// written. A file at destination is replaced once the new body begins to
// arrive; a failure then removes the partly written file.
void fetch(const QString& url, const QString& destination, const Progress& onProgress, std::stop_token stop,
           Limits limits = {});

// Only HTTPS, or plain HTTP to this machine (the test server).
bool isAllowedAddress(const QString& url);

}
