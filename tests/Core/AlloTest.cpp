/*
 * Checks how text is set: fonts looked up by size and weight or by named style, text laid out with
 * wrapping, tabular digits and elision, and digit outlines centred in a box. The font lookup keeps
 * process-wide state taken from the resource folder, so the tests of a broken or absent typeface
 * swap that folder and reset the state through a guard object. Several expected values are
 * measured with a second AlloText object rather than written down as pixel counts.
 */
#include "Core/Allo.h"
#include "Core/AlloText.h"
#include "Core/Bundle.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace {

// Points the process at a resource folder without a usable typeface for one test.
class WithoutTypeface {
public:
  // The current folder is saved in the initialiser, before the body redirects Bundle. The reset
  // comes last, so the next lookup starts from the sandbox folder and not from a face already
  // loaded.
  explicit WithoutTypeface(const QByteArray* fontBytes = nullptr) : original_(Bundle::module().resourcePath()) {
    QDir().mkpath(sandbox_.file("share/Fonts"));
    if (fontBytes) sandbox_.write("share/Fonts/Allo.ttf", *fontBytes);
    Bundle::useFolderForTesting(sandbox_.file("share"));
    Allo::resetForTesting();
  }
  // The body runs before sandbox_ is destroyed, so Bundle has left the temporary folder by the
  // time that goes.
  ~WithoutTypeface() {
    Bundle::useFolderForTesting(original_);
    Allo::resetForTesting();
  }

private:
  Sandbox sandbox_;
  QString original_;
};


}

TEST(AlloTest, InstancesAreCachedPerSizeWeightAndFigures) {
  const QFont* a = Allo::ctFont(13, 500, false);
  ASSERT_NE(a, nullptr);
  // Compares addresses, not font values: the same pointer means the cached instance was handed out
  // again.
  EXPECT_EQ(Allo::ctFont(13, 500, false), a);
  const QFont* tabular = Allo::ctFont(13, 500, true);
  ASSERT_NE(tabular, nullptr);
  EXPECT_NE(tabular, a);
  EXPECT_EQ(a->family(), *Allo::base());
}

TEST(AlloTest, TypeScaleResolvesToTheFaceWeights) {
  const struct {
    TypeStyle style;
    int pixels;
    QString styleName;
  } rows[] = {
      {TypeStyle::pageTitle, 28, "Semi Bold"}, {TypeStyle::body, 14, "Regular"},
      {TypeStyle::bodyMedium, 14, "Medium"},   {TypeStyle::micro, 11, "Semi Bold"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.styleName.toStdString());
    const QFont font = Allo::font(row.style);
    // QFontInfo tells which font was really matched; the QFont would only repeat what was asked
    // for.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), "Inter");
    EXPECT_EQ(info.pixelSize(), row.pixels);
    EXPECT_EQ(info.styleName(), row.styleName);
  }
  // Both sizes lie outside the range of the table above and are whole numbers, so the cast to int
  // loses nothing.
  for (double size : {8.0, 40.0}) EXPECT_EQ(Allo::font(size, 400).pixelSize(), static_cast<int>(size));
}

TEST(AlloTest, UnreadableTypefaceFileGivesNoFace) {
  // Starts with the tag of an OpenType file, so a look at the first four bytes alone would accept
  // it.
  const QByteArray garbage("OTTO this is not a font at all");
  WithoutTypeface guard(&garbage);
  EXPECT_FALSE(Allo::base().has_value());
  EXPECT_EQ(Allo::ctFont(14, 600), nullptr);
  // With no face, ctFont() gives null but font() still returns a usable font that carries the
  // asked weight.
  EXPECT_EQ(Allo::font(14, 600).weight(), QFont::DemiBold);
  EXPECT_FALSE(CenteredGlyphs("12", TypeStyle::micro).outline().isEmpty());
}

TEST(AlloTest, MissingTypefaceFallsBackToTheSystemFont) {
  // Without bytes the guard creates the Fonts folder but leaves it empty.
  WithoutTypeface guard;
  EXPECT_FALSE(Allo::base().has_value());
  EXPECT_EQ(Allo::ctFont(13, 500), nullptr);
  const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  // 650 lies between DemiBold (600) and Bold (700) and is expected to resolve to DemiBold; the
  // other weights match a Qt constant exactly.
  const struct {
    double size;
    double weight;
    QFont::Weight expected;
  } rows[] = {{13, 500, QFont::Medium}, {12, 400, QFont::Normal}, {11, 600, QFont::DemiBold}, {14, 650, QFont::DemiBold}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.weight);
    const QFont font = Allo::font(row.size, row.weight);
    EXPECT_EQ(font.family(), system);
    EXPECT_EQ(font.pixelSize(), static_cast<int>(row.size));
    EXPECT_EQ(font.weight(), row.expected);
  }
}

