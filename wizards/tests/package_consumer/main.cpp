// Creates the system object through its class registration (qvnregsvr
// made it) and prints its version.
#include <cstdio>

#include <com/apartment.h>
#include <com/ccombstr.h>
#include <com/class_factory.h>
#include <com/com_error.h>
#include <quendo/system.h>
#include <vorq/vorq.h>

int main() {
  try {
    com::ThrowIfFailed(CoInitialize(nullptr));
    {
      CComPtr<IVyxSystem> system;
      com::ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                                          reinterpret_cast<void**>(&system)));
      CComBSTR version;
      com::ThrowIfFailed(system->get_Version(&version), system);
      com::ThrowIfFailed(system->Close(), system);
      std::printf("Quendo %s\n", version.ToUtf8().c_str());
    }
    std::printf("vyxClose of no device: %ld\n", static_cast<long>(vyxClose(-1)));
    CoUninitialize();
  } catch (const com::ComError& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
