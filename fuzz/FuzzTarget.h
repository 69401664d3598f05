#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <string>

// One fuzz target per reader of outside input. A target feeds its bytes to the
// function the program calls and checks what the program relies on; a broken
// promise is a finding. The same targets run the stored corpus in the test suite.
namespace Fuzz {

using Target = void (*)(const QByteArray& data);

struct Registered {
  const char* name;  // also the corpus and dictionary name
  Target run;
};

QList<Registered>& targets();

struct Registration {
  Registration(const char* name, Target run) { targets().append({name, run}); }
};

// What fail() throws once throwing() is on (the corpus test); otherwise a
// finding is printed and the process aborts, which libFuzzer reports.
class Finding : public std::exception {
public:
  explicit Finding(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

private:
  std::string what_;
};

void setThrowing(bool on);
[[noreturn]] void fail(const char* file, int line, const QString& what);

// Reads a fuzzer input as a sequence of small values, for targets whose input
// is built from pieces rather than read as one document. Past the end every
// read gives zero or empty.
class Input {
public:
  explicit Input(const QByteArray& data) : data_(data) {}
  bool empty() const { return at_ >= data_.size(); }
  quint8 byte();
  quint16 word();
  // A double from eight raw bytes: any value, NaN and infinities included.
  double raw();
  // A fraction scaled into [low, high] from two bytes.
  double within(double low, double high);
  // Text up to the next 0 byte (or the end), at most `longest` bytes, as UTF-8.
  QString text(int longest = 64);
  QByteArray rest();

private:
  QByteArray data_;
  qsizetype at_ = 0;
};

}  // namespace Fuzz

#define FUZZ_CHECK(condition, what)                                     \
  do {                                                                  \
    if (!(condition)) ::Fuzz::fail(__FILE__, __LINE__, QString(what)); \
  } while (0)

#define TESSIK_FUZZ_TARGET(Name)                                                          \
  static void fuzz##Name(const QByteArray& data);                                         \
  [[maybe_unused]] static const ::Fuzz::Registration registration##Name(#Name, fuzz##Name); \
  static void fuzz##Name(const QByteArray& data)
