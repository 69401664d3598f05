/*
 * Checks AreaFill::fill by filling shapes into small premultiplied images and comparing pixels.
 * The parameterized test draws each table row twice, once with AreaFill and once with QPainter on
 * a straightened copy of the path, and compares the alpha values within a tolerance. The other
 * tests compare AreaFill with itself and allow no tolerance: filling in place against compositing,
 * clipped against unclipped, and an ordinary fill before and after extreme transforms. The tests
 * share the canvas size, and those that need an opaque ground share the background colour.
 */
#include "Features/Captions/Engine/AreaFill.h"

#include "Features/Captions/Engine/CaptionPainter.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <functional>
#include <limits>

namespace {

const QSize canvas(240, 160);
const QColor background(40, 90, 160);

// The stroked outline of a word as the captions draw it.
QPainterPath wordOutline(double size, double width) {
  const QRawFont raw = CaptionFonts::rawFont(QStringLiteral("Montserrat-SemiBold"), size);
  QPainterPath glyphs;
  double x = 0;
  // Advances are asked for one glyph at a time, so letters sit side by side without kerning. An
  // empty answer gives a zero advance through value(0).
  for (quint32 glyph : raw.glyphIndexesForString(QStringLiteral("SWIRL"))) {
    glyphs.addPath(raw.pathForGlyph(glyph).translated(x, 0));
    x += raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
  }
  return CaptionPainter::outlineOf(glyphs, width);
}

QPainterPath ellipse(QRectF r) {
  QPainterPath p;
  p.addEllipse(r);
  return p;
}

// The path is held as a function, so a row that needs a font loads it when its test runs and not
// while the table is being registered.
struct ShapeRow {
  // Serves as the test name and as part of the saved picture's file name, so it has to be unique
  // within the table.
  const char* name;
  std::function<QPainterPath()> path;
  QTransform transform;
};

class AreaFillShapeTest : public ::testing::TestWithParam<ShapeRow> {};

// The path with each curve cut into 64 straight pieces: Qt fills straight
// edges by their area (within its 1/64 pixel grid) but cuts curves coarsely.
QPainterPath straightened(const QPainterPath& path) {
  QPainterPath lines;
  // A new QPainterPath fills odd-even. Without this copy the winding shapes would be compared with
  // a reference that has holes.
  lines.setFillRule(path.fillRule());
  QPointF last;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      lines.moveTo(e);
    } else if (e.type == QPainterPath::LineToElement) {
      lines.lineTo(e);
    } else if (e.type == QPainterPath::CurveToElement) {
      // Qt stores a cubic as three elements in a row: the first control point, the second control
      // point and the end point.
      const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      // Starts at 1 because the curve's start is already in the path. At k = 64, t is 1 and u is
      // 0, so the last piece lands exactly on the end point.
      for (int k = 1; k <= 64; ++k) {
        const double t = k / 64.0, u = 1 - t;
        lines.lineTo(u * u * u * last + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end);
      }
      // Together with the loop's own step this passes all three elements. The continue then keeps
      // last at the curve's end, where the line below the branches would set it to the first
      // control point.
      i += 2;
      last = end;
      continue;
    }
    last = e;
  }
  return lines;
}

