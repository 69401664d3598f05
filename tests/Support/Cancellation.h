#pragma once

#include "Core/Errors.h"
#include "Core/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <stop_token>

namespace TestSupport {

// A named pipe that nobody writes: a helper reading it waits until stopped.
inline QString neverEndingInput(const QString& folder, const QString& name = QStringLiteral("never.wav")) {
  const QString path = QDir(folder).filePath(name);
  EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  return path;
}

// Runs run(stop_token) on another thread until its helper is running, stops
// it, and checks that it ends in Cancelled with no helper left behind.
template <class Run>
void expectStopEndsHelper(Run run) {
  std::stop_source stop;
  auto done = std::async(std::launch::async, [&] { run(stop.get_token()); });
  for (int i = 0; i < 200 && ProcessRunner::runningCount() == 0; ++i) QThread::msleep(10);
  ASSERT_EQ(ProcessRunner::runningCount(), 1u);
  stop.request_stop();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(6)), std::future_status::ready);
  EXPECT_THROW(done.get(), Cancelled);
  EXPECT_EQ(ProcessRunner::runningCount(), 0u);
}

}
