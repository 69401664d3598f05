/*
 * Plays the font service on a local HTTP server. Construction writes the server's address into the
 * application settings for both the site and the stylesheets, and destruction removes those keys.
 * In between, a test registers stylesheets, font bytes and a catalog, then counts the requests
 * that arrived.
 */
#include "Support/GoogleFontsServer.h"

#include "Features/Captions/Fonts/GoogleFonts.h"

#include <QSettings>

GoogleFontsServer::GoogleFontsServer() {
  QSettings settings;
  settings.setValue(GoogleFonts::kSiteSetting, http.url());
  settings.setValue(GoogleFonts::kStylesheetSetting, http.url());
}

GoogleFontsServer::~GoogleFontsServer() {
  QSettings settings;
  settings.remove(GoogleFonts::kSiteSetting);
  settings.remove(GoogleFonts::kStylesheetSetting);
}

QByteArray GoogleFontsServer::stylesheetFor(const QString& family, const QList<std::pair<int, QString>>& files,
                                            const QString& origin) {
  QByteArray css;
  for (const auto& [weight, path] : files) {
    // The italic block comes before the upright one of the same weight, so a reader that takes the
    // first match without checking the style ends up with /italic.ttf.
    css += "/* latin */\n@font-face {\n  font-family: '" + family.toUtf8() + "';\n  font-style: italic;\n"
           "  font-weight: " + QByteArray::number(weight) + ";\n  src: url(" + origin.toUtf8() +
           "/italic.ttf) format('truetype');\n}\n";
    css += "/* latin */\n@font-face {\n  font-family: '" + family.toUtf8() + "';\n  font-style: normal;\n"
           "  font-weight: " + QByteArray::number(weight) + ";\n  font-display: swap;\n  src: url(" +
           origin.toUtf8() + path.toUtf8() + ") format('truetype');\n}\n";
  }
  return css;
}

void GoogleFontsServer::serveStylesheet(const QString& family, const QList<std::pair<int, QString>>& files) {
  http.route("/css2", {200, stylesheetFor(family, files, http.url()), {{"Content-Type", "text/css; charset=utf-8"}}});
}

void GoogleFontsServer::serveFont(const QString& path, const QByteArray& bytes) {
  http.route(path.toUtf8(), {200, bytes, {{"Content-Type", "font/ttf"}}});
}

void GoogleFontsServer::serveCatalog(const QList<QByteArray>& entries, int status) {
  // The prefix line makes the body invalid JSON until the reader strips it.
  http.route("/metadata/fonts",
             {status, ")]}'\n{\"familyMetadataList\":[" + entries.join(',') + "],\"promotedScript\":null}",
              {{"Content-Type", "application/json; charset=utf-8"}}});
}

int GoogleFontsServer::requestsTo(const QByteArray& path) const {
  int count = 0;
  for (const HttpRequestRecord& r : http.requests())
    if (r.target == path || r.target.startsWith(path + "?")) ++count;
  return count;
}