// Every pixel within a few levels of the coverage QPainter gives the same
// shape with its curves finely straightened, and the ink as a whole within a
// small share of a pixel per edge pixel.
TEST_P(AreaFillShapeTest, CoversEachPixelByItsArea) {
  const ShapeRow& row = GetParam();
  const QPainterPath path = row.path();
  // White on a transparent image makes each pixel's alpha its coverage, from 0 to 255, so
  // comparing alpha is enough.
  QImage ours(canvas, QImage::Format_ARGB32_Premultiplied);
  ours.fill(Qt::transparent);
  AreaFill::fill(ours, path, row.transform, Qt::white, ours.rect());
  QImage reference(canvas, QImage::Format_ARGB32_Premultiplied);
  reference.fill(Qt::transparent);
  {
    QPainter p(&reference);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(row.transform);
    p.fillPath(straightened(path), Qt::white);
  }
  int worst = 0;
  qint64 inkOurs = 0, inkReference = 0, edge = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(reference.pixel(x, y));
      worst = std::max(worst, std::abs(a - b));
      inkOurs += a;
      inkReference += b;
      // Only partly covered reference pixels count as edge, since the allowed ink difference grows
      // with the length of the outline.
      if (b != 0 && b != 255) ++edge;
    }
  // Saved ahead of the checks, so a shape that fails has its picture to look at.
  QDir().mkpath(TestSupport::artifactsFolder());
  ours.save(TestSupport::artifactsFolder() + QStringLiteral("/area-fill-%1.png").arg(QString::fromUtf8(row.name)));
  // Two blank images would agree perfectly, so the reference must hold more ink than 50 full
  // pixels. The thin sliver in the table covers 220 * 0.2 + 140 * 0.4 = 100 pixels and still
  // passes this.
  EXPECT_GT(inkReference, 255 * 50) << "the shape shows";
  EXPECT_LE(worst, 16) << row.name;
  // The total may differ by 1/40 of a full pixel per edge pixel, but by at least one full pixel.
  // With 400 edge pixels that is 400 * 255 / 40 = 2550, or ten full pixels; below 40 edge pixels
  // the floor of 255 applies.
  EXPECT_LE(std::abs(inkOurs - inkReference), std::max<qint64>(255, edge * 255 / 40)) << row.name << ", " << edge
                                                                                      << " edge pixels";
}

QPainterPath star() {
  QPainterPath p;
  p.moveTo(120, 10);
  for (int k = 1; k < 5; ++k) {
    // Each step turns by 144 degrees and so skips a corner, which makes the edges cross. The
    // middle is wound twice: filled under the winding rule, a hole under odd-even.
    const double a = -M_PI / 2 + k * 4 * M_PI / 5;
    p.lineTo(120 + 70 * std::cos(a), 80 + 70 * std::sin(a));
  }
  p.closeSubpath();
  return p;
}

QPainterPath ring() {
  // The path keeps its default odd-even rule, which makes the inner ellipse a hole.
  QPainterPath p = ellipse(QRectF(40, 20, 120, 120));
  p.addEllipse(QRectF(70, 50, 60, 60));
  return p;
}

