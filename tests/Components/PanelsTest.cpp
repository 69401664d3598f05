/*
 * Checks the small widgets that panels are built from: header, progress ring and bar, spinner,
 * status line, section panel, empty state and shrinking text. Sizes, fractions and angles are
 * compared with tables that include values outside the normal range. Where the look matters, the
 * widget is rendered over a known background and single pixels are compared with theme colours.
 * The tests are independent of each other, and those that draw a moving spinner hold the frame
 * clock still.
 */
#include "Components/EmptyPanelState.h"
#include "Components/FrameClock.h"
#include "Components/PanelHeader.h"
#include "Components/PetSceneView.h"
#include "Components/ProgressRing.h"
#include "Components/SectionPanel.h"
#include "Components/StatusLine.h"
#include "Components/TessikPanel.h"
#include "Components/TessikProgress.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Pixels.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <cmath>

namespace {

// Holds the frame clock at one time for as long as the object lives. Don't nest two of them: the
// inner destructor would release the clock while the outer one still counts on it.
struct FrozenClock {
  explicit FrozenClock(double at) { FrameClock::freezeForTesting(at); }
  ~FrozenClock() { FrameClock::freezeForTesting(std::nullopt); }
};

}

TEST(PanelsTest, HeaderShowsItsCountCapsuleOnlyForPositiveCounts) {
  QWidget* trailing = new QWidget;
  trailing->setFixedSize(24, 24);
  PanelHeader header("History", 0, trailing);
  header.resize(400, 48);
  header.show();
  EXPECT_EQ(header.height(), 48);
  EXPECT_TRUE(header.capsuleGeometry().isEmpty());
  // The trailing controls sit 9 pt from the end.
  EXPECT_EQ(trailing->geometry().right() + 1, 400 - 9);

  const struct {
    int count;
    bool shown;
  } rows[] = {{-3, false}, {0, false}, {1, true}, {7, true}, {1234, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    header.setCount(row.count);
    // A changed count alters the layout. Activating it here applies the new geometry at once,
    // without an event loop.
    header.layout()->activate();
    const QRect capsule = header.capsuleGeometry();
    EXPECT_EQ(!capsule.isEmpty(), row.shown);
    if (!row.shown) continue;
    EXPECT_EQ(capsule.height(), 20);
    const AlloText digits(QString::number(row.count), TypeStyle::footnoteMedium, {.tabular = true});
    // The width is the digits' width rounded up plus 14, but at least the height of 20. Digits
    // 24.3 wide give 25 + 14 = 39, while digits 5 wide give 19 and so 20, a circle.
    EXPECT_EQ(capsule.width(), std::max(20, static_cast<int>(std::ceil(digits.size().width())) + 14));
    EXPECT_NEAR(QRectF(capsule).center().y(), 24, 0.5);
  }
  header.setCount(1234);
  header.layout()->activate();
  EXPECT_GT(header.capsuleGeometry().width(), 20);
}

// The fraction is held between 0.02 and 1. NaN needs its own row because comparisons with it are
// false, so a plain clamp would let it through; it has to end at the floor.
TEST(PanelsTest, RingArcCoversTheValueWithinItsLimits) {
  const struct {
    double value;
    double fraction;
  } rows[] = {{-1, 0.02}, {0, 0.02}, {0.01, 0.02}, {0.5, 0.5}, {1, 1}, {1.5, 1}, {NAN, 0.02}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_DOUBLE_EQ(ProgressRing::arcFraction(row.value), row.fraction);
  }

  // Drawn: half a ring fills the right side from twelve o'clock, the left stays track.
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Theme::shell);
  QPainter painter(&image);
  ProgressRing::draw(painter, QRectF(0, 0, 40, 40), 0.5, 4);
  painter.end();
  // With a line of 4 the ring lies near the image's edge. These samples are at three o'clock, nine
  // o'clock and just past twelve. The track is expected as its colour blended over the shell.
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(38, 20), Theme::brand.rgb()));
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(1, 20), TestSupport::composited(Theme::shell, Theme::track)));
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(21, 2), Theme::brand.rgb()));
}

TEST(PanelsTest, RingWithoutValueIsTheBrandSpinner) {
  ProgressRing ring(std::nullopt, 20, 3);
  ring.show();
  // The spinner turns with the clock, so a fixed time makes the rendered image repeatable.
  FrozenClock clock(0);
  const QImage image = KitEvents::render(&ring, Theme::shell);
  int brand = 0, track = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      if (TestSupport::nearPixel(image.pixel(x, y), Theme::brand.rgb(), 8)) ++brand;
      // The track's tint may be close to the shell, so pixels that are exactly the untouched
      // background are not counted as track.
      if (TestSupport::nearPixel(image.pixel(x, y), TestSupport::composited(Theme::shell, Theme::track), 1) && image.pixel(x, y) != Theme::shell.rgb()) ++track;
    }
  EXPECT_GT(brand, 10);
  EXPECT_EQ(track, 0);
  ring.setValue(0.25);
  // The shown fraction need not reach the new value within setValue(), so it is polled for up to
  // two seconds. It must land on exactly 0.25.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return ring.shownFraction() == 0.25; }, 2000));
}

