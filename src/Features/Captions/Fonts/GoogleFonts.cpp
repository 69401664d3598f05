/*
 * Fetches the Google Fonts catalog, small preview fonts and whole families, and keeps them on
 * disk. Previews and installs share one path: build a stylesheet address, download the CSS, pick
 * the font addresses out of it, then download those from permitted origins and check the bytes.
 * The catalog and previews are cached, and previews also stay in a map in memory. An install
 * gathers its files in a staging folder and swaps that in as a whole. Registering the new files is
 * left to the caller, though the old ones are unregistered here.
 */
#include "Features/Captions/Fonts/GoogleFonts.h"

#include "Core/Background.h"
#include "Core/HTTP.h"
#include "Core/HTTPTransfer.h"
#include "Core/JsonFields.h"
#include "Core/Places.h"
#include "Core/StoredFile.h"
#include "Features/Captions/Fonts/CaptionFonts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace GoogleFonts {
namespace {

// Seven days in seconds: the age at which catalog() stops using its cache file without asking the
// server.
constexpr qint64 kFreshSeconds = 604800;
constexpr int kTimeoutMs = 60000;
constexpr int kPreviewCacheLimit = 600;

[[noreturn]] void fail(GoogleFontsError kind, const QString& message = {}) {
  static const QHash<GoogleFontsError, QString> sentences{
      {GoogleFontsError::badServerResponse, QStringLiteral("The server sent an answer that can't be used.")},
      {GoogleFontsError::cannotParseResponse, QStringLiteral("The server's answer couldn't be read.")},
      {GoogleFontsError::notJSON, QStringLiteral("The server's answer couldn't be read.")},
      {GoogleFontsError::unusableName, QStringLiteral("This font family can't be installed.")},
      {GoogleFontsError::fileSystem, QStringLiteral("Tessik couldn't save the font files.")},
      {GoogleFontsError::tooLarge, QStringLiteral("The server sent more than Tessik can use.")},
  };
  // A message given by the caller replaces the stock sentence for the kind.
  throw GoogleFontsFailure(kind, message.isEmpty() ? sentences.value(kind) : message);
}

QString origin(const char* key, const char* fallback) {
  QString value = QSettings().value(QLatin1String(key), QLatin1String(fallback)).toString();
  while (value.endsWith(QLatin1Char('/'))) value.chop(1);
  return value;
}

QString siteOrigin() { return origin(kSiteSetting, "https://fonts.google.com"); }
QString stylesheetOrigin() { return origin(kStylesheetSetting, "https://fonts.googleapis.com"); }

QString fontFileOrigin() { return origin(kFontFileSetting, "https://fonts.gstatic.com"); }

// Largest answers taken in, whole in memory.
constexpr qint64 kCatalogLimit = 64ll << 20;
constexpr qint64 kStylesheetLimit = 1ll << 20;
constexpr qint64 kFontLimit = 32ll << 20;

bool sameOrigin(const QUrl& url, const QUrl& origin) {
  return url.scheme() == origin.scheme() && url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 &&
         url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
             origin.port(origin.scheme() == QLatin1String("https") ? 443 : 80);
}

// Font addresses come from a downloaded stylesheet: only from the configured
// font-file host or the stylesheet service itself (a mirror or a test server).
bool mayFetchFontFrom(const QUrl& url) {
  return sameOrigin(url, QUrl(fontFileOrigin())) || sameOrigin(url, QUrl(stylesheetOrigin()));
}

// One GET on this (worker) thread, of at most limit bytes; throws HTTPFailure,
// Cancelled, badServerResponse or tooLarge.
QByteArray get(const QUrl& url, std::stop_token stop, bool asTessik, qint64 limit) {
  QByteArray body;
  bool tooLarge = false;
  const HTTPTransfer::Outcome outcome = HTTPTransfer::run(
      {url, asTessik ? QStringLiteral("Tessik") : QString(), {}, {.stallMs = kTimeoutMs}},
      [](int status) { return status == 200; },
      [&body, &tooLarge, limit](const QByteArray& piece, qint64 announced) {
        // The announced size refuses a large answer before its body is gathered. The running sum
        // holds the limit even when the size was not announced or was understated.
        if (announced > limit || body.size() + piece.size() > limit) {
          tooLarge = true;
          return false;
        }
        body += piece;
        return true;
      },
      stop);
  // Read before the outcome, so a transfer cut short by the limit is reported as tooLarge whatever
  // error it ended with.
  if (tooLarge) fail(GoogleFontsError::tooLarge);
  // No HTTP status arrived: a network error is passed on as such, and an end without one counts as
  // a bad response.
  if (outcome.status == 0) {
    if (outcome.error != QNetworkReply::NoError)
      std::rethrow_exception(HTTP::translated(outcome.error, outcome.errorText));
    fail(GoogleFontsError::badServerResponse);
  }
  // The status goes first, so a 404 becomes badServerResponse even though Qt also reports it as a
  // network error. The next line catches a 200 that broke off, so a partial body is never
  // returned.
  if (outcome.status != 200) fail(GoogleFontsError::badServerResponse);
  if (outcome.error != QNetworkReply::NoError) std::rethrow_exception(HTTP::translated(outcome.error, outcome.errorText));
  return body;
}

QString encoded(const QString& text) {
  QString out;
  // Works on UTF-8 bytes, so one letter may give several escapes: "é" becomes "%C3%A9". Only ASCII
  // letters and digits stay as they are; "Bebas Neue" becomes "Bebas+Neue" and a hyphen "%2D".
  for (char c : text.toUtf8()) {
    const uchar u = uchar(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) out += QLatin1Char(c);
    else if (u == ' ') out += QLatin1Char('+');
    else out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

// Stricter than toLongLong(), which also accepts surrounding spaces.
bool isWholeInteger(const QString& key) {
  static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
  return pattern.match(key).hasMatch();
}

QList<GoogleFamily> readCache(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
  if (!doc.isArray()) return {};
  QList<GoogleFamily> families;
  for (const QJsonValue& v : doc.array()) {
    const auto family = v.isObject() ? googleFamilyFromJson(v.toObject()) : std::nullopt;
    // One bad entry discards the whole list. catalog() takes an empty result as no cache and
    // downloads again.
    if (!family) return {};
    families.append(*family);
  }
  return families;
}

void writeCache(const QString& file, const QList<GoogleFamily>& families) {
  QJsonArray array;
  for (const GoogleFamily& f : families) array.append(toJson(f));
  StoredFile::writeAtomically(file, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The map has no lock. preview() keeps to this by letting its background work return plain bytes
// and storing the font in the completion callback.
QHash<QString, QRawFont>& previews() {
  static QHash<QString, QRawFont> map;
  return map;
}

std::optional<QRawFont> storePreview(const QString& name, const QByteArray& bytes) {
  QRawFont font(bytes, 17);
  if (!font.isValid()) return std::nullopt;
  // Tested before the insert, so the map reaches 601 entries and the next new preview empties it
  // and starts again at one. Fonts already handed out are separate QRawFont objects and stay
  // valid.
  if (previews().size() > kPreviewCacheLimit) previews().clear();
  previews().insert(name, font);
  return font;
}

QByteArray downloadPreview(const GoogleFamily& family, const QString& file, std::stop_token stop) {
  // The family name is also passed as the text, which asks the service for just the letters needed
  // to write that name. The resulting file is no substitute for the installed font.
  const QString css = QString::fromUtf8(
      get(stylesheet(family.name, {family.previewWeight()}, family.name), stop, true, kStylesheetLimit));
  const QList<FontFile> list = fontFiles(css);
  // One weight was asked for, so the first address is enough. Empty bytes mean no preview, both
  // here and for data that is not a font.
  if (list.isEmpty() || !mayFetchFontFrom(list.first().url)) return {};
  QByteArray bytes = get(list.first().url, stop, true, kFontLimit);
  // Only a real font is kept: a stored error page would block this preview for good.
  if (!CaptionFonts::isFont(bytes)) return {};
  StoredFile::writeAtomically(file, bytes);
  return bytes;
}

// Removes a folder when the install leaves, however it leaves.
struct FolderGuard {
  // Clearing the path disarms the guard; that is done once the folder has moved elsewhere or was
  // never made.
  QString path;
  ~FolderGuard() {
    if (!path.isEmpty()) QDir(path).removeRecursively();
  }
};

// Staging lives beside the font folder, on the same file system, so that the
// swap is a rename; outside it, so a leftover is never registered at start.
QString stagingFolder(const QString& prefix) {
  // The fresh UUID keeps installs that run at the same time, and leftovers of earlier ones, out of
  // each other's folders.
  return Places::applicationSupport() + QStringLiteral("/FontStaging/") + prefix +
         JsonFields::uuidText(QUuid::createUuid());
}

bool moveFolder(const QString& from, const QString& to) {
  // The destination must not exist yet: the fallback below would mix its files with those already
  // there, and QFile::copy() refuses a name that is taken.
  if (QDir().rename(from, to)) return true;
  // Another file system: copy the (flat) folder, then drop the source.
  if (!QDir().mkpath(to)) return false;
  for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (!QFile::copy(entry.filePath(), to + QLatin1Char('/') + entry.fileName())) {
      // A half-filled destination is removed, so the caller finds either the whole folder or none
      // and can put the old one back.
      QDir(to).removeRecursively();
      return false;
    }
  }
  QDir(from).removeRecursively();
  return true;
}

}

QUrl catalogURL() { return QUrl(siteOrigin() + QStringLiteral("/metadata/fonts")); }

const QStringList& popular() {
  static const QStringList names{
      "Montserrat", "Poppins",     "Anton",      "Bebas Neue",  "Archivo Black",  "Oswald",           "Inter",
      "Bangers",    "Luckiest Guy", "Lilita One", "Rubik",       "Kanit",          "Titan One",        "Passion One",
      "League Spartan", "Barlow Condensed", "Fredoka", "Teko", "Bricolage Grotesque", "Roboto"};
  return names;
}

QList<GoogleFamily> parse(const QByteArray& body) {
  QByteArray json = body;
  // The answer may open with a line that is not JSON; everything through its line break is
  // dropped. Without a line break the text stays as it is and fails as notJSON.
  if (json.startsWith(")]}'")) {
    const qsizetype newline = json.indexOf('\n');
    if (newline >= 0) json = json.mid(newline + 1);
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) fail(GoogleFontsError::notJSON, error.errorString());
  if (!doc.isObject() || !doc.object().value(QStringLiteral("familyMetadataList")).isArray())
    fail(GoogleFontsError::cannotParseResponse);
  QList<GoogleFamily> families;
  for (const QJsonValue& value : doc.object().value(QStringLiteral("familyMetadataList")).toArray()) {
    // An entry that is not an object rejects the whole answer, while an object that lacks a name
    // or faces is merely skipped.
    if (!value.isObject()) fail(GoogleFontsError::cannotParseResponse);
    const QJsonObject entry = value.toObject();
    const QJsonValue name = entry.value(QStringLiteral("family"));
    const QJsonValue fonts = entry.value(QStringLiteral("fonts"));
    if (!name.isString() || !fonts.isObject()) continue;
    if (entry.value(QStringLiteral("isBrandFont")).toBool(false)) continue;
    GoogleFamily family;
    family.name = name.toString();
    // The keys of "fonts" are the weights. One such as "400i" is not a whole number and is left
    // out, and a family with no usable key is dropped.
    for (const QString& key : fonts.toObject().keys()) {
      bool ok = false;
      const qint64 weight = key.toLongLong(&ok);
      // CSS weights run from 1 to 1000; anything else names no face to ask for.
      if (ok && isWholeInteger(key) && weight >= 1 && weight <= 1000) family.weights.append(weight);
    }
    if (family.weights.isEmpty()) continue;
    // Object keys come in text order, where "1000" precedes "200". previewWeight() relies on
    // ascending numbers to prefer the lighter weight on a tie.
    std::sort(family.weights.begin(), family.weights.end());
    family.category = entry.value(QStringLiteral("category")).toString();
    const QJsonValue popularity = entry.value(QStringLiteral("popularity"));
    // A whole rank within what the catalog cache keeps exactly (googleFamilyFromJson).
    if (popularity.isDouble() && popularity.toDouble() == double(popularity.toInteger()) &&
        std::abs(popularity.toDouble()) <= 9.0e15)
      family.popularity = popularity.toInteger();
    families.append(family);
  }
  // Stable, so families of equal rank, such as those left at the default, keep the server's order.
  std::stable_sort(families.begin(), families.end(),
                   [](const GoogleFamily& a, const GoogleFamily& b) { return a.popularity < b.popularity; });
  return families;
}

QString catalogCacheFile() { return Places::caches() + QStringLiteral("/google-fonts.json"); }

QList<GoogleFamily> catalog(std::stop_token stop) {
  const QString file = catalogCacheFile();
  const QFileInfo info(file);
  // The file is rewritten after each successful download, so its modification time serves as the
  // age of the catalog.
  const std::optional<QDateTime> date = info.exists() ? std::optional(info.lastModified()) : std::nullopt;
  const QList<GoogleFamily> cached = readCache(file);
  // An empty list never counts as fresh, so a damaged cache leads to a download however new it is.
  if (date && date->secsTo(QDateTime::currentDateTime()) < kFreshSeconds && !cached.isEmpty()) return cached;
  try {
    const QList<GoogleFamily> families = parse(get(catalogURL(), stop, false, kCatalogLimit));
    writeCache(file, families);
    return families;
  } catch (const Cancelled&) {
    // Cancelling must reach the caller as such and not be answered with the old list.
    throw;
  } catch (...) {
    // After any other failure an outdated catalog, however old, is preferred to none; the error
    // goes on only when there is nothing cached.
    if (!cached.isEmpty()) return cached;
    throw;
  }
}

QUrl stylesheet(const QString& family, const QList<qint64>& weights, const std::optional<QString>& text) {
  QStringList numbers;
  for (qint64 w : weights) numbers.append(QString::number(w));
  // For "Bebas Neue" with 400 and 700 this gives "family=Bebas+Neue:wght@400;700". The weights go
  // out in the order given.
  QString query = QStringLiteral("family=") + encoded(family) + QStringLiteral(":wght@") + numbers.join(';');
  if (text) query += QStringLiteral("&text=") + encoded(*text);
  QUrl url(stylesheetOrigin());
  // Appended to the path already there, so a configured origin that has a path of its own keeps
  // it.
  url.setPath(url.path() + QStringLiteral("/css2"));
  url.setQuery(query, QUrl::TolerantMode);
  return url;
}

QList<FontFile> fontFiles(const QString& css) {
  static const QRegularExpression weightPattern(QStringLiteral("font-weight:\\s*\\d+"));
  static const QRegularExpression urlPattern(QStringLiteral("url\\([^)]+\\)"));
  static const QRegularExpression digits(QStringLiteral("\\d+"));
  QList<FontFile> files;
  // Each piece after the first begins just behind an "@font-face" and runs to the next, so a
  // weight and an address found in one piece belong to the same face.
  for (const QString& piece : css.split(QStringLiteral("@font-face"))) {
    if (piece.contains(QLatin1String("font-style: italic"))) continue;
    const QRegularExpressionMatch weightMatch = weightPattern.match(piece);
    const QRegularExpressionMatch urlMatch = urlPattern.match(piece);
    if (!weightMatch.hasMatch() || !urlMatch.hasMatch()) continue;
    bool ok = false;
    qint64 weight = digits.match(weightMatch.captured()).captured().toLongLong(&ok);
    // The pattern has already found digits, so the conversion fails only on a number too large for
    // 64 bits.
    if (!ok) weight = 400;
    // Cuts the four characters "url(" from the front and the closing bracket from the end.
    const QString address = urlMatch.captured().mid(4).chopped(1);
    const QUrl url(address, QUrl::StrictMode);
    // A relative address has no scheme and is skipped, as nothing here resolves it against the
    // stylesheet.
    if (!url.isValid() || url.scheme().isEmpty()) continue;
    files.append({weight, url});
  }
  return files;
}

QString previewFile(const GoogleFamily& family) {
  // The weight is part of the name, so a family whose preview weight changes gets a new file
  // instead of the old face.
  return Places::caches() + QStringLiteral("/FontPreviews/") + CaptionFonts::folderName(family.name) +
         QLatin1Char('-') + QString::number(family.previewWeight()) + QStringLiteral(".ttf");
}

std::optional<QRawFont> cachedPreview(const QString& name) {
  const auto it = previews().constFind(name);
  if (it == previews().cend()) return std::nullopt;
  return *it;
}

int previewCacheSize() { return int(previews().size()); }

void preview(const GoogleFamily& family, QObject* receiver, std::function<void(std::optional<QRawFont>)> done) {
  // Looks in memory, then on disk, then online. In the first two cases done runs before preview()
  // returns, so callers must be ready for an immediate answer.
  if (auto font = cachedPreview(family.name)) return done(font);
  const QString file = previewFile(family);
  QFile in(file);
  if (in.open(QIODevice::ReadOnly)) {
    if (auto font = storePreview(family.name, in.readAll())) return done(font);
    // A damaged file would stand in for this preview for good: it is fetched again.
    in.close();
    QFile::remove(file);
  }
  const Background::Task task = Background::run(
      receiver,
      [family, file](std::stop_token stop) {
        // Any failure, cancelling included, becomes empty bytes, which the callback reports as no
        // preview.
        try {
          return downloadPreview(family, file, stop);
        } catch (...) {
          return QByteArray();
        }
      },
      [name = family.name, done](Background::Outcome<QByteArray> outcome) {
        const QByteArray bytes = outcome.ok() ? outcome.get() : QByteArray();
        done(bytes.isEmpty() ? std::nullopt : storePreview(name, bytes));
      });
  // Nobody is left to show it: the download ends rather than outliving its
  // browser (and, at quit, the application).
  QObject::connect(receiver, &QObject::destroyed, [task] { task.cancel(); });
}

QStringList install(const GoogleFamily& family, const std::function<void(double)>& progress, std::stop_token stop) {
  const QString css =
      QString::fromUtf8(get(stylesheet(family.name, family.weights), stop, true, kStylesheetLimit));
  const QList<FontFile> list = fontFiles(css);
  if (list.isEmpty()) fail(GoogleFontsError::cannotParseResponse);
  // An empty folder name would make the swap below replace the whole Google folder.
  const QString folder = CaptionFonts::folderName(family.name);
  if (folder.isEmpty()) fail(GoogleFontsError::unusableName);

  // Every throw from here on also removes the staged files, and the installed family stays
  // untouched until the swap.
  FolderGuard download{stagingFolder(QStringLiteral("tessik-font-"))};
  if (!QDir().mkpath(download.path)) {
    download.path.clear();
    fail(GoogleFontsError::fileSystem);
  }
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Checked before each file, so a cancelled install does not start another download.
    if (stop.stop_requested()) throw Cancelled();
    if (!mayFetchFontFrom(list[i].url)) fail(GoogleFontsError::badServerResponse);
    const QByteArray bytes = get(list[i].url, stop, true, kFontLimit);
    if (!CaptionFonts::isFont(bytes)) fail(GoogleFontsError::badServerResponse);
    QFile out(download.path + QLatin1Char('/') + folder + QLatin1Char('-') + QString::number(list[i].weight) +
              QStringLiteral(".ttf"));
    // A short write counts as a failure too, so a cut-off font never reaches the swap.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
      fail(GoogleFontsError::fileSystem);
    out.close();
    // Counts files, not bytes: four files report 0.25, 0.5, 0.75 and 1. The last report comes
    // before the swap, so 1 does not yet mean installed.
    if (progress) progress(double(i + 1) / double(list.size()));
  }

  const QString google = CaptionFonts::directory() + QStringLiteral("/Google");
  // A rename creates no parent folders, so this one must exist before the swap.
  if (!QDir().mkpath(google)) fail(GoogleFontsError::fileSystem);
  const QString target = google + QLatin1Char('/') + folder;
  // Listed while the folder is still in place: the same paths are needed to unregister the old
  // fonts and, if the swap fails, to register them again.
  const QStringList old = CaptionFonts::files(target);
  FolderGuard backup;
  if (QFileInfo::exists(target)) {
    // The FontStaging folder above this path already exists, because the download folder was
    // created inside it.
    backup.path = stagingFolder(QStringLiteral("tessik-font-old-"));
    CaptionFonts::unregisterFiles(old);
    if (!QDir().rename(target, backup.path)) {
      backup.path.clear();
      CaptionFonts::registerFiles(old);
      fail(GoogleFontsError::fileSystem);
    }
  }
  if (!moveFolder(download.path, target)) {
    // Puts the old family back under its former path and registers it again. The guard is disarmed
    // only after that rename succeeds.
    if (!backup.path.isEmpty() && QDir().rename(backup.path, target)) {
      backup.path.clear();
      CaptionFonts::registerFiles(old);
    }
    fail(GoogleFontsError::fileSystem);
  }
  // The staging folder has become the target, so its guard has nothing left to remove. The backup
  // guard stays armed and deletes the replaced version on return.
  download.path.clear();
  return CaptionFonts::files(target);
}

}
