/*
 * Checks vector scenes described in JSON, from their text to a view on screen. The parts come
 * first: path strings, colours, blink timing, motion transforms and the decoder's refusals. Then
 * whole scenes are drawn into images and compared by pixel, and views are checked for when they
 * animate. Loaded scenes stay cached for the whole process, and the resource folder and reduced
 * motion are shared too, so tests that change them set them back.
 */
#include "Components/FrameClock.h"
#include "Components/PetScene.h"
#include "Components/PetSceneView.h"
#include "Core/Bundle.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include "Components/KitEvents.h"
#include "Support/Pixels.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <cmath>

namespace {

// Draws a scene over the card colour, so pixels still equal to it were left unpainted. Without a
// time the scene is at rest; with blinksOnly the other motions are held still.
QImage drawScene(const PetScene& scene, double scale, std::optional<double> t = std::nullopt, bool blinksOnly = false) {
  QImage image((scene.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Theme::card);
  QPainter painter(&image);
  painter.scale(scale, scale);
  scene.draw(painter, t, blinksOnly);
  painter.end();
  return image;
}

PetScene decoded(const char* json) {
  auto scene = PetScene::decode(json);
  EXPECT_TRUE(scene.has_value()) << json;
  // A failed decode is reported above and then replaced by an empty scene, so the caller doesn't
  // read an empty optional.
  return scene.value_or(PetScene{});
}

// A curve is stored as three elements, its two control points and its end, so one C command adds
// three points here.
std::vector<QPointF> points(const QPainterPath& path) {
  std::vector<QPointF> out;
  for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return out;
}

}

// Z draws a line back to the start, which is why the first row ends with its first point again. In
// the third row the move fails, so the line begins at Qt's default start of an empty path, the
// origin.
TEST(PetSceneTest, PathLanguageReadsAbsoluteCommandsAndSkipsTheRest) {
  const struct {
    const char* text;
    std::vector<QPointF> points;
  } rows[] = {
      {"M 10 20 L 30 40 Z", {{10, 20}, {30, 40}, {10, 20}}},
      {"M 10,20", {}},                                // the comma stops the second number
      {"M 10,20 L 5 6", {{0, 0}, {5, 6}}},            // scanning goes on after the failed command
      {"m 5 5 M 1 2 L 3 4", {{1, 2}, {3, 4}}},        // lower case and its digits are skipped
      {"M\t1e1\n-2.5 L .5 +3", {{10, -2.5}, {0.5, 3}}},
      {"M 0 0 C 1 2 3 4 5 6", {{0, 0}, {1, 2}, {3, 4}, {5, 6}}},
      {"M 0 0 C 1 2 3", {{0, 0}}},                    // a curve short of numbers adds nothing
      {"", {}},
      {"Q 1 2 X", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(points(PetScene::path(QString::fromLatin1(row.text))), row.points);
  }
  const QPainterPath closed = PetScene::path(u"M 10 20 L 30 40 Z");
  EXPECT_EQ(closed.elementAt(closed.elementCount() - 1).x, 10);
}

// The text is read as a hex number of at most eight digits, and its low 24 bits are the colour. So
// "1ff6a1f" loses its leading 1, "ff" is pure blue and "ffffffff" is opaque white. A sign, a space
// or a hash mark makes it no colour.
TEST(PetSceneTest, ColourStringsAreBareHexNumbers) {
  const struct {
    const char* text;
    std::optional<QRgb> rgb;
  } rows[] = {
      {"ff0000", qRgb(255, 0, 0)}, {"FF6A1F", qRgb(0xFF, 0x6A, 0x1F)}, {"1ff6a1f", qRgb(0xFF, 0x6A, 0x1F)},
      {"ffffffff", qRgb(255, 255, 255)}, {"ff", qRgb(0, 0, 255)},     {"#FF0000", std::nullopt},
      {"123456789", std::nullopt},   {"", std::nullopt},               {"12 34", std::nullopt},
      {"-ff", std::nullopt},         {"red", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto color = PetScene::color(QString::fromLatin1(row.text));
    // Both sides must agree on having a value before the expected one is read below.
    ASSERT_EQ(color.has_value(), row.rgb.has_value());
    if (color) {
      EXPECT_EQ(color->rgba(), *row.rgb);
    }
  }
}

// The eye closes over 0.09 seconds and opens over the next 0.09, then stays open until the cycle
// of 4.2 seconds is over. At 0.045 it is half shut, at 0.09 it stops at 0.08 instead of 0, and at
// 0.1 it is back to 0.01 / 0.09 = 0.111. A negative time counts as open.
TEST(PetSceneTest, BlinkClosesToItsFloorOnceEveryCycle) {
  const struct {
    double t;
    double opening;
  } rows[] = {{0, 1}, {0.045, 0.5}, {0.09, 0.08}, {0.1, 0.111}, {0.18, 1}, {2, 1}, {4.2 * 7 + 0.09, 0.08}, {-0.09, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.t);
    EXPECT_NEAR(PetScene::blinkOpening(row.t), row.opening, 1e-3);
  }
}

TEST(PetSceneTest, MotionsTurnAboutTheirPivotsAndRideOnTheirParents) {
  const PetScene scene = decoded(R"({"width": 10, "height": 10, "clips": [], "pieces": [], "motions": [
      {"kind": "flutter", "turn": 1, "x": 5, "y": 5},
      {"kind": "blink", "turn": 0, "x": 2, "y": 8, "parent": 0}]})");
  // At a quarter period the flutter is at its widest swing: +0.13 rad.
  const double quarter = 0.9 / 4;
  // The result has one transform for each motion, in their order. At 0.225 seconds the blink,
  // which takes 0.18, is over, so the second transform holds just what it gets from its parent.
  const std::vector<QTransform> swing = scene.transforms(quarter, false);
  ASSERT_EQ(swing.size(), 2u);
  // In a rotation m11 is the cosine and m12 the sine, so atan2 gives the angle back.
  EXPECT_NEAR(std::atan2(swing[0].m12(), swing[0].m11()), 0.13, 1e-9);
  EXPECT_EQ(swing[0].map(QPointF(5, 5)), QPointF(5, 5));
  const QTransform back = scene.transforms(3 * quarter, false)[0];
  EXPECT_NEAR(std::atan2(back.m12(), back.m11()), -0.13, 1e-9);
  // The blink rides on the flutter: its pivot follows the turned one.
  EXPECT_TRUE(swing[1].map(QPointF(2, 8)) == swing[0].map(QPointF(2, 8)));

  const std::vector<QTransform> blinks = scene.transforms(4.2 * 3 + 0.09, true);
  // With blinksOnly the flutter stays at identity, so the blink is seen alone: a vertical squeeze
  // to 0.08 that leaves its pivot at y 8 in place.
  EXPECT_TRUE(blinks[0].isIdentity());
  EXPECT_NEAR(blinks[1].m22(), 0.08, 1e-9);
  EXPECT_NEAR(blinks[1].map(QPointF(2, 8)).y(), 8, 1e-9);
  for (const QTransform& rest : scene.transforms(std::nullopt, false)) EXPECT_TRUE(rest.isIdentity());
}

TEST(PetSceneTest, BlinkScheduleWakesAroundEachLaterBlink) {
  // Blinks start at multiples of 4.2, so between 10 and 19 they fall at 12.6 and 16.8. Wake-ups
  // begin 0.001 after a start and follow every 0.03 until 0.181, just past the end of the blink.
  // The start time itself is the first entry.
  const std::vector<double> dates = BlinkSchedule::entries(10, 9);
  const std::vector<double> expected{10, 12.601, 12.631, 12.661, 12.691, 12.721, 12.751, 12.781, 16.801};
  ASSERT_EQ(dates.size(), expected.size());
  for (size_t i = 0; i < dates.size(); ++i) EXPECT_NEAR(dates[i], expected[i], 1e-9) << i;
  EXPECT_NEAR(BlinkSchedule::nextAfter(10), 12.601, 1e-9);
  EXPECT_NEAR(BlinkSchedule::nextAfter(12.64), 12.661, 1e-9);
  EXPECT_NEAR(BlinkSchedule::nextAfter(12.79), 16.801, 1e-9);
  // After the last wake-up of a blink the eye is open again.
  EXPECT_DOUBLE_EQ(PetScene::blinkOpening(12.781), 1);
}

// Indices must point at existing entries, and a motion's parent must stand before it in the list.
// In the "later parent" row the motion names itself, which is refused too, so parents can't form a
// loop.
TEST(PetSceneTest, SceneFilesMissingKeysOrPointingNowhereDoNotDecode) {
  const struct {
    const char* what;
    const char* json;
  } rows[] = {
      {"no motions", R"({"width": 1, "height": 1, "clips": [], "pieces": []})"},
      {"no width", R"({"height": 1, "clips": [], "motions": [], "pieces": []})"},
      {"piece without path", R"({"width": 1, "height": 1, "clips": [], "motions": [], "pieces": [{"fill": "ff0000"}]})"},
      {"clip out of range", R"({"width": 1, "height": 1, "clips": [], "motions": [], "pieces": [{"path": "M 0 0", "clip": 0}]})"},
      {"motion out of range", R"({"width": 1, "height": 1, "clips": [], "motions": [], "pieces": [{"path": "M 0 0", "motion": 2}]})"},
      {"later parent", R"({"width": 1, "height": 1, "clips": [], "pieces": [], "motions": [{"kind": "blink", "turn": 0, "x": 0, "y": 0, "parent": 0}]})"},
      {"unknown kind", R"({"width": 1, "height": 1, "clips": [], "pieces": [], "motions": [{"kind": "wiggle", "turn": 0, "x": 0, "y": 0}]})"},
      {"motion without turn", R"({"width": 1, "height": 1, "clips": [], "pieces": [], "motions": [{"kind": "blink", "x": 0, "y": 0}]})"},
      {"not json", "{width: 1"},
      {"an array", "[]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(PetScene::decode(row.json).has_value());
  }
  const PetScene extra = decoded(R"({"width": 3, "height": 2, "clips": [], "motions": [], "pieces": [
      {"path": "M 0 0 L 1 1", "line": "ffffff", "shade": true}], "author": "us"})");
  // Unknown keys such as "shade" and "author" don't stop a scene from decoding.
  ASSERT_EQ(extra.pieces.size(), 1u);
  // The piece gives just a line colour, so these are the defaults: a width of 1 and round ends and
  // joins.
  const QPen pen = extra.pieces[0].pen();
  EXPECT_EQ(pen.widthF(), 1);
  EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
  EXPECT_EQ(pen.joinStyle(), Qt::RoundJoin);
  EXPECT_EQ(pen.miterLimit(), 10);
  EXPECT_EQ(pen.style(), Qt::SolidLine);
}

