// vorqcfg: opens the configuration applet as the Control Panel would: loads
// the applet library by name from beside this program (the build) or from
// the lib/ folder beside this one's (an installed prefix), asks for its one
// applet and double-clicks it. SIGTERM or SIGINT (the session ending)
// closes the applet's windows as the user would, so its end-of-dialog work
// (the driver services) still runs and the program ends with success.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <climits>
#include <csignal>
#include <cstdio>
#include <string>

#include "vorq_cpl.h"

namespace {

std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

std::string appletLibrary() {
  const std::string folder = programFolder();
  const std::string beside = folder + "/" + kAppletLibraryName;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return folder + "/../lib/" + kAppletLibraryName;
}

// The signal handler only writes a byte; the event loop does the closing.
int signalPipe[2] = {-1, -1};

void onEndSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// Closes the modal windows from the top down, which ends the applet's dialog.
void closeOnSignal(QApplication& app) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("vorqcfg: pipe2");
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    constexpr int kMostNestedWindows = 16;
    for (int i = 0; i < kMostNestedWindows; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->close()) break;
    }
  });
  struct sigaction action {};
  action.sa_handler = &onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("vorq");
  closeOnSignal(app);
  const std::string library = appletLibrary();
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "vorqcfg: cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  auto applet = reinterpret_cast<CplAppletFn>(dlsym(module, "CPlApplet"));
  if (applet == nullptr) {
    std::fprintf(stderr, "vorqcfg: %s has no CPlApplet\n", library.c_str());
    return 1;
  }
  if (applet(nullptr, CPL_INIT, 0, 0) == 0 || applet(nullptr, CPL_GETCOUNT, 0, 0) < 1) {
    std::fprintf(stderr, "vorqcfg: the applet refused to start\n");
    return 1;
  }
  NEWCPLINFOA info{};
  applet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(&info));
  const LONG closed = applet(nullptr, CPL_DBLCLK, 0, 0);
  applet(nullptr, CPL_STOP, 0, 0);
  applet(nullptr, CPL_EXIT, 0, 0);
  return closed == 0 ? 0 : 1;
}
