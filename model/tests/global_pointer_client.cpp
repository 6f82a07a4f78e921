// A careless client, run by the exit tests as a program of its own: it keeps
// the system in a global smart pointer, adds an acquisition with a device of
// the type its argument names (a direct input in the scan list where the
// device takes one), arms it and returns from main at once, whatever the
// arm answered, still holding everything. Its output stays in the stdio
// buffer until the process ends: the exit must release the system and
// flush it, and end with the program's own status, 3.
#include <cstdio>
#include <cstdlib>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "com/automation.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/system.h"

CComPtr<IVyxSystem> g_system;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto type = static_cast<DeviceType>(std::strtol(argv[1], nullptr, 0));
  std::printf("device type %ld\n", static_cast<long>(type));
  if (FAILED(CoInitialize(nullptr))) return 2;
  if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&g_system)) != S_OK) return 2;
  CComPtr<IAcq> acq;
  CComPtr<IDevices> devices;
  CComPtr<IDevice> device;
  if (g_system->Add(&acq) != S_OK || acq->get_Devices(&devices) != S_OK ||
      devices->Add(type, com::MissingArgument(), &device) != S_OK)
    return 2;
  CComPtr<IAnalogInputs> inputs;
  CComPtr<IAnalogInput> input;
  if (device->get_AnalogInputs(&inputs) == S_OK &&
      inputs->Add(aitDirect, dbcVyxChannel0, com::MissingArgument(), &input) == S_OK)
    input->AddToScanList();
  const HRESULT armed = acq->Arm();
  std::printf("arm answered 0x%08lx\n", static_cast<unsigned long>(static_cast<ULONG>(armed)));
  std::printf("returning early\n");
  return 3;
}
