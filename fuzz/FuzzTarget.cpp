/*
 * Keeps the list of registered targets, reports findings and cuts a fuzzer input into values.
 * Input's reads share one position that only moves forward, so the order of a target's calls
 * decides which bytes each value gets.
 */
#include "FuzzTarget.h"

#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fuzz {
namespace {
bool throwing = false;
}

// Static inside the function because Registration objects append during static initialisation,
// possibly before this file's own globals are set up.
QList<Registered>& targets() {
  static QList<Registered> list;
  return list;
}

void setThrowing(bool on) { throwing = on; }

void fail(const char* file, int line, const QString& what) {
  const std::string message = std::string(file) + ':' + std::to_string(line) + ": " + what.toStdString();
  if (throwing) throw Finding(message);
  std::fprintf(stderr, "==FINDING== %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

quint8 Input::byte() { return at_ < data_.size() ? quint8(data_[at_++]) : 0; }

quint16 Input::word() { return quint16(byte() | byte() << 8); }

double Input::raw() {
  unsigned char bytes[8] = {};
  for (unsigned char& b : bytes) b = byte();
  double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// From 0 to 10, a word of 13107 gives 2.
double Input::within(double low, double high) { return low + (high - low) * (word() / 65535.0); }

QString Input::text(int longest) {
  QByteArray bytes;
  while (at_ < data_.size() && bytes.size() < longest) {
    const char c = data_[at_++];
    // The 0 byte is consumed but left out of the text.
    if (c == 0) break;
    bytes += c;
  }
  return QString::fromUtf8(bytes);
}

QByteArray Input::rest() {
  const QByteArray tail = data_.mid(at_);
  at_ = data_.size();
  return tail;
}

}  // namespace Fuzz
