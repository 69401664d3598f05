#include "Features/Captions/Engine/CueLayout.h"

#include "Features/Captions/Fonts/CaptionFonts.h"

#include <gtest/gtest.h>

namespace {

QFont montserrat() { return CaptionFonts::font(QStringLiteral("Montserrat-Black"), 64); }

TEST(CaptionTypesetterTest, WidthScalesExactlyWithFractionalEm) {
  const double at104 = CaptionTypesetter::line(QStringLiteral("Captions"), montserrat(), 104, 0).width;
  const double at69 = CaptionTypesetter::line(QStringLiteral("Captions"), montserrat(), 104 * 2.0 / 3, 0).width;
  ASSERT_GT(at104, 100);
  // A whole-pixel font size would shape at 69 px and come out 0.5 % narrow.
  EXPECT_NEAR(at69, at104 * 2.0 / 3, 0.05);
}

TEST(CaptionTypesetterTest, KernFollowsEveryGlyphButTheLastCounts) {
  struct Row {
    const char* text;
    int kerns;  // kerns counted in the width
  };
  const Row rows[] = {{"Hello", 4}, {"A", 0}, {" ", 1}, {"", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const QString text = QString::fromUtf8(row.text);
    const double plain = CaptionTypesetter::line(text, montserrat(), 64, 0).width;
    const double kerned = CaptionTypesetter::line(text, montserrat(), 64, 3).width;
    EXPECT_NEAR(kerned - plain, 3.0 * row.kerns, 1e-6);
  }
  // Glyphs move apart by the kern; a large negative kern never gives a negative width.
  const CaptionLine spaced = CaptionTypesetter::line(QStringLiteral("ab"), montserrat(), 64, 10);
  const CaptionLine tight = CaptionTypesetter::line(QStringLiteral("ab"), montserrat(), 64, 0);
  EXPECT_NEAR(spaced.runs[0].positions()[1].x() - tight.runs[0].positions()[1].x(), 10, 1e-6);
  EXPECT_EQ(CaptionTypesetter::line(QStringLiteral("ab"), montserrat(), 64, -500).width, 0);
}

TEST(CaptionTypesetterTest, OutlineSitsOnTheBaselineWithYUp) {
  const CaptionLine line = CaptionTypesetter::line(QStringLiteral("Hg"), montserrat(), 100, 0);
  const std::optional<QPainterPath> path = CaptionTypesetter::outline(line, QStringLiteral("Hg"));
  ASSERT_TRUE(path.has_value());
  const QRectF box = path->boundingRect();
  // Cap height above the baseline, the descender of g below it.
  EXPECT_GT(box.bottom(), 60);
  EXPECT_LT(box.top(), -10);
  EXPECT_NEAR(box.left(), 0, 12);
  EXPECT_EQ(path->fillRule(), Qt::WindingFill);
}

TEST(CaptionTypesetterTest, GlyphWithoutOutlineLeavesTheWordWithoutPath) {
  struct Row {
    const char* font;
    const char* text;
    bool hasPath;
    bool empty;
    bool colour;
  };
  const Row rows[] = {
      {"NotoColorEmoji", "\xF0\x9F\x98\x80", false, false, true},      // a colour emoji
      {"Montserrat-Black", "\xF0\x9F\x98\x80", false, false, true},    // from the colour face
      {"Montserrat-Black", "\xE2\x9C\x8C\xEF\xB8\x8F", false, false, true},  // text sign as emoji
      {"Montserrat-Black", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", true, false, true},  // letter and toned emoji
      {"Montserrat-Black", "   ", true, true, false},  // spaces only
      {"Montserrat-Black", "a b", true, false, false},  // an inner space is skipped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const QString text = QString::fromUtf8(row.text);
    const CaptionLine line = CaptionTypesetter::line(text, CaptionFonts::font(row.font, 64), 64, 0);
    EXPECT_GT(line.width, 0);
    EXPECT_EQ(CaptionTypesetter::hasColourGlyphs(line), row.colour);
    const std::optional<QPainterPath> path = CaptionTypesetter::outline(line, text);
    ASSERT_EQ(path.has_value(), row.hasPath);
    if (path) {
      EXPECT_EQ(path->isEmpty(), row.empty);
    }
  }
}

}  // namespace