TEST(PetSceneTest, PiecesFillStrokeClipAndMaskAsWritten) {
  const PetScene scene = decoded(R"({"width": 40, "height": 10, "clips": ["M 20 0 L 30 0 L 30 10 L 20 10 Z"],
    "motions": [], "pieces": [
      {"path": "M 0 0 L 10 0 L 10 10 L 0 10 Z", "fill": "#FF0000"},
      {"path": "M 10 0 L 20 0 L 20 10 L 10 10 Z", "fill": "ff0000"},
      {"path": "M 15 0 L 35 0 L 35 10 L 15 10 Z", "fill": "00ff00", "clip": 0},
      {"path": "M 30 0 L 40 0 L 40 10 L 30 10 Z", "fill": "0000ff",
       "mask": [{"path": "M 30 0 L 35 0 L 35 10 L 30 10 Z", "fill": "000000"}]}]})");
  // At scale 1 image pixels match scene units. The green piece spans 15 to 35, but its clip leaves
  // 20 to 30. The mask works by what it covers and not by brightness, since its black half is
  // where the blue shows.
  const QImage image = drawScene(scene, 1);
  EXPECT_EQ(image.pixel(5, 5), Theme::card.rgb());      // "#FF0000" is no colour
  EXPECT_EQ(image.pixel(12, 5), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(17, 5), qRgb(255, 0, 0));       // the green piece is clipped away here
  EXPECT_EQ(image.pixel(25, 5), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(32, 5), qRgb(0, 0, 255));       // inside the mask
  EXPECT_EQ(image.pixel(37, 5), Theme::card.rgb());     // outside it
}

