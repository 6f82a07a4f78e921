// How the programs that hold the remote-device server (quendo-server, the
// tray launcher) create it, and what they say when its class is not
// registered: the class's name and the command that registers it.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

namespace remote {

inline constexpr char16_t kServerProgId[] = u"QuendoServer.QvnServer.1";
inline constexpr char kServerProgIdText[] = "QuendoServer.QvnServer.1";

// The registration program beside the running one (bin/ of the build or of
// a prefix), else its bare name.
inline std::string RegistrarCommand() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    std::string program(path, static_cast<std::size_t>(length));
    const std::string registrar = program.substr(0, program.rfind('/') + 1) + "qvnregsvr";
    if (::access(registrar.c_str(), X_OK) == 0) return registrar;
  }
  return "qvnregsvr";
}

inline std::string UnregisteredServerText() {
  return std::string("The remote-device server's class ") + kServerProgIdText +
         " is not registered. Register it (with the model's classes) by running:\n" + RegistrarCommand();
}

}  // namespace remote
