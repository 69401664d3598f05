#pragma once

#include "Support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The Google Fonts service on the loopback server: the font settings point at
// it for its lifetime (make it after the test's Sandbox), and it answers in the
// service's own formats.
class GoogleFontsServer {
public:
  GoogleFontsServer();
  ~GoogleFontsServer();

  LoopbackHttpServer http;

  // A css2 answer like the service's for truetype clients: one upright block
  // per (weight, path on this server), in order, plus an italic block.
  static QByteArray stylesheetFor(const QString& family, const QList<std::pair<int, QString>>& files,
                                  const QString& origin);
  void serveStylesheet(const QString& family, const QList<std::pair<int, QString>>& files);
  void serveFont(const QString& path, const QByteArray& bytes);
  // A metadata answer (")]}'" line first) with one entry per JSON object text.
  void serveCatalog(const QList<QByteArray>& entries, int status = 200);
  int requestsTo(const QByteArray& path) const;
};
