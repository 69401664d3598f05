#pragma once

#include "Core/Errors.h"
#include "Features/Captions/Fonts/GoogleFamily.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

enum class GoogleFontsError {
  badServerResponse,    // not an HTTP 200 answer, or a file that is not a font
  cannotParseResponse,  // no family list, or a stylesheet without usable font files
  notJSON,              // the message is the JSON reader's own
  unusableName,         // the family name makes no folder name
  fileSystem,
  tooLarge,  // an answer over its size limit (catalog 64 MB, stylesheet 1 MB, font 32 MB)
};

using GoogleFontsFailure = CaseError<GoogleFontsError>;

// The Google Fonts web service: the family catalog (cached for seven days),
// stylesheets, installs into <font folder>/Google and small preview fonts.
// The service origins are settings (QSettings keys below), so tests and
// mirrors can point them elsewhere. Font files are fetched only from the font
// file origin or the stylesheet origin.
namespace GoogleFonts {

inline constexpr char kSiteSetting[] = "googleFontsSite";              // "/metadata/fonts" lives here
inline constexpr char kStylesheetSetting[] = "googleFontsStylesheets";  // "/css2" lives here
inline constexpr char kFontFileSetting[] = "googleFontsFiles";  // where stylesheets' font files live

QUrl catalogURL();
// The 20 families the font browser shows first, in order.
const QStringList& popular();

// Reads the metadata document (an optional ")]}'" line first) into families
// sorted by popularity, stable. Throws GoogleFontsFailure.
QList<GoogleFamily> parse(const QByteArray& body);

// Caches/Tessik/google-fonts.json.
QString catalogCacheFile();
// The catalog: the cache when under seven days old and not empty, else
// downloaded (and cached); a failed download falls back to a stale non-empty
// cache. Blocking: call it on a worker thread. Throws HTTPFailure,
// GoogleFontsFailure or Cancelled.
QList<GoogleFamily> catalog(std::stop_token stop = {});

// The css2 address for a family, weights (in the given order) and an optional
// text subset.
QUrl stylesheet(const QString& family, const QList<qint64>& weights, const std::optional<QString>& text = {});

struct FontFile {
  qint64 weight = 400;
  QUrl url;
  bool operator==(const FontFile&) const = default;
};
// The upright @font-face blocks of a stylesheet, in order.
QList<FontFile> fontFiles(const QString& css);

// Caches/Tessik/FontPreviews/<folder name>-<preview weight>.ttf
QString previewFile(const GoogleFamily& family);
// A preview already in memory (GUI thread).
std::optional<QRawFont> cachedPreview(const QString& name);
int previewCacheSize();
// The family's name set in a 17-pixel subset of its preview weight: from
// memory, else the preview file, else downloaded (off the GUI thread). done runs
// on the receiver's thread, none when no preview can be had; a download stops
// when the receiver is destroyed. GUI thread only.
void preview(const GoogleFamily& family, QObject* receiver, std::function<void(std::optional<QRawFont>)> done);

// Downloads every upright weight of the family and puts it in place of any
// installed copy in <font folder>/Google/<folder name>; answers the installed
// files (not yet registered). progress gets (i + 1) / n after each file, on the
// calling thread. Blocking: call it on a worker thread. Throws HTTPFailure,
// GoogleFontsFailure or Cancelled; a failure keeps the installed copy as it was.
QStringList install(const GoogleFamily& family, const std::function<void(double)>& progress,
                    std::stop_token stop = {});

}
