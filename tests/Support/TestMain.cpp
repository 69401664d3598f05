#include "Core/Background.h"
#include "Support/Sandbox.h"

#include <gmock/gmock.h>

// Built twice: the engine tests need only Qt Gui, the UI tests a widget application.
#ifdef TESSIK_WIDGET_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TestSupport::isolateProcessHome();
  TestApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationName(QStringLiteral("Tessik"));
  ::testing::InitGoogleMock(&argc, argv);
  const int code = RUN_ALL_TESTS();
  // As the program does: background work ends before the application object
  // goes (bounded, so that a job a failed test left blocked cannot hang the run).
  Background::pool().waitForDone(10'000);
  return code;
}
