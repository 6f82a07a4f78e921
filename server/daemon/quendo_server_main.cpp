// quendo-server: the remote-device server as a daemon. It creates one
// instance of the server's class (ProgID "QuendoServer.QvnServer.1"), which
// serves this computer's devices while it lives, and holds it until SIGTERM
// or SIGINT. Its settings are in the registry (remote/settings.h).
#include <signal.h>

#include <cstdio>

#include "com/apartment.h"
#include "com/class_factory.h"
#include "com/com_error.h"
#include "remote/server_class.h"

int main() {
  // Blocked before any thread starts, so every thread leaves them to sigwait.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "quendo-server: COM does not start\n");
    return 1;
  }
  int status = 0;
  try {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(remote::kServerProgId, &clsid))) {
      std::fprintf(stderr, "quendo-server: %s\n", remote::UnregisteredServerText().c_str());
      CoUninitialize();
      return 1;
    }
    CComPtr<IUnknown> server;
    com::ThrowIfFailed(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&server)));
    std::printf("quendo-server: serving\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
  } catch (const com::ComError& e) {
    std::fprintf(stderr, "quendo-server: %s\n", e.what());
    status = 1;
  }
  CoUninitialize();
  return status;
}
