// Watches the X display for a top-level window of a given name: prints
// "ready" once it listens, then "map T" when the window is mapped and
// "paint T" when its contents are first more than a plain background (the
// program has drawn its widgets), T being CLOCK_MONOTONIC seconds (the clock
// of Python's time.monotonic()).
//
//   xmapwatch NAME [TIMEOUT_S]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

std::string WindowName(Display* d, Window w) {
  std::string name;
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (!name.empty()) return name;
  }
  char* legacy = nullptr;
  if (XFetchName(d, w, &legacy) && legacy != nullptr) {
    name = legacy;
    XFree(legacy);
  }
  return name;
}

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// True once the window shows more than one color.
bool Drawn(Display* d, Window w) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, w, &attributes)) return false;
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(d, w, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
  if (!image) return false;
  const unsigned long first = XGetPixel(image.get(), 0, 0);
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      if (XGetPixel(image.get(), x, y) != first) return true;
  return false;
}

// Waits for the next event until the deadline; false on time-out.
bool NextEvent(Display* d, XEvent* event, double deadline) {
  while (XPending(d) == 0) {
    const double left = deadline - Now();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left * 1000) + 1);
  }
  XNextEvent(d, event);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xmapwatch NAME [TIMEOUT_S]\n");
    return 2;
  }
  const std::string wanted = argv[1];
  const double deadline = Now() + (argc > 2 ? std::atof(argv[2]) : 30.0);
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "xmapwatch: cannot open the display\n");
    return 1;
  }
  Display* d = display.get();
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(d, &damageEvent, &damageError)) {
    std::fprintf(stderr, "xmapwatch: no DAMAGE extension\n");
    return 1;
  }
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);

  XEvent event;
  Window target = None;
  Damage damage = None;
  while (NextEvent(d, &event, deadline)) {
    if (target == None && event.type == MapNotify && WindowName(d, event.xmap.window) == wanted) {
      std::printf("map %.6f\n", Now());
      std::fflush(stdout);
      target = event.xmap.window;
      damage = XDamageCreate(d, target, XDamageReportNonEmpty);
    } else if (target != None && event.type == damageEvent + XDamageNotify) {
      XDamageSubtract(d, damage, None, None);
      if (Drawn(d, target)) {
        std::printf("paint %.6f\n", Now());
        std::fflush(stdout);
        XDamageDestroy(d, damage);
        return 0;
      }
    }
  }
  std::fprintf(stderr, "xmapwatch: timed out waiting for \"%s\"\n", wanted.c_str());
  return 1;
}
