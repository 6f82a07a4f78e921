// vorqcfg: opens the configuration applet as the Control Panel would: loads
// the applet library by name from beside this program, asks for its one
// applet and double-clicks it.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>

#include <climits>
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("vorq");
  const std::string library = programFolder() + "/" + kAppletLibraryName;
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