TEST(PetSceneTest, EveryShippedSceneLoadsAndDraws) {
  // QImage::save() doesn't create folders, so this one must exist before the pictures are written.
  QDir().mkpath(TestSupport::artifactsFolder());
  for (PetScene::Name name : allPetSceneNames()) {
    SCOPED_TRACE(toString(name).toStdString());
    EXPECT_EQ(petSceneNameFrom(toString(name)), name);
    const PetScene* scene = PetScene::load(name);
    ASSERT_NE(scene, nullptr);
    // A second load gives the same pointer, so the scene is shared and a caller must not delete
    // it.
    EXPECT_EQ(PetScene::load(name), scene);
    EXPECT_FALSE(scene->motions.empty());
    const QImage still = drawScene(*scene, 3);
    int inked = 0, brand = 0;
    for (int y = 0; y < still.height(); ++y)
      for (int x = 0; x < still.width(); ++x) {
        inked += still.pixel(x, y) != Theme::card.rgb();
        brand += still.pixel(x, y) == Theme::brand.rgb();
      }
    EXPECT_GT(inked, still.width() * still.height() / 8);
    // The one character, in the brand colour, in every scene.
    EXPECT_GT(brand, still.width() * still.height() / 20);
    // Mid-blink the picture differs from the open eyes (napping keeps them shut).
    const QImage blink = drawScene(*scene, 3, 0.09, true);
    if (name != PetScene::Name::napping) {
      EXPECT_NE(blink, still);
    }
    // Two seconds is past the first blink's 0.18 and before the next at 4.2. With blinksOnly the
    // picture must then equal the one at rest.
    EXPECT_EQ(drawScene(*scene, 3, 2.0, true), still);

    // Still, mid-blink and mid-flutter side by side.
    QImage strip(still.width() * 3, still.height(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&strip);
    painter.drawImage(0, 0, still);
    painter.drawImage(still.width(), 0, blink);
    painter.drawImage(2 * still.width(), 0, drawScene(*scene, 3, 0.9 / 4 + 2, false));
    painter.end();
    EXPECT_TRUE(strip.save(TestSupport::artifactsFolder() + "/pet-" + toString(name) + ".png"));
  }
}

TEST(PetSceneTest, ViewOfAMissingOrBrokenSceneShowsNothing) {
  Sandbox sandbox;
  const QString original = Bundle::module().resourcePath();
  QDir().mkpath(sandbox.file("share/Art/Pets"));
  QFile broken(sandbox.file("share/Art/Pets/refusing.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // This file has no "motions" key, so it exists but doesn't decode. The other scene has no file
  // in the sandbox at all.
  broken.write(R"({"width": 10, "height": 10, "clips": [], "pieces": []})");
  broken.close();
  Bundle::useFolderForTesting(sandbox.file("share"));
  // Scenes already in the cache keep drawing; these two were never loaded in this process.
  for (PetScene::Name name : {PetScene::Name::refusing, PetScene::Name::together}) {
    if (PetScene::load(name)) continue;  // cached by an earlier test in this process
    PetSceneView view(name, 1, PetSceneView::Energy::lively);
    view.show();
    EXPECT_EQ(view.scene(), nullptr);
    // Without a scene the view takes up no room, and even the lively setting starts no animation.
    EXPECT_EQ(view.size(), QSize(0, 0));
    EXPECT_FALSE(view.animating());
  }
  Bundle::useFolderForTesting(original);
}

TEST(PetSceneTest, ViewWakesOnlyWhileShownAndNotWithReducedMotion) {
  const struct {
    PetSceneView::Energy energy;
    bool reduced;
    bool animates;
  } rows[] = {{PetSceneView::Energy::still, false, false},
              {PetSceneView::Energy::blinking, false, true},
              {PetSceneView::Energy::lively, false, true},
              {PetSceneView::Energy::blinking, true, false},
              {PetSceneView::Energy::lively, true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.energy) * 10 + row.reduced);
    Motion::setReducesMotion(row.reduced);
    PetSceneView view(PetScene::Name::welcome, 2, row.energy);
    // The scale of 2 doubles the scene's own size, here 120 by 100.
    EXPECT_EQ(view.size(), QSize(240, 200));
    // Building a view doesn't start it. Showing it does, if the energy and the motion setting
    // allow, and hiding it stops it again.
    EXPECT_FALSE(view.animating());
    view.show();
    EXPECT_EQ(view.animating(), row.animates);
    view.hide();
    EXPECT_FALSE(view.animating());
    // The next row and later tests share this setting, so it is turned off at the end of each
    // round.
    Motion::setReducesMotion(false);
  }
}