// The rows cover fractional edges, curves, both fill rules, scaling, mirroring, rotation and
// shapes that leave the canvas. For instance, off-the-left spans x from -300 to 80.7, so its left
// part must still count towards the winding of the visible columns. In a product of transforms Qt
// applies the left one first, so the translations here are not scaled.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AreaFillShapeTest,
    ::testing::Values(
        ShapeRow{"rect-fractional", [] { QPainterPath p; p.addRect(QRectF(10.3, 20.6, 100.45, 60.2)); return p; }, {}},
        ShapeRow{"ellipse", [] { return ellipse(QRectF(20.5, 10.25, 190, 130)); }, {}},
        ShapeRow{"word-outline", [] { return wordOutline(48, 4); }, QTransform::fromTranslate(8, 100)},
        ShapeRow{"word-outline-popped", [] { return wordOutline(48, 4); },
                 QTransform::fromScale(1.137, 1.137) * QTransform::fromTranslate(3.3, 110.7)},
        ShapeRow{"word-outline-flipped", [] { return wordOutline(40, 5); },
                 QTransform(0.93, 0, 0, -0.93, 12.25, 40.5)},
        ShapeRow{"star-winding", [] { QPainterPath p = star(); p.setFillRule(Qt::WindingFill); return p; }, {}},
        ShapeRow{"star-odd-even", [] { QPainterPath p = star(); p.setFillRule(Qt::OddEvenFill); return p; }, {}},
        ShapeRow{"ring-odd-even", ring, {}},
        ShapeRow{"overlapping-winding",
                 [] {
                   // The ellipses share the columns from 90 to 140. Under the winding rule the
                   // overlap must be filled once, neither left empty nor covered twice.
                   QPainterPath p = ellipse(QRectF(20, 20, 120, 120));
                   p.addPath(ellipse(QRectF(90, 30, 120, 100)));
                   p.setFillRule(Qt::WindingFill);
                   return p;
                 },
                 {}},
        ShapeRow{"across-every-edge", [] { return ellipse(QRectF(-60.5, -40.25, 370, 250)); }, {}},
        ShapeRow{"off-the-left", [] { return ellipse(QRectF(-300, 20, 380.7, 120)); }, {}},
        ShapeRow{"off-the-right", [] { return ellipse(QRectF(150.2, 20, 380, 120)); }, {}},
        ShapeRow{"thin-slanted-sliver",
                 [] {
                   QPainterPath p;
                   p.moveTo(10, 150);
                   p.lineTo(230, 10);
                   p.lineTo(230.4, 10.2);
                   p.lineTo(10.4, 150.2);
                   p.closeSubpath();
                   return p;
                 },
                 {}},
        ShapeRow{"rotated", [] { QPainterPath p; p.addRect(QRectF(60, 40, 120, 70)); return p; },
                 QTransform().translate(120, 80).rotate(23).translate(-120, -80)}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so the dashes
      // are replaced.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A picture filled on a clear image and composited gives what filling in place
// gives, pixel for pixel: kept word pictures rely on it.
TEST(AreaFillTest, FillingAClearImageAndCompositingEqualsFillingInPlace) {
  const QPainterPath path = wordOutline(52, 5);
  const QTransform place = QTransform::fromScale(1.05, 1.05) * QTransform::fromTranslate(6.4, 104.2);
  // The opaque colour mixes with the background only along the edges. The one with alpha 140 mixes
  // in fully covered pixels too, so rounding in the compositing would show there.
  for (const QColor& colour : {QColor(255, 106, 31), QColor(20, 20, 20, 140)}) {
    QImage direct(canvas, QImage::Format_ARGB32_Premultiplied);
    direct.fill(background);
    // Copied before the first fill, so both routes start from the same background.
    QImage composed = direct;
    AreaFill::fill(direct, path, place, colour, direct.rect());
    QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    AreaFill::fill(picture, path, place, colour, picture.rect());
    CaptionPainter::composite(composed, picture, QPoint(0, 0));
    EXPECT_EQ(direct, composed) << colour.name(QColor::HexArgb).toStdString();
  }
}

// Nothing is drawn outside the clip; inside it the pixels are those of an
// unclipped fill.
TEST(AreaFillTest, KeepsToItsClip) {
  const QPainterPath path = ellipse(QRectF(10.5, 10.5, 220, 140));
  QImage whole(canvas, QImage::Format_ARGB32_Premultiplied);
  whole.fill(background);
  QImage clipped = whole;
  AreaFill::fill(whole, path, {}, Qt::white, whole.rect());
  // Covers x 37 to 137 and y 22 to 84. Its upper left corner lies outside the ellipse and its
  // lower right corner inside, so the clip cuts through both the curved edge and solid rows.
  const QRect clip(37, 22, 101, 63);
  AreaFill::fill(clipped, path, {}, Qt::white, clip);
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      ASSERT_EQ(clipped.pixel(x, y), clip.contains(x, y) ? whole.pixel(x, y) : background.rgba()) << x << "," << y;
}

// Hostile geometry (a damaged style can ask for any size) draws within the
// image and in bounded time, and leaves no trace for the next fill.
TEST(AreaFillTest, HugeAndNonFiniteGeometryDrawsWithinTheImage) {
  const double inf = std::numeric_limits<double>::infinity();
  const QPainterPath word = wordOutline(48, 4);
  // An ordinary fill on a new image. It runs before and after the extreme transforms, and a
  // difference between the two results means something was carried over.
  auto clean = [] {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    AreaFill::fill(image, ellipse(QRectF(30.5, 30.25, 100, 80)), {}, Qt::white, image.rect());
    return image;
  };
  const QImage before = clean();
  // The pictures made in this loop are not compared with anything. Each call has to return, and
  // leftovers in shared state show in the comparison after the loop.
  for (const QTransform& t : {QTransform::fromScale(1e12, 1e12), QTransform::fromScale(1e-12, 1e-12),
                              QTransform::fromTranslate(-1e15, 3), QTransform(inf, 0, 0, 1, 0, 0),
                              QTransform::fromScale(40, 40) * QTransform::fromTranslate(-2000, -1500)}) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    AreaFill::fill(image, word, t, Qt::white, image.rect());
  }
  // The rows are kept for the thread's next fill: they must be left clear.
  EXPECT_EQ(clean(), before);
}

}  // namespace
