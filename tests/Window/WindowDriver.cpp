/*
 * Runs the built program in a throwaway install tree, works it with real X input through xdotool,
 * and reads its widgets back as JSON from a local socket. ProgramHome lays out the tree,
 * WindowDriver::start launches the program against a private session bus and waits for its root
 * view, and after that a test finds an item, acts at its place on the screen and waits for the
 * next state. Items are snapshots, so a rectangle read before a scroll or an animation may be out
 * of date after it. Xvfb::start puts DISPLAY into this process's environment, from which xdotool
 * and the program inherit it, so it has to come first. The remaining functions measure screenshots
 * and probe the media files the program writes.
 */
#include "Window/WindowDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ItemTest withClass(const QString& cls) {
  return [cls](const WindowItem& i) { return i.cls == cls; };
}
// Either field may match, but exactly and in full: "Continue" does not find "Continue anyway".
ItemTest withText(const QString& text) {
  return [text](const WindowItem& i) { return i.text == text || i.accessible == text; };
}
ItemTest withName(const QString& objectName) {
  return [objectName](const WindowItem& i) { return i.name == objectName; };
}
// The second test is asked only when the first one holds.
ItemTest both(ItemTest a, ItemTest b) {
  return [a, b](const WindowItem& i) { return a(i) && b(i); };
}

ProgramHome::ProgramHome(const QList<WhisperFixtures::Segment>& speech, double whisperSeconds)
    : tree_(sandbox_.file("Program")) {
  const QString build = QString::fromUtf8(TESSIK_BUILD_TREE);
  QDir().mkpath(tree_ + "/bin");
  QDir().mkpath(tree_ + "/share");
  QDir().mkpath(tree_ + "/libexec/tessik");
  // A copy, not a link: Linux reports a linked executable under its target's path, so the running
  // program would find itself in the build tree. EXPECT is used throughout because ASSERT returns
  // from the function, which a constructor cannot do with a value; a failed step is recorded and
  // the setup goes on.
  EXPECT_TRUE(QFile::copy(build + "/bin/tessik", tree_ + "/bin/tessik"));
  EXPECT_TRUE(QFile::link(build + "/share/tessik", tree_ + "/share/tessik"));
  EXPECT_TRUE(QFile::link(TESSIK_REAL_FFMPEG, tree_ + "/libexec/tessik/ffmpeg"));
  EXPECT_TRUE(QFile::link(TESSIK_REAL_FFPROBE, tree_ + "/libexec/tessik/ffprobe"));
  {
    WhisperFixtures::Script script;
    script.json = WhisperFixtures::transcript(speech);
    script.segments = speech;
    script.progress = {25, 50, 75, 100};
    script.sleepSeconds = whisperSeconds;
    WhisperFixtures::install(helpers_, script);
    EXPECT_TRUE(QFile::link(helpers_.path() + "/whisper-cli", tree_ + "/libexec/tessik/whisper-cli"));
  }
  // The balanced model at its published size counts as installed.
  QFile model(sandbox_.file(".local/share/Tessik/Models/ggml-base.bin"));
  EXPECT_TRUE(model.open(QIODevice::WriteOnly));
  // Growing the empty file gives it the right length without writing any data, so the contents
  // read as zeros.
  EXPECT_TRUE(model.resize(147951465));
  QDir().mkpath(downloads());
  QDir().mkpath(scratch());
}

// The desktop's settings portal, as a desktop runs it on its session bus: a
// private bus for the program, and the one setting it asks for, whether
// animations are on. It answers from a thread of its own, so the program gets
// its answer while the test waits on something else.
class PortalSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
  explicit PortalSettings(bool animations) : animations_(animations) {}

public slots:
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group == "org.gnome.desktop.interface" && key == "enable-animations")
      // The portal's Read wraps the value in a second variant.
      return QDBusVariant(QVariant::fromValue(QDBusVariant(animations_)));
    return QDBusVariant(QVariant());
  }

private:
  // Set before the object changes thread and only read after that, so it needs no lock.
  bool animations_;
};