// The fill is the value's share of the 200, held between the height of 6 and the full width. For
// 0.01 the share would be 2, so 6 is used; for 2 it would be 400, so 200 is used.
TEST(PanelsTest, BarFillNeverShorterThanItsHeightNorLongerThanTheBar) {
  const struct {
    double value;
    double width;
  } rows[] = {{0, 6}, {0.01, 6}, {0.5, 100}, {1, 200}, {2, 200}, {-1, 6}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_DOUBLE_EQ(TessikProgress::fillWidth(row.value, 6, 200), row.width);
  }
  TessikProgress bar(0.5, 6);
  bar.resize(200, 6);
  bar.show();
  const QImage image = KitEvents::render(&bar, Theme::shell);
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(50, 3), Theme::brand.rgb()));
  // The fill ends at 100. Samples two pixels to either side, at mid-height where the rounded end
  // reaches furthest, show the change from brand to track.
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(98, 3), Theme::brand.rgb()));
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(102, 3), TestSupport::composited(Theme::shell, Theme::track)));
  EXPECT_EQ(image.pixel(0, 0), Theme::shell.rgb());  // outside the capsule
}

// The segment is 70 wide on a bar of 200 and travels from -70, just out of sight on the left, to
// 200, just past the right end, in 1.2 seconds. At 2.7 seconds it is a quarter into its third
// pass: -70 + 270 / 4 = -2.5.
TEST(PanelsTest, IndeterminateBarSegmentCrossesTheBarEveryPeriod) {
  const struct {
    double seconds;
    double left;
  } rows[] = {{0, -70}, {0.6, 65}, {1.2, -70}, {1.1999, 200}, {2.4 + 0.3, -2.5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    const auto [left, width] = TessikProgress::segment(row.seconds, 200);
    EXPECT_NEAR(left, row.left, 0.1);
    EXPECT_DOUBLE_EQ(width, 70);
  }
}

// The line is 0.13 of the size, with a floor of 1.5. Size 11 would give 1.43 and so gets 1.5,
// while 14 gives 1.82.
TEST(PanelsTest, SpinnerStrokeHasAFloorAndTurnsOnceEverySevenTenths) {
  const struct {
    double size;
    double line;
  } rows[] = {{8, 1.5}, {11, 1.5}, {14, 1.82}, {20, 2.6}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    EXPECT_NEAR(TessikSpinner::lineWidth(row.size), row.line, 1e-9);
  }
  EXPECT_NEAR(TessikSpinner::rotation(0.35), 180, 1e-6);
  // After a thousand full turns a quarter of a period is still 90 degrees, so long running times
  // don't shift the angle.
  EXPECT_NEAR(TessikSpinner::rotation(0.7 * 1000 + 0.175), 90, 1e-6);

  TessikSpinner spinner(Theme::brand, 20);
  spinner.show();
  // The clock stays frozen until the image has been rendered and is released when the lambda
  // returns.
  auto inkAt = [&](double seconds) {
    FrozenClock clock(seconds);
    return KitEvents::render(&spinner, Theme::shell);
  };
  // The arc leaves a 32 % gap; half a turn later the gap has moved to the other side.
  const QImage a = inkAt(0), b = inkAt(0.35);
  int differ = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) differ += a.pixel(x, y) != b.pixel(x, y);
  EXPECT_GT(differ, 20);
}

TEST(PanelsTest, StatusLineTonesAndWrapping) {
  const struct {
    StatusLine::Tone tone;
    bool icon;
    QColor text;
  } rows[] = {{StatusLine::Tone::plain, false, Theme::textSecondary},
              {StatusLine::Tone::success, true, Theme::textSecondary},
              {StatusLine::Tone::failure, true, Theme::dangerText},
              {StatusLine::Tone::note, true, Theme::textSecondary}};
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.tone));
    StatusLine line("Saved 12 files", row.tone);
    // A tone with an icon moves the text 18 pixels to the right; without one it starts at the
    // edge.
    EXPECT_EQ(line.textLeft(), row.icon ? 18 : 0);
    EXPECT_EQ(StatusLine::marks(row.tone).textColor, row.text);
    EXPECT_EQ(StatusLine::marks(row.tone).icon.has_value(), row.icon);
  }
  StatusLine failure("Tessik couldn't read this video. The file may be damaged or in a format that is not supported here.",
                     StatusLine::Tone::failure);
  // The one-line height comes from the same tone, so both heights include the same icon.
  const int one = StatusLine("Short", StatusLine::Tone::failure).heightForWidth(220);
  const int wrapped = failure.heightForWidth(220);
  EXPECT_GT(wrapped, one);
  // Never more than three lines, however narrow.
  EXPECT_LE(failure.heightForWidth(60), 3 * one + 2);
}

