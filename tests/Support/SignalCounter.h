#pragma once

#include <QObject>

// Counts the emissions of one signal (Qt Test's spy is not linked here).
class SignalCounter {
public:
  template <class Sender, class Signal>
  SignalCounter(const Sender* sender, Signal signal) {
    QObject::connect(sender, signal, &context_, [this] { ++count_; });
  }
  SignalCounter(const SignalCounter&) = delete;
  SignalCounter& operator=(const SignalCounter&) = delete;

  int count() const { return count_; }

private:
  QObject context_;
  int count_ = 0;
};