class DesktopPortal {
public:
  // The address is stored as the last step, after the daemon, the connection, the service name and
  // the object have all succeeded. An empty address() therefore means that there is no usable
  // portal, whichever step failed.
  explicit DesktopPortal(bool animations) : settings_(animations) {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(10'000)) return;
    QElapsedTimer clock;
    clock.start();
    // The daemon prints its address as one line, which may arrive in pieces. The loop ends at the
    // line break, after ten seconds, or as soon as the daemon is no longer running.
    QByteArray line;
    while (!line.contains('\n') && clock.elapsed() < 10'000 && daemon_.state() == QProcess::Running) {
      daemon_.waitForReadyRead(500);
      line += daemon_.readAllStandardOutput();
    }
    const QString address = QString::fromUtf8(line).trimmed();
    if (address.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name_);
    if (!bus.isConnected() || !bus.registerService("org.freedesktop.portal.Desktop")) return;
    thread_.start();
    // The object moves before it is registered, so calls from the bus are handled in its own
    // thread even while the test's thread is blocked.
    settings_.moveToThread(&thread_);
    if (bus.registerObject("/org/freedesktop/portal/desktop", &settings_, QDBusConnection::ExportAllSlots))
      address_ = address;
  }
  // The object leaves the bus before its thread stops, and the thread has finished before the
  // members go, since destroying a running QThread aborts the process. The daemon ends last, after
  // its client has disconnected. After a constructor that gave up early these steps find nothing
  // to undo.
  ~DesktopPortal() {
    QDBusConnection(name_).unregisterObject("/org/freedesktop/portal/desktop");
    QDBusConnection::disconnectFromBus(name_);
    thread_.quit();
    thread_.wait();
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(10'000);
    }
  }
  QString address() const { return address_; }

private:
  QProcess daemon_;
  QThread thread_;
  PortalSettings settings_;
  // Qt keeps connections by name for the whole process; the object's address in the name keeps two
  // portals alive at once from sharing one.
  const QString name_ = QString("tessik-portal-%1").arg(reinterpret_cast<quintptr>(this));
  QString address_;
};

WindowDriver::WindowDriver(ProgramHome& home) : home_(home), socket_(home.sandbox().file("inspect.socket")) {}

// The program goes first, so it does not lose its session bus while it is still running.
WindowDriver::~WindowDriver() {
  if (app_ && app_->state() != QProcess::NotRunning) {
    app_->kill();
    app_->waitForFinished(20'000);
  }
  app_.reset();
  portal_.reset();
}

// True once the root view is on the screen. A program that starts but shows no root view gives
// false and also a recorded test failure, from waitFor.
bool WindowDriver::start(const QStringList& arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A platform chosen for the test process must not reach the program: with "offscreen", for one,
  // there would be no X window for xdotool to find.
  env.remove("QT_QPA_PLATFORM");
  env.insert("TESSIK_INSPECT", socket_);
  // Work folders land here, where the test can see what is left.
  env.insert("TMPDIR", home_.scratch());
  // The test's own variables come after the defaults above and so can replace them, but the bus
  // address set below wins over both.
  for (auto it = environment_.cbegin(); it != environment_.cend(); ++it) env.insert(it.key(), it.value());
  // The desktop tells the program whether to move things.
  if (!portal_) portal_ = std::make_unique<DesktopPortal>(!home_.reducesMotion());
  // The portal is made at the first start and kept for later ones, so its animation setting is
  // fixed then. Without a portal the program keeps the inherited bus address, which counts as a
  // failure only when the test depends on reduced motion.
  if (!portal_->address().isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", portal_->address());
  else if (home_.reducesMotion()) ADD_FAILURE() << "no settings portal to ask for reduced motion";
  // On a second start this destroys the earlier QProcess, which kills its program if that is still
  // running.
  app_ = std::make_unique<QProcess>();
  app_->setProcessEnvironment(env);
  app_->setProcessChannelMode(QProcess::ForwardedChannels);
  app_->start(home_.program(), arguments);
  if (!app_->waitForStarted(30'000)) return false;
  return waitFor(withClass("RootView"), "the window").has_value();
}

// One connection yields one snapshot, and the program closing the socket marks its end. If nobody
// is listening, or the JSON is cut short, the list is empty, just as if nothing were shown;
// waiting callers simply ask again.
QList<WindowItem> WindowDriver::items(bool offScreenToo) const {
  QLocalSocket socket;
  socket.connectToServer(socket_);
  if (!socket.waitForConnected(5'000)) return {};
  QByteArray bytes;
  QElapsedTimer clock;
  clock.start();
  while (socket.state() == QLocalSocket::ConnectedState && clock.elapsed() < 30'000) {
    socket.waitForReadyRead(1'000);
    bytes += socket.readAll();
  }
  // Bytes that came in together with the disconnect are still in the buffer.
  bytes += socket.readAll();
  // What lies wholly off the screen (a card sliding out) is nothing a user can reach.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QList<WindowItem> list;
  for (const QJsonValue& v : QJsonDocument::fromJson(bytes).array()) {
    const QJsonObject o = v.toObject();
    WindowItem i;
    i.id = o["id"].toString();
    i.parent = o["parent"].toString();
    i.cls = o["class"].toString();
    i.name = o["name"].toString();
    i.text = o["text"].toString();
    i.accessible = o["accessible"].toString();
    i.role = o["role"].toString();
    i.value = o["value"].toString();
    i.rect = QRect(o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt());
    // An item that does not report "enabled" counts as enabled, and "checked" is set only when it
    // is reported.
    i.enabled = o["enabled"].toBool(true);
    if (o.contains("checked")) i.checked = o["checked"].toBool();
    i.focus = o["focus"].toBool();
    i.selected = o["selected"].toBool();
    // The centre decides: on a screen 1920 wide, an item at x 1900 with width 100 has its centre
    // at 1949 and is left out, although its edge shows. Items without an area are dropped even
    // when off-screen ones are asked for.
    if (i.rect.isEmpty() || (!offScreenToo && !screen.contains(i.rect.center()))) continue;
    list << i;
  }
  return list;
}

std::optional<WindowItem> WindowDriver::find(const ItemTest& test) const {
  for (const WindowItem& i : items())
    if (test(i)) return i;
  return std::nullopt;
}

QList<WindowItem> WindowDriver::findAll(const ItemTest& test) const {
  QList<WindowItem> out;
  for (const WindowItem& i : items())
    if (test(i)) out << i;
  return out;
}

// The item is kept from the very snapshot that passed the test, not looked up a second time. A
// timeout is recorded as a failure here, so callers need only return.
std::optional<WindowItem> WindowDriver::waitFor(const ItemTest& test, const QString& what, int milliseconds) const {
  std::optional<WindowItem> found;
  if (waitUntil([&] { return (found = find(test)).has_value(); }, milliseconds)) return found;
  ADD_FAILURE() << "never appeared: " << what.toStdString();
  return std::nullopt;
}

// The condition is tried at least once, even with a limit of zero, and the clock is checked only
// between tries. A slow condition can thus overrun the limit by its own duration.
bool WindowDriver::waitUntil(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (true) {
    if (condition()) return true;
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents();
    QThread::msleep(150);
  }
}

namespace {

// A tool that cannot start or does not finish in time gives false without a message, so callers
// wrap the call in EXPECT_TRUE.
bool xdotool(const QStringList& arguments) {
  QProcess p;
  p.start("xdotool", arguments);
  if (!p.waitForFinished(30'000)) return false;
  const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!ok) ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
  return ok;
}

QString n(int v) { return QString::number(v); }

}

// Keys typed through xdotool go to the focused window, so this precedes key() and type(). It needs
// a started program, as it reads the process id. The "." is a pattern that matches any name that
// is not empty.
void WindowDriver::focusWindow() const {
  // A named window of the program: the search also lists the root window.
  EXPECT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--pid", n(static_cast<int>(app_->processId())), "--name",
                       ".", "windowfocus", "--sync"}));
}

void WindowDriver::moveTo(const QPoint& at) const { EXPECT_TRUE(xdotool({"mousemove", n(at.x()), n(at.y())})); }

void WindowDriver::click(const QPoint& at, int button) const {
  moveTo(at);
  EXPECT_TRUE(xdotool({"click", n(button)}));
}

void WindowDriver::doubleClick(const QPoint& at) const {
  moveTo(at);
  EXPECT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
}

void WindowDriver::drag(const QPoint& from, const QPoint& to) const {
  moveTo(from);
  EXPECT_TRUE(xdotool({"mousedown", "1"}));
  // Several steps, as a hand moves: widgets see a drag start and then motion.
  for (int step = 1; step <= 12; ++step) {
    // Multiplying before dividing keeps rounding from adding up: over 100 pixels the steps land at
    // 8, 17, 25 and so on, and the twelfth exactly at the end point.
    const QPoint p = from + (to - from) * step / 12;
    EXPECT_TRUE(xdotool({"mousemove", n(p.x()), n(p.y())}));
  }
  EXPECT_TRUE(xdotool({"mouseup", "1"}));
}

// Scrolls by one wheel click per turn and looks the item up afresh each time, since its rectangle
// changes. An item outside any scroll area is returned at once. The whole item has to fit in the
// viewport, so one larger than that uses up all the turns.
std::optional<WindowItem> WindowDriver::reveal(const ItemTest& test, const QString& what) const {
  for (int turn = 0; turn < 60; ++turn) {
    const auto item = waitFor(test, what);
    if (!item) return std::nullopt;
    // A long scrolled page has its centre off the screen: its ancestors are looked up among all.
    QHash<QString, WindowItem> byId;
    for (const WindowItem& i : items(true)) byId.insert(i.id, i);
    std::optional<WindowItem> viewport;
    // Climbs from parent to parent and stops at the nearest viewport, or where a parent is not in
    // the list.
    for (QString up = item->parent; byId.contains(up) && !viewport; up = byId[up].parent)
      if (byId[up].name == "qt_scrollarea_viewport") viewport = byId[up];
    if (!viewport || viewport->rect.contains(item->rect)) return item;
    // Wheel events go to what is under the pointer, so it has to be over the scroll area first.
    moveTo(viewport->center());
    // Wheel down (5) brings what lies below into view, wheel up (4) what lies above.
    EXPECT_TRUE(xdotool({"click", item->rect.bottom() > viewport->rect.bottom() ? "5" : "4"}));
    // The next turn must judge the position after this wheel click; deciding on the old one could
    // scroll past the item.
    waitUntil([&] {
      const auto now = find([&](const WindowItem& i) { return i.id == item->id; });
      return !now || now->rect != item->rect;
    }, 10'000);
  }
  ADD_FAILURE() << "never scrolled into view: " << what.toStdString();
  return std::nullopt;
}

void WindowDriver::dropFiles(const QStringList& files, const QPoint& at) const {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(TESSIK_XDND_DROP, QStringList{n(at.x()), n(at.y())} + files);
  const bool ended = p.waitForFinished(150'000);
  EXPECT_TRUE(ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      << "the drop of " << files.join(", ").toStdString() << ": " << p.readAll().toStdString();
}

// Starts a drag that stays over the point until end() is called. The tool's first line says
// whether the target would take the files; any other answer, or none, is a failure.
HeldDrag::HeldDrag(const QStringList& files, const QPoint& at) {
  source_.start(TESSIK_XDND_DROP, QStringList{"--hold", n(at.x()), n(at.y())} + files);
  QByteArray answer;
  WindowDriver::waitUntil([&] {
    answer += source_.readAllStandardOutput();
    return answer.contains('\n') || source_.state() == QProcess::NotRunning;
  }, 150'000);
  // The tool may have written its answer and exited between the last read and the state check.
  answer += source_.readAllStandardOutput();
  if (answer.startsWith("accepted")) accepted_ = true;
  else if (answer.startsWith("refused")) accepted_ = false;
  else ADD_FAILURE() << "the held drag got no answer: " << source_.readAllStandardError().toStdString();
}

// A drag already ended by drop() or leave() has no running process left, so it is not ended twice.
HeldDrag::~HeldDrag() {
  if (source_.state() != QProcess::NotRunning) end("leave\n");
}

void HeldDrag::drop() { end("drop\n"); }

void HeldDrag::leave() { end("leave\n"); }

void HeldDrag::end(const QByteArray& line) {
  source_.write(line);
  // The channel closes only after the pending line has been written.
  source_.closeWriteChannel();
  const bool ended = source_.waitForFinished(150'000);
  EXPECT_TRUE(ended && source_.exitStatus() == QProcess::NormalExit && source_.exitCode() == 0)
      << "the held drag, ended by " << line.trimmed().toStdString() << ": " << source_.readAllStandardError().toStdString();
}

void WindowDriver::key(const QString& keys) const { EXPECT_TRUE(xdotool({"key", "--delay", "40", keys})); }

void WindowDriver::type(const QString& text) const { EXPECT_TRUE(xdotool({"type", "--delay", "30", text})); }

QImage WindowDriver::still() {
  // Once the screen holds still, so a picture shows where a motion ends; a
  // screen still moving after five seconds (a spinner) is taken as it is.
  QImage image;
  // The first grab is compared with an empty image and so never matches; it takes at least two
  // grabs, some 150 ms apart, to call the screen still.
  waitUntil([&] {
    QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const bool still = now == image;
    image = std::move(now);
    return still;
  }, 5'000);
  return image;
}

QImage WindowDriver::shot(const QString& name) const {
  const QImage image = still();
  // The suffix keeps a run with reduced motion from overwriting the other run's picture.
  const QString file = name + (home_.reducesMotion() ? "-reduced-motion" : "");
  QDir().mkpath(TestSupport::artifactsFolder());
  EXPECT_TRUE(image.save(TestSupport::artifactsFolder() + "/" + file + ".png")) << file.toStdString();
  return image;
}

// The mean grey difference between each pixel and its right neighbour: 0 for a flat area, 255 for
// black and white columns one pixel wide.
double detail(const QImage& image, const QRect& area) {
  // The last column has no right neighbour. In an image 100 wide, x stops at 98 and x + 1 at 99.
  const QRect inside = area.intersected(image.rect().adjusted(0, 0, -1, 0));
  if (inside.isEmpty()) return 0;
  double sum = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      sum += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y)));
  return sum / (inside.width() * inside.height());
}

double paleShare(const QImage& image, const QRect& area) {
  int n = 0;
  const QRect inside = area.intersected(image.rect());
  if (inside.isEmpty()) return 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int low = std::min({qRed(p), qGreen(p), qBlue(p)}), high = std::max({qRed(p), qGreen(p), qBlue(p)});
      // A pixel counts when its darkest channel is at least 70 and its channels lie at most 160
      // apart. (200, 120, 90) counts; (255, 60, 60) is too dark in two channels, and (255, 80, 80)
      // spreads over 175.
      n += low >= 70 && high - low <= 160;
    }
  return double(n) / (inside.width() * inside.height());
}

void WindowDriver::passIntroduction() const {
  const auto dots = [](const WindowItem& i) { return i.cls == "StepDots"; };
  if (!waitFor(dots, "the introduction", 30'000)) return;
  // Continue until the card is gone; a click during a step's animation may be
  // taken by the step before, so each waits for the dots to move on.
  const bool gone = waitUntil([&] {
    // Read before the click, so the dots' accessible text can tell this step from the next.
    const auto step = find(dots);
    if (!step) return true;
    if (const auto next = find(both(withClass("TessikButton"), withText("Continue")))) {
      click(*next);
      waitUntil([&] {
        const auto now = find(dots);
        return !now || now->accessible != step->accessible;
      }, 5'000);
    }
    return false;
  }, 60'000);
  EXPECT_TRUE(gone) << "the introduction stayed";
}

namespace Xvfb {
namespace {
// Zero or less means there is no server to stop; a failed fork leaves -1 here.
pid_t server = 0;
}

// The server picks a free display and writes its number to the pipe when it is ready, so reading
// that number also waits for the server.
bool start(const QString& screen) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  server = ::fork();
  if (server == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const std::string size = screen.toStdString();
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the parent's write end closed, a child that dies, or an Xvfb that cannot be run, ends the
  // read instead of blocking it. The number is then empty and start() gives false.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) return false;
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

void stop() {
  if (server <= 0) return;
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  // The child has been reaped, and its id may be reused, so a second stop() must not signal it.
  server = 0;
}

}

// If the probe fails, the result keeps its defaults with no streams listed. Entries at the same
// index of codecs and types belong to the same stream.
ProbedOutput probeOutput(const QString& file) {
  QProcess p;
  p.start(TESSIK_REAL_FFPROBE, {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", file});
  p.waitForFinished(60'000);
  const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  ProbedOutput out;
  // ffprobe writes the duration as a JSON string, so reading it directly as a number would give 0.
  out.seconds = o["format"].toObject()["duration"].toString().toDouble();
  for (const QJsonValue& v : o["streams"].toArray()) {
    const QJsonObject s = v.toObject();
    out.codecs << s["codec_name"].toString();
    out.types << s["codec_type"].toString();
    // A width still at zero means no video stream has been taken yet, so later ones do not replace
    // the first.
    if (s["codec_type"].toString() == "video" && out.width == 0) {
      out.width = s["width"].toInt();
      out.height = s["height"].toInt();
      out.pixelFormat = s["pix_fmt"].toString();
      // The rate is a fraction: "30000/1001" gives about 29.97, while "0/0" leaves fps untouched.
      const QStringList rate = s["avg_frame_rate"].toString().split('/');
      if (rate.size() == 2 && rate[1].toDouble() > 0) out.fps = rate[0].toDouble() / rate[1].toDouble();
    }
  }
  return out;
}

// Converts the subtitles to SRT on standard output, writing no file. A failed conversion shows as
// missing text, since the exit code is not looked at.
QString subtitlesAsSrt(const QString& file) {
  QProcess p;
  p.start(TESSIK_REAL_FFMPEG, {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", file, "-f", "srt", "-"});
  p.waitForFinished(60'000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

#include "WindowDriver.moc"
