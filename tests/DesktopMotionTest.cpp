/*
 * Checks that a desktop setting's reply yields its boolean whether it comes bare or inside one or
 * two QDBusVariant layers, and yields no value for a string or an empty QVariant.
 */
#include "DesktopMotion.h"

#include <gtest/gtest.h>

#include <QDBusVariant>

TEST(DesktopMotionTest, ThePortalsAnswerIsUnwrappedToABoolean) {
  const QVariant once = QVariant::fromValue(QDBusVariant(QVariant(false)));
  const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(true)))));
  EXPECT_EQ(DesktopMotion::animationsEnabled(QVariant(true)), true);
  EXPECT_EQ(DesktopMotion::animationsEnabled(once), false);
  EXPECT_EQ(DesktopMotion::animationsEnabled(twice), true);
  EXPECT_EQ(DesktopMotion::animationsEnabled(QVariant(QStringLiteral("true"))), std::nullopt);
  EXPECT_EQ(DesktopMotion::animationsEnabled(QVariant()), std::nullopt);
}