TEST(AlloTest, TabularFiguresGiveEveryDigitTheSameAdvance) {
  const QFont font = Allo::font(TypeStyle::footnote);
  const auto width = [&](const QString& text, bool tabular) {
    return AlloText(text, font, {.tabular = tabular}).size().width();
  };
  // The face's own digits are proportional, which is what the layout mends.
  ASSERT_NE(width("1111", false), width("8888", false));
  // Four eights set the reference. Any other four digits must come out as wide, to within a
  // hundredth of a pixel.
  const double eights = width("8888", true);
  for (const QString digits : {"1111", "0123", "4567", "9999"}) EXPECT_NEAR(width(digits, true), eights, 0.01) << digits.toStdString();
  // Text around the digits moves with them; letters keep their own advances.
  EXPECT_NEAR(width("x1x", true) - width("x1x", false), width("8", false) - width("1", false), 0.6);
}

TEST(AlloTest, WrappedTextStaysWithinWidthAndLineLimit) {
  AlloText text("Tessik couldn't read this video because the file ends early and the sound is missing.",
                TypeStyle::footnote, {.maxLines = 2});
  const QSizeF size = text.layout(120);
  EXPECT_EQ(text.lineCount(), 2);
  EXPECT_LE(size.width(), 120.5);
  // The same words without a limit need more than two lines at this width, which shows that the
  // limit, not a short text, gave the two lines above.
  AlloText unlimited(text.text(), TypeStyle::footnote, {});
  unlimited.layout(120);
  EXPECT_GT(unlimited.lineCount(), 2);
}

// Sizes at other widths are measured without touching the layout drawn, and
// stay right when asked again after older ones were dropped.
TEST(AlloTest, MeasuringAtOtherWidthsGivesTheLayoutsSizesAndKeepsTheDrawnOne) {
  const QString words = "Tessik couldn't read this video because the file ends early and the sound is missing.";
  for (const int maxLines : {0, 2}) {
    SCOPED_TRACE(maxLines);
    AlloText text(words, TypeStyle::footnote, {.maxLines = maxLines});
    const QSizeF drawn = text.layout(150);
    const int lines = text.lineCount();
    // 120 and 60 come twice with other widths between them, -1 and 0 are the edge cases, and the
    // last width is the one the drawn layout has.
    for (const double width : {120.0, 60.0, -1.0, 300.0, 40.0, 90.0, 200.0, 120.0, 60.0, 0.0, 150.0}) {
      SCOPED_TRACE(width);
      // A new object has measured nothing before, so its layout is an independent reference for
      // the remembered sizes.
      AlloText fresh(words, TypeStyle::footnote, {.maxLines = maxLines});
      EXPECT_EQ(text.measure(width), fresh.layout(width));
    }
    EXPECT_EQ(text.size(), drawn);
    EXPECT_EQ(text.lineCount(), lines);
    // The ideal size ignores the line limit: it equals that of an unlimited text for both values
    // of maxLines.
    EXPECT_EQ(text.idealSize(), AlloText(words, TypeStyle::footnote, {}).size());
  }
}

TEST(AlloTest, CenteredGlyphsCentreTheInkOnTheRectangle) {
  EXPECT_TRUE(CenteredGlyphs("", TypeStyle::micro).outline().isEmpty());
  EXPECT_TRUE(CenteredGlyphs("   ", TypeStyle::micro).outline().isEmpty());
  // Placed away from the origin, with its centre at (22, 32), so a path centred on the size alone
  // would miss it.
  const QRectF box(10, 20, 24, 24);
  for (const char* digit : {"1", "8", "12"}) {
    SCOPED_TRACE(digit);
    const QPainterPath path = CenteredGlyphs(digit, TypeStyle::micro).path(box);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NEAR(path.boundingRect().center().x(), box.center().x(), 1e-6);
    EXPECT_NEAR(path.boundingRect().center().y(), box.center().y(), 1e-6);
  }
  // Upright: an eight's ink is taller than it is wide, and a one's top stroke is at the top.
  const QRectF eight = CenteredGlyphs("8", TypeStyle::micro).outline().boundingRect();
  EXPECT_GT(eight.height(), eight.width());
  // The micro style is 11 pixels, of which the digit's ink takes about 8; anything from 6.5 to 9.5
  // passes.
  EXPECT_NEAR(eight.height(), 8, 1.5);
}

