// The real program under Xvfb: its own program tree, a temporary home, a
// stand-in whisper-cli and a model file of the published size. It starts,
// takes a clip handed over by a second start and transcribes it, and pictures
// of the real window go into the test artifacts. Run by ctest through
// xvfb-run; every step waits for what the window shows.
#include "Support/MediaFixtures.h"
#include "Window/WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Differing pixels between two pictures inside a rectangle.
int changed(const QImage& a, const QImage& b, const QRect& area) {
  int n = 0;
  const QRect inside = area.intersected(a.rect()).intersected(b.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

bool settingsHold(Sandbox& sandbox, const QByteArray& line) {
  QFile settings(sandbox.file(".config/Tessik/Tessik.conf"));
  return settings.open(QIODevice::ReadOnly) && settings.readAll().contains(line);
}

}

// Once with motion on and once with the desktop asking for reduced motion.
class WindowUnderXvfb : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Shots, WindowUnderXvfb, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "ReducedMotion" : "MotionOn");
});

TEST_P(WindowUnderXvfb, StartsTakesAHandedOverClipAndShowsTheSaveFolderMenu) {
  ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run under xvfb-run";
  const QList<WhisperFixtures::Segment> speech{
      {0, 1500, " Hello there, welcome back.", {{" Hello", 0, 400}, {" there,", 400, 800}, {" welcome", 800, 1200},
                                                 {" back.", 1200, 1500}}}};
  ProgramHome home(speech);
  home.setReducedMotion(GetParam());
  const QString clip = MediaFixtures::video(home.sandbox().file("Videos"), "Interview", {.seconds = 2.0});
  ASSERT_FALSE(clip.isEmpty());

  // Saves cut short by an earlier run left their temporary files; one of a
  // save still running (its lock held) must stay. They go once the window is up.
  const QStringList leftovers{home.sandbox().write(".local/share/Tessik/.history.jsonl.0123456789ab.tmp", "{"),
                              home.sandbox().write(".cache/Tessik/Fonts/.catalog.json.00112233aabb.tmp", "[")};
  const QString running = home.sandbox().write(".local/share/Tessik/Captions/.draft.json.abcdef012345.tmp", "{");
  const int held = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  WindowDriver driver(home);
  ASSERT_TRUE(driver.start());
  const auto window = driver.waitFor(withClass("RootView"), "the window");
  EXPECT_TRUE(WindowDriver::waitUntil([&] {
    return std::none_of(leftovers.begin(), leftovers.end(), [](const QString& f) { return QFile::exists(f); });
  }, 30'000)) << "the leftovers of saves cut short stayed";
  EXPECT_TRUE(QFile::exists(running)) << "the file of a running save was taken";
  ::close(held);
  ASSERT_TRUE(window);
  // The introduction shows at the first start; Escape puts it away for good.
  const auto dots = withClass("StepDots");
  ASSERT_TRUE(driver.waitFor(dots, "the introduction"));
  driver.shot("xvfb-first-start-introduction");
  driver.moveTo(window->center());
  driver.key("Escape");
  ASSERT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(dots); })) << "the introduction stayed";
  ASSERT_TRUE(driver.waitFor(withText("Choose videos"), "the start screen"));
  const QImage start = driver.shot("xvfb-start-screen");
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return settingsHold(home.sandbox(), "onboardingShown=true"); }, 30'000))
      << "the introduction is not remembered as shown";

  // A second start hands its file to the first and ends; the first transcribes it.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(home.program(), {clip});
  ASSERT_TRUE(second.waitForFinished(60'000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_TRUE(driver.waitFor(both(withClass("ProjectThumb"), withText("Interview.mp4")), "the handed-over clip"));
  ASSERT_TRUE(driver.waitFor(withText("0:00.0, Hello there, welcome back."), "the transcript in the cue list"));
  const QImage withFile = driver.shot("xvfb-header-with-file");
  // The project strip appeared at the header's leading end.
  const auto thumb = driver.find(withClass("ProjectThumb"));
  ASSERT_TRUE(thumb);
  EXPECT_GT(changed(start, withFile, thumb->rect), 50);

  // The save-folder button opens its menu.
  const auto folder = driver.waitFor(withText("Save location"), "the save-folder button");
  ASSERT_TRUE(folder);
  driver.click(*folder);
  ASSERT_TRUE(driver.waitFor(withText("Choose Folder…"), "the save-folder menu"));
  driver.shot("xvfb-save-folder-menu");
  driver.key("Escape");
  EXPECT_TRUE(WindowDriver::waitUntil([&] { return !driver.find(withText("Choose Folder…")); }, 30'000));

  // SIGTERM ends it without a question, cleanly.
  driver.process().terminate();
  ASSERT_TRUE(driver.process().waitForFinished(60'000));
  EXPECT_EQ(driver.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(driver.process().exitCode(), 0);
}

int main(int argc, char** argv) {
  // The pictures come from the X server, whatever platform the test run asks for.
  qputenv("QT_QPA_PLATFORM", "xcb");
  TestSupport::isolateProcessHome();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
