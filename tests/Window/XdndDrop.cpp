// Drops files on the X window at a screen point as another program would:
// an XDND source (protocol version 5) offering text/uri-list.
//
//   tessik_xdnd_drop [--hold] X Y FILE...
//
// Exit status 0 when the target finished the drop and accepted it; otherwise
// a message on the error stream and status 1 (no drop-aware window there, a
// refusal, or no answer within the time limit).
//
// With --hold the drag stays over the point once the window has answered:
// "accepted" or "refused" is written on the standard output, and a line on
// the standard input ends it: "drop" drops, anything else (or the end of the
// input) leaves, with status 0.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr long version = 5;
constexpr auto answerLimit = std::chrono::seconds(60);

struct Atoms {
  Atom aware, enter, position, status, leave, drop, finished, selection, copy, uriList, targets;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        leave(XInternAtom(d, "XdndLeave", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        copy(XInternAtom(d, "XdndActionCopy", False)),
        uriList(XInternAtom(d, "text/uri-list", False)),
        targets(XInternAtom(d, "TARGETS", False)) {}
};

// The XdndAware version of a window, or -1 when it has none.
long awareVersion(Display* d, const Atoms& atoms, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long found = -1;
  if (XGetWindowProperty(d, w, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32 && count == 1)
    found = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return found;
}

// The drop-aware window under a root point: the first XdndAware window on
// the way down from the root (a window manager's frames lie above it).
Window targetAt(Display* d, const Atoms& atoms, int x, int y) {
  Window root = DefaultRootWindow(d);
  Window w = root;
  while (true) {
    Window child = None;
    int cx = 0, cy = 0;
    if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == None) return None;
    if (awareVersion(d, atoms, child) >= 3) return child;
    w = child;
  }
}

// A real server time: the one of a property change on our own window.
Time serverTime(Display* d, Window own) {
  XChangeProperty(d, own, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  XWindowEvent(d, own, PropertyChangeMask, &e);
  return e.xproperty.time;
}

std::string uriFor(const std::string& file) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : file) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

class Source {
public:
  Source(Display* d, std::string uris) : d_(d), atoms_(d), uris_(std::move(uris)) {
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    own_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask, &a);
  }

  int dropAt(int x, int y, bool hold) {
    const Window target = targetAt(d_, atoms_, x, y);
    if (target == None) return fail("no drop-aware window at the point");
    time_ = serverTime(d_, own_);
    XSetSelectionOwner(d_, atoms_.selection, own_, time_);
    if (XGetSelectionOwner(d_, atoms_.selection) != own_) return fail("could not own the drag selection");

    send(target, atoms_.enter, {static_cast<long>(own_), version << 24, static_cast<long>(atoms_.uriList), 0, 0});
    // A few positions on the way in, as a hand moves; each waits for its status.
    bool accepted = false;
    for (int step = 0; step < 4; ++step) {
      const int px = x - 30 + step * 10, py = y - 30 + step * 10;
      send(target, atoms_.position,
           {static_cast<long>(own_), 0, (static_cast<long>(px) << 16) | (py & 0xffff), static_cast<long>(time_),
            static_cast<long>(atoms_.copy)});
      XClientMessageEvent status{};
      if (!waitFor(atoms_.status, target, status)) {
        leave(target);
        return fail("no status answer to a position");
      }
      accepted = status.data.l[1] & 1;
    }
    if (hold) {
      std::printf("%s\n", accepted ? "accepted" : "refused");
      std::fflush(stdout);
      if (awaitLine() != "drop") {
        leave(target);
        return 0;
      }
    }
    if (!accepted) {
      leave(target);
      return fail("the window refused the drop");
    }
    send(target, atoms_.drop, {static_cast<long>(own_), 0, static_cast<long>(time_), 0, 0});
    XClientMessageEvent finished{};
    if (!waitFor(atoms_.finished, target, finished)) return fail("the window never finished the drop");
    if (!(finished.data.l[1] & 1)) return fail("the window finished without taking the drop");
    if (!served_) return fail("the window finished without reading the files");
    return 0;
  }

private:
  void send(Window target, Atom type, const std::vector<long>& l) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d_;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (size_t i = 0; i < l.size() && i < 5; ++i) e.xclient.data.l[i] = l[i];
    XSendEvent(d_, target, False, NoEventMask, &e);
    XFlush(d_);
  }

  void leave(Window target) { send(target, atoms_.leave, {static_cast<long>(own_), 0, 0, 0, 0}); }

  // Handles events, answering requests for the data, until a client message
  // of the type arrives from the target; false after the time limit.
  bool waitFor(Atom type, Window target, XClientMessageEvent& out) {
    const auto until = std::chrono::steady_clock::now() + answerLimit;
    while (std::chrono::steady_clock::now() < until) {
      if (!XPending(d_)) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, 200);
        continue;
      }
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == SelectionRequest) {
        serve(e.xselectionrequest);
      } else if (e.type == ClientMessage && e.xclient.message_type == type &&
                 static_cast<Window>(e.xclient.data.l[0]) == target) {
        out = e.xclient;
        return true;
      }
    }
    return false;
  }

  // A line of the standard input, serving requests for the data meanwhile.
  std::string awaitLine() {
    std::string line;
    while (true) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == SelectionRequest) serve(e.xselectionrequest);
      }
      pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {0, POLLIN, 0}};
      poll(p, 2, 200);
      if (p[1].revents & (POLLIN | POLLHUP)) {
        char c;
        if (read(0, &c, 1) != 1 || c == '\n') return line;
        line += c;
      }
    }
  }

  void serve(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d_;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    const Atom property = r.property == None ? r.target : r.property;
    if (r.selection == atoms_.selection && r.target == atoms_.uriList) {
      XChangeProperty(d_, r.requestor, property, atoms_.uriList, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uris_.data()), static_cast<int>(uris_.size()));
      reply.property = property;
      served_ = true;
    } else if (r.selection == atoms_.selection && r.target == atoms_.targets) {
      const Atom offered[] = {atoms_.targets, atoms_.uriList};
      XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.property = property;
    }
    XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d_);
  }

  static int fail(const char* why) {
    std::fprintf(stderr, "xdnd drop: %s\n", why);
    return 1;
  }

  Display* d_;
  Atoms atoms_;
  std::string uris_;
  Window own_ = None;
  Time time_ = CurrentTime;
  bool served_ = false;
};

}

int main(int argc, char** argv) {
  const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
  if (hold) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: tessik_xdnd_drop [--hold] X Y FILE...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xdnd drop: no X display\n");
    return 1;
  }
  std::string uris;
  for (int i = 3; i < argc; ++i) uris += uriFor(argv[i]) + "\r\n";
  const int code = Source(d, uris).dropAt(std::atoi(argv[1]), std::atoi(argv[2]), hold);
  XCloseDisplay(d);
  return code;
}
