// The installer exports. An installation program may call them before any
// device exists or with the store full; they read or change only the device
// keys and the driver services.
//
// ClearDevices and DevicesEmpty cover every family's keys in every slot
// (and the "Tqm25_" keys of older installations), the Pelmora/2000 units
// included: an installer that asks whether devices exist must not hear
// "empty" while a unit in slot 4 or a Pelmora/2000 is configured, and one
// that clears the store must leave none behind.
#include "applet/device_keys.h"
#include "applet/driver_services.h"
#include "applet/machine.h"
#include "registry/win32_registry.h"
#include "vorq_cpl.h"

extern "C" {

void ClearDevices() {
  for (const std::string& path : applet::installerDeviceKeyPaths()) {
    if (applet::keyExists(path)) RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  }
}

int DevicesEmpty() {
  for (const std::string& path : applet::installerDeviceKeyPaths()) {
    if (applet::keyExists(path)) return 0;
  }
  return 1;
}

int VerifyServices() { return applet::verifyServices(); }

int UpdateServices() {
  // The drivers find their hardware when they start.
  applet::ensureMachine();
  return applet::updateServices();
}

}