TEST(PanelsTest, SectionPanelSpansTheWidthWithChildrenAtTheLeadingEdge) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new SectionPanel;
  auto* child = new QWidget;
  child->setFixedSize(50, 20);
  panel->addWidget(child);
  layout->addWidget(panel);
  host.resize(320, 100);
  host.show();
  EXPECT_EQ(panel->width(), 320);
  // The child keeps its fixed width of 50 and is neither centred nor moved within the 320.
  EXPECT_EQ(child->x(), 0);
  // The chrome: card fill, hairline at the edge, nothing outside the rounded corner.
  const QImage image = KitEvents::render(panel, Theme::panel);
  // The sample at x 160 is well clear of the child, so it shows the card itself.
  EXPECT_EQ(image.pixel(160, panel->height() / 2), Theme::card.rgb());
  EXPECT_EQ(image.pixel(0, 0), Theme::panel.rgb());
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(160, 0), TestSupport::composited(Theme::card, Theme::hairline), 1));
}

TEST(PanelsTest, EmptyStateEndsWithTitleOrWrapsItsTextCentred) {
  EmptyPanelState bare(PetScene::Name::nest, "No exports yet", std::nullopt);
  // Without a text there is no text view at all, so text() can return null and has to be checked
  // before use.
  EXPECT_EQ(bare.text(), nullptr);
  EXPECT_EQ(bare.pet()->energy(), PetSceneView::Energy::blinking);

  EmptyPanelState full(PetScene::Name::nest, "No exports yet",
                       QString("Finished videos and subtitle files show up here, newest first, with the folder they went to."));
  full.resize(600, 400);
  full.show();
  ASSERT_NE(full.text(), nullptr);
  // The text is limited to 280 even though 600 is available, which is what makes this sentence
  // wrap.
  EXPECT_LE(full.text()->width(), 280);
  EXPECT_GT(full.text()->laidOut().lineCount(), 1);
  EXPECT_NEAR(full.text()->geometry().center().x(), 300, 1);
  EXPECT_NEAR(full.title()->geometry().center().x(), 300, 1);
  // QRect::bottom() is the last row inside the title. A title ending at 49 and a text starting at
  // 54 leave 54 - 49 - 1 = 4 free rows.
  EXPECT_EQ(full.text()->y() - full.title()->geometry().bottom() - 1, 4);
}

TEST(PanelsTest, OneLineTextShrinksToItsFloorBeforeItIsShortened) {
  const QString text = QStringLiteral("3 captions don't follow this position");
  const AlloText whole(text, TypeStyle::footnote, {});
  const double ideal = whole.size().width();
  // A shortened text is laid out with fewer glyphs, so an equal count shows that nothing was cut
  // off.
  const auto glyphs = [](const AlloText& t) {
    qsizetype n = 0;
    for (const QGlyphRun& run : t.glyphRuns()) n += run.glyphIndexes().size();
    return n;
  };
  const struct {
    const char* name;
    double width;  // a fraction of the ideal width
    double scale;
    bool whole;
  } rows[] = {{"room to spare", 1.2, 1, true}, {"a little short", 0.95, 0.95, true}, {"near the floor", 0.91, 0.91, true},
              {"shorter still", 0.6, 0.9, false}};
  // The scale follows the available width down to 0.9. At 0.6 of the ideal width the scale stops
  // at 0.9, so about two thirds of the unscaled width fits and the text must be shortened.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextView view(text, TypeStyle::footnote, Theme::textSecondary, {.maxLines = 1});
    view.setWraps(true);
    view.setMinimumScale(0.9);
    view.show();
    view.resize(int(std::floor(ideal * row.width)), 20);
    EXPECT_NEAR(view.shownScale(), row.scale, 0.01);
    EXPECT_EQ(glyphs(view.laidOut()) == glyphs(whole), row.whole);
    // The laid-out size is unscaled, so it is multiplied by the scale before it is compared with
    // the view's width.
    EXPECT_LE(view.laidOut().size().width() * view.shownScale(), view.width() + 0.5);
  }
}
