// The real program under Xvfb: its own program tree, a temporary home, a
// stand-in whisper-cli and a model file of the published size. It starts,
// takes a clip handed over by a second start, and pictures of the real
// window go into the test artifacts. Run by ctest through xvfb-run.
#include "Components/TessikButton.h"
#include "Features/AppHeader.h"
#include "Support/HelperFolder.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/WhisperFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

namespace {

bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(20'000)) return false;
  if (out) *out = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QImage screen() {
  QCoreApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QString save(const QImage& image, const QString& name) {
  QDir().mkpath(TestSupport::artifactsFolder());
  const QString path = TestSupport::artifactsFolder() + "/" + name;
  return image.save(path) ? path : QString();
}

// The window's position and size, as the X server knows it.
QRect windowGeometry() {
  QByteArray id;
  if (!run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Tessik$"}, &id)) return {};
  QByteArray shell;
  if (!run("xdotool", {"getwindowgeometry", "--shell", QString::fromLatin1(id.split('\n').first())}, &shell)) return {};
  QRect r;
  for (const QByteArray& line : shell.split('\n')) {
    const QList<QByteArray> kv = line.split('=');
    if (kv.size() != 2) continue;
    if (kv[0] == "X") r.moveLeft(kv[1].toInt());
    if (kv[0] == "Y") r.moveTop(kv[1].toInt());
    if (kv[0] == "WIDTH") r.setWidth(kv[1].toInt());
    if (kv[0] == "HEIGHT") r.setHeight(kv[1].toInt());
  }
  return r;
}

// Differing pixels between two pictures inside a rectangle.
int changed(const QImage& a, const QImage& b, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

}

TEST(WindowUnderXvfb, StartsTakesAHandedOverClipAndShowsTheSaveFolderMenu) {
  ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run under xvfb-run";
  Sandbox sandbox;

  // The program tree: bin/, share/tessik/ and libexec/tessik/ with the stand-in.
  const QString tree = sandbox.file("Program");
  const QString build = QString::fromUtf8(TESSIK_BUILD_TREE);
  ASSERT_TRUE(QDir().mkpath(tree + "/bin") && QDir().mkpath(tree + "/share") && QDir().mkpath(tree + "/libexec/tessik"));
  ASSERT_TRUE(QFile::copy(build + "/bin/tessik", tree + "/bin/tessik"));
  ASSERT_TRUE(QFile::link(build + "/share/tessik", tree + "/share/tessik"));
  ASSERT_TRUE(QFile::link(TESSIK_REAL_FFMPEG, tree + "/libexec/tessik/ffmpeg"));
  ASSERT_TRUE(QFile::link(TESSIK_REAL_FFPROBE, tree + "/libexec/tessik/ffprobe"));
  HelperFolder helpers(false, false);
  WhisperFixtures::Script script;
  const QList<WhisperFixtures::Segment> segments{
      {0, 1500, " Hello there, welcome back.", {{" Hello", 0, 400}, {" there,", 400, 800}, {" welcome", 800, 1200},
                                                 {" back.", 1200, 1500}}}};
  script.json = WhisperFixtures::transcript(segments);
  script.segments = segments;
  script.progress = {50, 100};
  WhisperFixtures::install(helpers, script);
  ASSERT_TRUE(QFile::copy(helpers.path() + "/whisper-cli", tree + "/libexec/tessik/whisper-cli"));
  QFile::setPermissions(tree + "/libexec/tessik/whisper-cli", QFile::permissions(helpers.path() + "/whisper-cli"));

  // A model file of the published size: the balanced model counts as installed.
  QFile model(sandbox.file(".local/share/Tessik/Models/ggml-base.bin"));
  ASSERT_TRUE(model.open(QIODevice::WriteOnly));
  ASSERT_TRUE(model.resize(147951465));
  model.close();
  const QString clip = MediaFixtures::video(sandbox.file("Videos"), "Interview", {.seconds = 2.0});

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(tree + "/bin/tessik", {});
  ASSERT_TRUE(app.waitForStarted());
  const QRect window = windowGeometry();
  ASSERT_FALSE(window.isEmpty());
  QThread::msleep(1500);
  EXPECT_FALSE(save(screen(), "xvfb-first-start-introduction.png").isEmpty());
  // The introduction shows at the first start; Escape puts it away for good.
  ASSERT_TRUE(run("xdotool", {"mousemove", QString::number(window.center().x()), QString::number(window.center().y())}));
  ASSERT_TRUE(run("xdotool", {"key", "Escape"}));
  QThread::msleep(800);
  const QImage start = screen();
  EXPECT_FALSE(save(start, "xvfb-start-screen.png").isEmpty());
  QFile settings(sandbox.file(".config/Tessik/Tessik.conf"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("onboardingShown=true"));

  // A second start hands its file to the first and ends.
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(tree + "/bin/tessik", {clip});
  ASSERT_TRUE(second.waitForFinished(20'000));
  EXPECT_EQ(second.exitCode(), 0);
  QThread::msleep(4000);
  const QImage withFile = screen();
  EXPECT_FALSE(save(withFile, "xvfb-header-with-file.png").isEmpty());
  // The project strip appeared at the header's leading end.
  EXPECT_GT(changed(start, withFile, QRect(window.x() + 120, window.y() + 8, 200, 36)), 50);

  // The save-folder button: trailing margin, Export, spacing, settings, spacing.
  const TessikButton exportButton("Export", TessikButton::Variant::primary, TessikButton::Size::sm);
  const int folderRight = window.right() - 12 - exportButton.sizeHint().width() - 4 - 2 - 4 - 32 - 4;
  const int x = folderRight - 16;
  const int y = window.y() + AppHeader::barHeight / 2;
  ASSERT_TRUE(run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"}));
  QThread::msleep(800);
  const QImage menu = screen();
  EXPECT_FALSE(save(menu, "xvfb-save-folder-menu.png").isEmpty());
  EXPECT_GT(changed(withFile, menu, QRect(x - 10, y + 20, 120, 60).intersected(menu.rect())), 50);
  run("xdotool", {"key", "Escape"});

  // SIGTERM ends it without a question, cleanly.
  app.terminate();
  ASSERT_TRUE(app.waitForFinished(20'000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

int main(int argc, char** argv) {
  // The pictures come from the X server, whatever platform the test run asks for.
  qputenv("QT_QPA_PLATFORM", "xcb");
  TestSupport::isolateProcessHome();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
