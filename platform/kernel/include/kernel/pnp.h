// Plug and Play: devices the system finds on its own (a PC card in a
// socket) are handed to their driver rather than probed by it. The
// simulated machine announces each such device with the service that
// drives it and the resources the bus gave it. When that service starts
// (or is running when the device is announced) the host makes a physical
// device object for the device, calls the driver's AddDevice with it, and
// sends the start request with the raw and translated resources; when the
// service stops, or the device goes, it sends the remove request (a stop
// request first, while the device is started).
//
// The host keeps each device's enumeration key as the system does, under
// HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Enum\<enumerator>\<device
// id>\<instance>": "HardwareID", "Service", "UINumber" (the socket), and,
// once the device has started, "Control\AllocConfig": its resource list in
// the registry's 32-bit form (kernel::RegistryResourceList). The registry is
// shared by every process and each process simulates the same machine, so
// one process that stops its driver or ends leaves the keys to the others:
// they are written, never taken back.
#pragma once

#include <string>
#include <vector>

#include "com/guid.h"
#include "kernel/device.h"
#include "kernel/unicode_string.h"

// Minor functions of IRP_MJ_PNP the host sends.
inline constexpr UCHAR IRP_MN_START_DEVICE = 0x00;
inline constexpr UCHAR IRP_MN_REMOVE_DEVICE = 0x02;
inline constexpr UCHAR IRP_MN_STOP_DEVICE = 0x04;

// Puts `source` on top of the stack `target` is in; returns the device it
// now sits on (the former top), or nullptr when the stack's top is being
// deleted. Opens of a device in a stack reach the stack's top.
DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target);
// Takes the device attached to `target` off it.
void IoDetachDevice(DEVICE_OBJECT* target);

// A device interface of the class on the physical device object: its link
// name "\??\<enumerator>#<device id>#<instance>#{class}" goes to
// *symbolicLinkName (free it with RtlFreeUnicodeString). The link exists
// only while the interface is enabled. STATUS_INVALID_DEVICE_REQUEST for a
// device the host did not enumerate; a reference string is not supported
// (STATUS_INVALID_PARAMETER).
NTSTATUS IoRegisterDeviceInterface(DEVICE_OBJECT* physicalDevice, const GUID* interfaceClass,
                                   UNICODE_STRING* referenceString, UNICODE_STRING* symbolicLinkName);
// Enables (creates the link to the physical device object) or disables it.
// STATUS_OBJECT_NAME_NOT_FOUND for a name no interface has.
NTSTATUS IoSetDeviceInterfaceState(UNICODE_STRING* symbolicLinkName, BOOLEAN enable);

namespace kernel {

struct PlugAndPlayResource {
  enum class Kind { Port, Interrupt } kind = Kind::Port;
  ULONG start = 0;   // first port, or the interrupt line
  ULONG length = 0;  // ports
};

struct PlugAndPlayDevice {
  std::string enumerator;  // "PCMCIA"
  std::string deviceId;    // the key under the enumerator
  std::string hardwareId;
  std::string service;     // the driver that drives it
  ULONG uiNumber = 0;      // the socket or slot number shown to the user
  std::vector<PlugAndPlayResource> resources;  // in the order the bus lists them
};

// Replaces the announced devices. Devices that go are removed from their
// running driver first; new ones are offered to theirs when it runs. Each
// device's instance number is 1 + the count of devices with the same
// enumerator and device id announced before it.
void SetPlugAndPlayDevices(std::vector<PlugAndPlayDevice> devices);
std::vector<PlugAndPlayDevice> PlugAndPlayDevices();

// The enumeration key path of a device instance, under HKEY_LOCAL_MACHINE.
std::string EnumerationKeyPath(const std::string& enumerator, const std::string& deviceId, unsigned instance);
inline constexpr const char* kEnumerationRoot = "SYSTEM\\CurrentControlSet\\Enum";

// The DOS name of a device interface ("<enumerator>#<device id>#<instance>#{class}"),
// which a client opens as "\\.\" + the name.
std::string DeviceInterfaceName(const std::string& enumerator, const std::string& deviceId, unsigned instance,
                                const GUID& interfaceClass);

// "AllocConfig": one full descriptor (interface type PCMCIABus, bus 0,
// version 1, revision 1) and a 16-byte partial descriptor per resource
// (type, share, flags, then interrupt level, vector, affinity or port
// start as 8 bytes and length), all little-endian: the form a reader of the
// registry finds in the key whatever the host's word size.
std::vector<BYTE> RegistryResourceList(const std::vector<PlugAndPlayResource>& resources);

}  // namespace kernel
