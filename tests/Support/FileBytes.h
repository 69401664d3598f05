#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace TestSupport {

// The whole file; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// bytes letters "abc…z" repeated: a body whose every piece is told apart by its place.
inline QByteArray letters(int bytes) {
  QByteArray data(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i) data[i] = char('a' + i % 26);
  return data;
}

}
