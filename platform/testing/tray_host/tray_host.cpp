// quendo_tray_host <key>: a system tray for tests of tray programs on an X
// display with no desktop. It takes the tray selection of screen 0, docks
// the first icon that asks (the XEmbed tray protocol: the icon's window is
// put into the tray's own and shown), then acts as the user: it right-clicks
// the icon and, once the menu has popped up, types <key>
// (a keysym name, such as "e" for a menu item "&Exit"). It reports each step
// on its output, one "tray-host: <step>" line each, and serves on until it is
// ended; a step not reached within its bound is reported and ends it with 1.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

namespace {

constexpr long kRequestDock = 0;     // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0;  // XEMBED_EMBEDDED_NOTIFY
constexpr int kIconSize = 22;
constexpr auto kStepBound = std::chrono::seconds(20);

void Say(const std::string& step) {
  std::printf("tray-host: %s\n", step.c_str());
  std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& why) {
  Say("error: " + why);
  std::exit(1);
}

class TrayHost {
 public:
  explicit TrayHost(Display* display) : display_(display), root_(DefaultRootWindow(display)) {}

  void TakeSelection() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = SubstructureNotifyMask;
    tray_ = XCreateWindow(display_, root_, 100, 100, 4 * kIconSize, kIconSize, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, tray_);
    const Atom selection = Intern("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_)));
    const long horizontal = 0;
    XChangeProperty(display_, tray_, Intern("_NET_SYSTEM_TRAY_ORIENTATION"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XSetSelectionOwner(display_, selection, tray_, CurrentTime);
    if (XGetSelectionOwner(display_, selection) != tray_) Fail("another tray holds the selection");
    // Clients waiting for a tray learn of it from the MANAGER message on the root window.
    SendMessage(root_, "MANAGER", {CurrentTime, static_cast<long>(selection), static_cast<long>(tray_)},
                StructureNotifyMask);
    // The menu's window is a child of the root: its mapping is seen there.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XFlush(display_);
    Say("ready");
  }

  void DockFirstIcon() {
    const Atom opcode = Intern("_NET_SYSTEM_TRAY_OPCODE");
    Await("an icon asking to dock", [&](const XEvent& event) {
      if (event.type != ClientMessage || event.xclient.message_type != opcode) return false;
      if (event.xclient.data.l[1] != kRequestDock) return false;
      icon_ = static_cast<Window>(event.xclient.data.l[2]);
      return true;
    });
    XSelectInput(display_, icon_, StructureNotifyMask);
    XReparentWindow(display_, icon_, tray_, 0, 0);
    XResizeWindow(display_, icon_, kIconSize, kIconSize);
    SendMessage(icon_, "_XEMBED", {CurrentTime, kEmbeddedNotify, 0, static_cast<long>(tray_)}, NoEventMask);
    XMapWindow(display_, icon_);
    XFlush(display_);
    Await("the icon shown", [&](const XEvent& event) { return event.type == MapNotify && event.xmap.window == icon_; });
    Say("docked");
  }

  void ChooseFromMenu(const char* key) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    if (code == 0) Fail(std::string("no key for ") + key);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, icon_, root_, kIconSize / 2, kIconSize / 2, &x, &y, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XTestFakeButtonEvent(display_, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display_, Button3, False, CurrentTime);
    XFlush(display_);
    Say("right-clicked");
    // The menu pops up where the pointer is, so the key reaches it even
    // before it grabs the keyboard; a tooltip is no menu: too low.
    Await("the menu", [&](const XEvent& event) {
      if (event.type != MapNotify || event.xmap.event != root_ || !event.xmap.override_redirect) return false;
      XWindowAttributes shown{};
      return XGetWindowAttributes(display_, event.xmap.window, &shown) != 0 && shown.height >= 3 * kIconSize;
    });
    Say("menu up");
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
    Say(std::string("typed ") + key);
  }

  // Serves until it is ended: an icon that goes is let go.
  void Serve() {
    for (;;) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == icon_) {
        Say("icon gone");
        icon_ = 0;
      }
    }
  }

 private:
  Atom Intern(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }

  // A client message of `type` with up to five 32-bit values, to `window`.
  void SendMessage(Window window, const char* type, std::initializer_list<long> values, long mask) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = Intern(type);
    message.xclient.format = 32;
    std::copy(values.begin(), values.end(), message.xclient.data.l);
    XSendEvent(display_, window, False, mask, &message);
  }

  // Reads events until `wanted` takes one, for at most kStepBound.
  void Await(const char* what, const std::function<bool(const XEvent&)>& wanted) {
    const auto until = std::chrono::steady_clock::now() + kStepBound;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (wanted(event)) return;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) Fail(std::string("no ") + what + " in time");
      poll(&connection, 1, static_cast<int>(left.count()));
    }
  }

  Display* display_;
  Window root_;
  Window tray_ = 0;
  Window icon_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quendo_tray_host <key>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("no display");
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) Fail("the display has no XTEST");
  TrayHost host(display);
  host.TakeSelection();
  host.DockFirstIcon();
  host.ChooseFromMenu(argv[1]);
  host.Serve();
}
