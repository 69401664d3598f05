#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one error type the program throws: it carries the user-facing sentence
// (what() is that sentence in UTF-8). CaseError<E> adds the case of a small
// error enumeration so callers can tell failures apart.
class TessikError : public std::exception {
public:
  explicit TessikError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const char* what() const noexcept override { return utf8_.constData(); }
  const QString& message() const noexcept { return message_; }

private:
  QString message_;
  QByteArray utf8_;
};

template <class Case>
class CaseError : public TessikError {
public:
  CaseError(Case kind, QString message) : TessikError(std::move(message)), kind_(kind) {}
  Case kind() const noexcept { return kind_; }

private:
  Case kind_;
};

// Cancellation: its own type, never shown to the user.
class Cancelled : public std::exception {
public:
  const char* what() const noexcept override { return "cancelled"; }
};