TEST(AlloTest, MiddleElisionKeepsBothEndsWithinTheWidth) {
  const QFont font = Allo::font(TypeStyle::calloutMedium);
  const auto width = [&](const QString& text) { return AlloText(text, font, {}).size().width(); };
  const QString ellipsis(QChar(0x2026));
  const QString fitting = QStringLiteral("Interview take 3.mov");
  const struct {
    const char* name;
    QString text;
    double width;
    // True where the text has to come back unchanged. The second row uses the text's own width as
    // the limit, so an exact fit must not be shortened.
    bool whole;
  } rows[] = {
      {"short", "clip.mov", 200, true},
      {"exactly fitting", fitting, width(fitting), true},
      {"long", "Summer holiday on the coast with the family, final cut, take 12.mov", 200, false},
      {"one very long word", "Supercalifragilisticexpialidociousandthensomemoreletters.mp4", 150, false},
      {"right to left", QString::fromUtf8("ראיון עם הצוות על הפרויקט החדש בתל אביב.mov"), 160, false},
      {"combining marks", QString::fromUtf8("Cafe\u0301 cre\u0300me bru\u0302le\u0301e au soleil.mov"), 90, false},
      {"narrower than the ellipsis", "clip.mov", 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString shown = AlloText::elided(row.text, font, row.width, Qt::ElideMiddle);
    EXPECT_LE(width(shown), row.width + 1e-6);
    if (row.whole) {
      EXPECT_EQ(shown, row.text);
      continue;
    }
    // Not even the ellipsis fits, as in the row with width 1, so the result is empty rather than
    // too wide.
    if (width(ellipsis) > row.width) {
      EXPECT_TRUE(shown.isEmpty());
      continue;
    }
    // None of the names contains an ellipsis, so the one found marks the cut.
    ASSERT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
    const qsizetype at = shown.indexOf(ellipsis);
    // The ellipsis is a single QChar, so the tail starts one position after it.
    const QString head = shown.left(at), tail = shown.mid(at + 1);
    EXPECT_TRUE(row.text.startsWith(head));
    EXPECT_TRUE(row.text.endsWith(tail));
    EXPECT_FALSE(head.isEmpty());
    EXPECT_FALSE(tail.isEmpty());
    // Both ends keep about as many characters, and no cut splits one.
    EXPECT_LE(std::abs(head.size() - tail.size()), 2);
    EXPECT_FALSE(tail.front().isMark());
    EXPECT_FALSE(tail.front().isLowSurrogate());
    // One more character would not have fitted.
    EXPECT_GT(width(row.text.left(head.size() + 1) + ellipsis + tail), row.width - 0.5 * width(ellipsis));
  }
}

TEST(AlloTest, LastLineIsShortenedWhereTheOptionsSay) {
  const QString name = QStringLiteral("Summer holiday on the coast with the family, final cut, take 12.mov");
  const struct {
    Qt::TextElideMode mode;
    bool keepsStart, keepsEnd;
  } rows[] = {{Qt::ElideRight, true, false}, {Qt::ElideMiddle, true, true}, {Qt::ElideLeft, false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.mode));
    AlloText text(name, TypeStyle::calloutMedium, {.maxLines = 1, .elision = row.mode});
    EXPECT_LE(text.layout(180).width(), 180 + 1e-6);
    ASSERT_EQ(text.lineCount(), 1);
    const QString shown = AlloText::elided(name, text.font(), 180, row.mode);
    // Joins the glyph indexes of all runs, so the comparison does not depend on how a line is
    // divided into runs.
    const auto glyphs = [](const AlloText& t) {
      QList<quint32> all;
      for (const QGlyphRun& run : t.glyphRuns()) all += run.glyphIndexes();
      return all;
    };
    // Equal glyphs show that the layout shortens its last line just as elided() does for the same
    // width and mode.
    EXPECT_EQ(glyphs(text), glyphs(AlloText(shown, text.font(), {})));
    // Compared in both directions: eliding on the left must also lose the start, and eliding on
    // the right the end.
    EXPECT_EQ(shown.startsWith(QStringLiteral("Summer")), row.keepsStart) << shown.toStdString();
    EXPECT_EQ(shown.endsWith(QStringLiteral("12.mov")), row.keepsEnd) << shown.toStdString();
  }
}
