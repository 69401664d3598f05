/*
 * Runs the tests under a windowless Qt application; platform and home are set first because
 * QGuiApplication reads its environment when constructed.
 */
#include "Support/Sandbox.h"

#include <gmock/gmock.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TestSupport::isolateProcessHome();
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessik"));
  QCoreApplication::setApplicationName(QStringLiteral("Tessik"));
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
