// Build-time tool for the desktop integration files:
//   desktop-entry TEMPLATE OUT   fills @MIME_TYPES@ with the MIME types of every
//                                video and audio extension the program accepts
//   icon SVG SIZE OUT            renders the brand mark as a SIZE x SIZE PNG
#include "Features/Files/MediaKind.h"

#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "desktop-files: %s\n", qPrintable(message));
  return 1;
}

// Every video/ and audio/ type the MIME database gives an extension ("ts" is
// also a Qt translation source, which is left out). An extension without such
// a type fails the build rather than silently dropping out of the entry.
std::optional<QStringList> mimeTypes(QString& unknown) {
  const QMimeDatabase db;
  QStringList types;
  for (MediaKind kind : {MediaKind::video, MediaKind::audio}) {
    for (const QString& extension : extensions(kind)) {
      bool found = false;
      for (const QMimeType& type : db.mimeTypesForFileName(QStringLiteral("file.") + extension)) {
        const QString name = type.name();
        if (!name.startsWith(u"video/") && !name.startsWith(u"audio/")) continue;
        found = true;
        if (!types.contains(name)) types.append(name);
      }
      if (!found) {
        unknown = extension;
        return std::nullopt;
      }
    }
  }
  return types;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

int desktopEntry(const QString& templatePath, const QString& out) {
  QFile in(templatePath);
  if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(templatePath));
  QString text = QString::fromUtf8(in.readAll());
  if (!text.contains(u"@MIME_TYPES@")) return fail(QStringLiteral("%1 has no @MIME_TYPES@").arg(templatePath));
  QString unknown;
  const auto types = mimeTypes(unknown);
  if (!types) return fail(QStringLiteral("no video or audio MIME type is known for .%1").arg(unknown));
  text.replace(QStringLiteral("@MIME_TYPES@"), types->join(u';') + u';');
  if (!writeFile(out, text.toUtf8())) return fail(QStringLiteral("cannot write %1").arg(out));
  return 0;
}

int icon(const QString& svg, int size, const QString& out) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return fail(QStringLiteral("cannot read %1").arg(svg));
  if (size < 1) return fail(QStringLiteral("bad icon size"));
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  if (!image.save(out, "PNG")) return fail(QStringLiteral("cannot write %1").arg(out));
  return 0;
}

}

int main(int argc, char** argv) {
  const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (command == u"desktop-entry" && argc == 4)
    return desktopEntry(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (command == u"icon" && argc == 5)
    return icon(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                QString::fromLocal8Bit(argv[4]));
  return fail(QStringLiteral("usage: desktop-entry TEMPLATE OUT | icon SVG SIZE OUT"));
}
