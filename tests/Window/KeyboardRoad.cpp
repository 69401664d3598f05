// The main road walked with the keyboard alone, in the real program under a
// private X server: keys through xdotool and never a pointer event; where the
// focus is comes from the program's inspector, and each step leaves a picture
// of the screen and of the focused control with its ring.
#include "Support/Gallery.h"
#include "Support/MediaFixtures.h"
#include "Window/WindowDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

QList<WhisperFixtures::Segment> speech() {
  return {{500, 2000, " Hello there, welcome back.",
           {{" Hello", 500, 850}, {" there,", 850, 1250}, {" welcome", 1250, 1650}, {" back.", 1650, 2000}}},
          {3500, 5500, " This is our show.",
           {{" This", 3500, 3900}, {" is", 3900, 4300}, {" our", 4300, 4800}, {" show.", 4800, 5500}}}};
}

const QString firstLine = "0:00.5, Hello there, welcome back.";

class KeyboardRoad : public ::testing::Test {
protected:
  std::optional<WindowItem> focused() const {
    return driver.find([](const WindowItem& i) { return i.focus; });
  }

  // Presses the key until the focus lands on an item that passes; the focus
  // must move with each press (Tab never sticks on one control).
  std::optional<WindowItem> moveFocusTo(const ItemTest& test, const QString& what, const QString& key = "Tab",
                                        int presses = 80) {
    std::optional<WindowItem> now = focused();
    QStringList visited;
    for (int n = 0; n <= presses; ++n) {
      if (now && test(*now)) return now;
      visited << (now ? now->cls + " '" + now->accessible + "'" : QString("nothing"));
      const QString before = now ? now->id : QString();
      driver.key(key);
      WindowDriver::waitUntil([&] {
        now = focused();
        return now && now->id != before;
      }, 3'000);
      if (now) {
        // Tab never lands on what the user cannot see or use.
        EXPECT_TRUE(now->enabled) << now->cls.toStdString() << " " << now->accessible.toStdString();
        EXPECT_FALSE(now->rect.isEmpty()) << now->cls.toStdString();
      }
    }
    ADD_FAILURE() << "the focus never reached " << what.toStdString() << "; it went "
                  << visited.mid(0, 40).join(", ").toStdString();
    return std::nullopt;
  }

  // The screen, and a close-up of the focused control with its ring, as pictures.
  void picture(const QString& name) {
    const QImage screen = driver.shot("keys-" + name);
    if (const auto at = focused()) {
      const QRect around = at->rect.adjusted(-24, -24, 24, 24).intersected(screen.rect());
      const QImage close = screen.copy(around);
      TestSupport::savePicture(close.scaled(close.size() * 3, Qt::KeepAspectRatio, Qt::FastTransformation),
                               "keys-" + name + "-focus.png");
    }
  }

  // The focused control shows the brand ring: brand-coloured pixels in it
  // (the check box rings its box only).
  void expectRing(const QString& what) {
    SCOPED_TRACE(what.toStdString());
    const auto at = focused();
    ASSERT_TRUE(at);
    const bool ringed = WindowDriver::waitUntil([&] {
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      int brand = 0;
      const QRect r = at->rect;
      for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
          const QColor c = screen.pixelColor(x, y);
          brand += c.red() > 200 && c.green() > 70 && c.green() < 140 && c.blue() < 80;
        }
      return brand > 40;
    }, 5'000);
    EXPECT_TRUE(ringed) << "no focus ring on " << at->cls.toStdString();
  }

  ProgramHome home{speech()};
  WindowDriver driver{home};
};

TEST_F(KeyboardRoad, OpensStylesAnimatesAndExportsWithTheKeyboardAlone) {
  const QString video =
      MediaFixtures::video(home.sandbox().file("Videos"), "Keys", {.seconds = 6.0, .width = 1280, .height = 720,
                                                                    .bursts = {{0.5, 2.0}, {3.5, 5.5}}});
  ASSERT_FALSE(video.isEmpty());
  ASSERT_TRUE(driver.start());

  // The introduction: Return presses Continue on every step.
  const auto dots = [](const WindowItem& i) { return i.cls == "StepDots"; };
  ASSERT_TRUE(driver.waitFor(dots, "the introduction", 30'000));
  driver.focusWindow();
  picture("0-introduction");
  ASSERT_TRUE(WindowDriver::waitUntil([&] {
    const auto step = driver.find(dots);
    if (!step) return true;
    driver.key("Return");
    WindowDriver::waitUntil([&] {
      const auto now = driver.find(dots);
      return !now || now->accessible != step->accessible;
    }, 5'000);
    return false;
  }, 60'000)) << "Return did not take the introduction through";

  // The start screen's file bar: Tab to its button, Space opens the panel, the path is typed.
  const auto choose = moveFocusTo(both(withClass("TessikButton"), withText("Choose videos")), "the file bar's button");
  ASSERT_TRUE(choose);
  expectRing("the file bar's button");
  picture("1-file-bar");
  driver.key("space");
  const auto name = driver.waitFor(both(withName("fileNameEdit"), withClass("QLineEdit")), "the open panel's name field");
  ASSERT_TRUE(name);
  ASSERT_TRUE(WindowDriver::waitUntil([&] {
    const auto f = focused();
    return f && f->id == name->id;
  }, 10'000)) << "the open panel did not take the focus";
  driver.type(video);
  picture("2-open-panel");
  driver.key("Return");
  ASSERT_TRUE(driver.waitFor(withText(firstLine), "the transcript in the cue list"));
  // The panel gone, a window manager gives the window its focus back.
  driver.focusWindow();
  picture("3-transcribed");

  // The project thumbnail, then the side panel's switch: one Tab stop, the arrow chooses Style.
  const auto thumb = moveFocusTo(withClass("ProjectThumb"), "the project thumbnail");
  ASSERT_TRUE(thumb);
  EXPECT_TRUE(thumb->accessible == "Keys.mp4") << thumb->accessible.toStdString();
  expectRing("the thumbnail");
  picture("4-thumbnail");
  const auto transcript = moveFocusTo(both(withClass("QAbstractButton"), withText("Transcript")), "the Transcript segment");
  ASSERT_TRUE(transcript);
  expectRing("the segmented switch");
  picture("5-segment");
  driver.key("Right");
  const auto style = driver.waitFor(both(both(withClass("QAbstractButton"), withText("Style")),
                                         [](const WindowItem& i) { return i.focus && i.checked == true; }),
                                    "Style chosen and focused", 10'000);
  ASSERT_TRUE(style);
  ASSERT_TRUE(driver.waitFor(withClass("PresetTile"), "the presets grid"));
  picture("6-style-panel");

  // A preset: Tab reaches the grid once, the arrow moves on, Space chooses.
  const auto tile = moveFocusTo(withClass("PresetTile"), "the presets grid");
  ASSERT_TRUE(tile);
  driver.key("Right");
  const auto next = driver.waitFor(
      [&](const WindowItem& i) { return i.cls == "PresetTile" && i.focus && i.id != tile->id; },
      "the next preset focused", 10'000);
  ASSERT_TRUE(next);
  driver.key("space");
  ASSERT_TRUE(driver.waitFor([&](const WindowItem& i) { return i.id == next->id && i.selected; },
                             "the preset chosen", 10'000));
  expectRing("a selected preset tile");
  picture("7-preset");
  // Tab leaves the grid at once: it is a single stop.
  driver.key("Tab");
  ASSERT_TRUE(WindowDriver::waitUntil([&] {
    const auto f = focused();
    return f && f->id != next->id;
  }, 5'000));
  EXPECT_NE(focused()->cls, "PresetTile");

  // An entrance animation from its grid: Down goes a row down, Return chooses.
  const auto animation = moveFocusTo(withClass("AnimationTile"), "the animation grid");
  ASSERT_TRUE(animation);
  driver.key("Down");
  const auto below = driver.waitFor(
      [&](const WindowItem& i) {
        // Compared with where the first tile is now: the panel may have scrolled to show the new one.
        const auto first = driver.find([&](const WindowItem& f) { return f.id == animation->id; });
        return i.cls == "AnimationTile" && i.focus && first && i.rect.top() > first->rect.bottom();
      },
      "the animation a row down", 10'000);
  ASSERT_TRUE(below);
  driver.key("Return");
  ASSERT_TRUE(driver.waitFor([&](const WindowItem& i) { return i.id == below->id && i.selected; },
                             "the animation chosen", 10'000));
  expectRing("a selected animation tile");
  picture("8-animation");

  // A switch that is on keeps a visible ring; Space flips it.
  const auto toggle = moveFocusTo(withClass("TessikSwitch"), "a switch");
  ASSERT_TRUE(toggle);
  const bool wasOn = toggle->checked.value_or(false);
  driver.key("space");
  ASSERT_TRUE(driver.waitFor([&](const WindowItem& i) { return i.id == toggle->id && i.checked == !wasOn; },
                             "the switch flipped", 10'000));
  if (wasOn) {
    driver.key("space");
    ASSERT_TRUE(driver.waitFor([&](const WindowItem& i) { return i.id == toggle->id && i.checked == true; },
                               "the switch on", 10'000));
  }
  expectRing("a switch that is on");
  picture("9-switch-on");

  // Ctrl+E opens the export dialog; a check box there shows its ring; Tab stays
  // inside; Escape closes it and gives the focus back to the switch.
  driver.key("ctrl+e");
  ASSERT_TRUE(driver.waitFor(withClass("CaptionExportDialog"), "the export dialog"));
  const auto dialog = driver.find(withClass("CaptionExportDialog"));
  ASSERT_TRUE(dialog);
  picture("10-export-dialog");
  const auto check = moveFocusTo(withClass("TessikCheckToggle"), "a check box in the dialog");
  ASSERT_TRUE(check);
  expectRing("a check box");
  picture("11-check-box");
  const auto go = moveFocusTo(both(withClass("TessikButton"), withText("Export")), "the dialog's Export");
  ASSERT_TRUE(go);
  expectRing("a primary pill button");
  picture("12-export-button");
  for (int n = 0; n < 12; ++n) {
    driver.key("Tab");
    const auto f = focused();
    ASSERT_TRUE(f);
    EXPECT_TRUE(dialog->rect.contains(f->rect)) << f->cls.toStdString() << " outside the dialog";
  }
  driver.key("Escape");
  ASSERT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(withClass("CaptionExportDialog")); }, 10'000))
      << "Escape left the dialog open";
  EXPECT_TRUE(WindowDriver::waitUntil([&] {
    const auto f = focused();
    return f && f->id == toggle->id;
  }, 5'000)) << "the focus did not come back to the switch";
  picture("13-focus-back");

  // Opened again, Return on its Export starts the export.
  driver.key("ctrl+e");
  ASSERT_TRUE(driver.waitFor(withClass("CaptionExportDialog"), "the export dialog again"));
  ASSERT_TRUE(moveFocusTo(both(withClass("TessikButton"), withText("Export")), "the dialog's Export again"));
  driver.key("Return");
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(withClass("CaptionExportDialog")); }, 30'000))
      << "Return did not start the export";
  const QString burned = QDir(home.downloads()).filePath("Keys (captions).mp4");
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return QFileInfo(burned).isFile() && QFileInfo(burned).size() > 0; },
                                      240'000))
      << "no export at " << burned.toStdString();
  picture("14-exported");
}

}
