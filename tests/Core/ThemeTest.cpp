#include "Core/Theme.h"

#include "Support/Pixels.h"

#include <gtest/gtest.h>

TEST(ThemeTest, OpaqueTokensRenderTheirExactBytes) {
  const struct {
    const char* name;
    QColor token;
    QRgb bytes;
  } rows[] = {
      {"shell", Theme::shell, 0x131313},         {"panel", Theme::panel, 0x181818},
      {"card", Theme::card, 0x1D1D1D},           {"control", Theme::control, 0x202020},
      {"raised", Theme::raised, 0x2A2A2A},       {"ink", Theme::ink, 0xF2F2F2},
      {"inverse", Theme::inverse, 0x141414},     {"textSecondary", Theme::textSecondary, 0xA6A6A6},
      {"textTertiary", Theme::textTertiary, 0x8C8C8C}, {"iconMuted", Theme::iconMuted, 0x7D7D7D},
      {"brand", Theme::brand, 0xFF6A1F},         {"azure", Theme::azure, 0x3D9BFF},
      {"success", Theme::success, 0x3DD68C},     {"danger", Theme::danger, 0xFF6369},
      {"dangerText", Theme::dangerText, 0xFF9592},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.token.alpha(), 255);
    EXPECT_EQ(TestSupport::composited(Qt::black, row.token), 0xFF000000u | row.bytes);
  }
  EXPECT_NE(Theme::inverse, Theme::shell);
}

TEST(ThemeTest, TranslucentTokensLightenTowardsWhite) {
  const struct {
    const char* name;
    QColor token;
    double opacity;
  } rows[] = {
      {"fill", Theme::fill, 0.06},   {"fillHover", Theme::fillHover, 0.10}, {"rowHover", Theme::rowHover, 0.04},
      {"track", Theme::track, 0.09}, {"hairline", Theme::hairline, 0.05},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.token.red(), 255);
    EXPECT_EQ(row.token.green(), 255);
    EXPECT_EQ(row.token.blue(), 255);
    EXPECT_NEAR(row.token.alphaF(), row.opacity, 1e-4);
    // Over the shell the result stays neutral grey, the opacity's share of the way to white.
    const QRgb px = TestSupport::composited(Theme::shell, row.token);
    EXPECT_EQ(qRed(px), qGreen(px));
    EXPECT_EQ(qGreen(px), qBlue(px));
    EXPECT_NEAR(qRed(px), 0x13 + row.opacity * (255 - 0x13), 1.0);
  }
}

TEST(ThemeTest, TypeScaleStepsInOrder) {
  const struct {
    TypeStyle style;
    TypeMetrics expected;
  } rows[] = {
      {TypeStyle::pageTitle, {28, 600}}, {TypeStyle::dialogTitle, {16, 600}}, {TypeStyle::headline, {14, 600}},
      {TypeStyle::body, {14, 400}},      {TypeStyle::bodyMedium, {14, 500}},  {TypeStyle::callout, {13, 400}},
      {TypeStyle::calloutMedium, {13, 500}}, {TypeStyle::footnote, {12, 400}}, {TypeStyle::footnoteMedium, {12, 500}},
      {TypeStyle::micro, {11, 600}},
  };
  int step = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(step);
    EXPECT_EQ(static_cast<int>(row.style), step++);
    EXPECT_EQ(metrics(row.style), row.expected);
  }
}

TEST(ThemeTest, PillRoundsTheShorterSide) {
  const QRectF wide(0, 0, 100, 30);
  const QPainterPath pill = Theme::pill(wide);
  EXPECT_EQ(pill.boundingRect(), wide);
  // A capsule's corner lies on a 15-radius circle: the box corner is outside, the end cap's middle inside.
  EXPECT_FALSE(pill.contains(QPointF(1, 1)));
  EXPECT_TRUE(pill.contains(QPointF(1, 15)));
  EXPECT_TRUE(pill.contains(QPointF(50, 1)));
}

TEST(ThemeTest, ContinuousCornersStayInsideTheRectangleAndEaseIn) {
  const QRectF card(0, 0, 300, 200);
  const QPainterPath path = Theme::continuous(card, 16);
  EXPECT_EQ(path.boundingRect(), card);
  // Deeper into the corner than a circular arc of the same radius, yet the sides are straight past 1.53 radii.
  QPainterPath circular;
  circular.addRoundedRect(card, 16, 16);
  EXPECT_TRUE(circular.contains(QPointF(4.8, 4.8)));
  EXPECT_FALSE(path.contains(QPointF(4.8, 4.8)));
  EXPECT_TRUE(path.contains(QPointF(25, 0.5)));
  EXPECT_TRUE(path.contains(QPointF(150, 100)));
  // Too short for continuous corners: a plain rounded rectangle of the capped radius.
  EXPECT_EQ(Theme::continuous(QRectF(0, 0, 20, 20), 10).boundingRect(), QRectF(0, 0, 20, 20));
  EXPECT_TRUE(Theme::continuous(QRectF(0, 0, 20, 20), 0).contains(QPointF(0.5, 0.5)));
}
