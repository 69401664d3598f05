#pragma once

#include "Support/Sandbox.h"
#include "Support/WhisperFixtures.h"

#include "Support/HelperFolder.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One entry of the running program's widget tree, as its inspector reports it.
struct WindowItem {
  QString id;
  QString parent;
  QString cls;         // class name; empty for an item that is not a QObject
  QString name;        // object name
  QString text;        // a button's, label's, field's or text view's text
  QString accessible;  // the accessible name
  QString role;
  QString value;
  QRect rect;          // global
  bool enabled = true;
  std::optional<bool> checked;
  bool focus = false;
  bool selected = false;  // carries the selected state for assistive technologies

  QPoint center() const { return rect.center(); }
};

using ItemTest = std::function<bool(const WindowItem&)>;

// Matchers for the common cases.
ItemTest withClass(const QString& cls);
ItemTest withText(const QString& text);         // text or accessible name, exactly
ItemTest withName(const QString& objectName);
ItemTest both(ItemTest a, ItemTest b);

// A temporary home with its own program tree: bin/tessik, share/tessik,
// libexec/tessik with the real ffmpeg and ffprobe and a stand-in whisper-cli
// that speaks the given segments, and the balanced model at its published size.
class ProgramHome {
public:
  explicit ProgramHome(const QList<WhisperFixtures::Segment>& speech, double whisperSeconds = 0);

  Sandbox& sandbox() { return sandbox_; }
  QString program() const { return tree_ + "/bin/tessik"; }
  QString downloads() const { return sandbox_.file("Downloads"); }
  QString scratch() const { return sandbox_.file("tmp"); }
  // Whether the desktop asks the program for reduced motion (through its
  // settings portal); programs started on this home follow it, and their
  // pictures are named with "-reduced-motion".
  void setReducedMotion(bool on) { reducedMotion_ = on; }
  bool reducesMotion() const { return reducedMotion_; }

private:
  Sandbox sandbox_;
  // The stand-in reads its transcript from beside itself: kept for the home's life.
  HelperFolder helpers_{false, false};
  QString tree_;
  bool reducedMotion_ = false;
};

class DesktopPortal;

// The real program in the X server, driven like a user: the X pointer and
// keyboard through xdotool, where things are from the program's inspector.
class WindowDriver {
public:
  explicit WindowDriver(ProgramHome& home);
  ~WindowDriver();

  // Starts the program with arguments; false when it does not come up.
  bool start(const QStringList& arguments = {});
  // A variable the program is started with, as a desktop sets it (QT_SCALE_FACTOR).
  void setEnvironment(const QString& name, const QString& value) { environment_[name] = value; }
  QProcess& process() { return *app_; }

  // The program's visible widgets and items; empty when it does not answer.
  // Those whose centre lies off the screen are left out unless asked for.
  QList<WindowItem> items(bool offScreenToo = false) const;
  std::optional<WindowItem> find(const ItemTest& test) const;
  QList<WindowItem> findAll(const ItemTest& test) const;
  // Polls until an item passes; fails the test with what when the limit passes.
  std::optional<WindowItem> waitFor(const ItemTest& test, const QString& what, int milliseconds = 90'000) const;
  // Waits for an item and scrolls the scroll area holding it with the wheel
  // until the item lies wholly inside what the area shows.
  std::optional<WindowItem> reveal(const ItemTest& test, const QString& what) const;
  // Polls until the condition holds; false after the limit.
  static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 90'000);

  void click(const QPoint& at, int button = 1) const;
  void click(const WindowItem& item) const { click(item.center()); }
  void doubleClick(const QPoint& at) const;
  void drag(const QPoint& from, const QPoint& to) const;
  void key(const QString& keys) const;  // xdotool key names: "ctrl+a", "Return"
  void type(const QString& text) const;
  void moveTo(const QPoint& at) const;
  // Gives the keyboard focus to the program's window as a window manager does
  // when a window opens (the private server has none); no pointer event.
  void focusWindow() const;
  // Drops files at a screen point as another program's drag would (XDND);
  // fails the test when the window does not take them.
  void dropFiles(const QStringList& files, const QPoint& at) const;

  // The whole screen once it holds still, saved under the test artifacts as name.
  QImage shot(const QString& name) const;
  // The whole screen once it holds still.
  static QImage still();

  // Clicks through the first-start introduction when it is showing.
  void passIntroduction() const;

private:
  ProgramHome& home_;
  QString socket_;
  std::unique_ptr<DesktopPortal> portal_;
  std::unique_ptr<QProcess> app_;
  QMap<QString, QString> environment_;
};

// The mean step in grey between neighbouring pixels of a picture inside a
// rectangle: text drawn sharp has many steep ones, blurred text few and small.
double detail(const QImage& image, const QRect& area);
// The share of pale pixels inside a rectangle (every channel at least 70 and
// within 160 of each other): caption ink, blended or not, over the test
// pattern's pure colours.
double paleShare(const QImage& image, const QRect& area);

// A drag from another program (XDND) held over a screen point until it is
// dropped or taken away; a held drag still there at the end is taken away.
class HeldDrag {
public:
  HeldDrag(const QStringList& files, const QPoint& at);
  ~HeldDrag();
  HeldDrag(const HeldDrag&) = delete;
  HeldDrag& operator=(const HeldDrag&) = delete;

  // What the window answered while the drag moved in; none when it never did.
  std::optional<bool> accepted() const { return accepted_; }
  // Drops (fails the test when the window does not take the files) or leaves.
  void drop();
  void leave();

private:
  void end(const QByteArray& line);

  QProcess source_;
  std::optional<bool> accepted_;
};

namespace Xvfb {
// Starts a private X server (the display number is chosen by the server
// itself, so parallel runs never collide) and points DISPLAY at it.
bool start(const QString& screen = "1600x1000x24");
void stop();
}

// ffprobe's view of one output file.
struct ProbedOutput {
  QStringList codecs;  // per stream, in order
  QStringList types;   // "video", "audio", "subtitle"
  int width = 0;
  int height = 0;
  double fps = 0;
  double seconds = 0;
  QString pixelFormat;
};
ProbedOutput probeOutput(const QString& file);
// The subtitle text ffmpeg reads back from a subtitle file, as SRT.
QString subtitlesAsSrt(const QString& file);
