#include "kernel/bus_data.h"

#include "kernel/bus.h"

namespace {

constexpr ULONG kConfigSpaceSize = 256;

ULONG Access(bool write, BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
             ULONG length) {
  kernel::Bus* bus = kernel::CurrentBus();
  if (type != PCIConfiguration || !bus || !buffer || offset >= kConfigSpaceSize) return 0;
  if (length > kConfigSpaceSize - offset) length = kConfigSpaceSize - offset;
  return write ? bus->WritePciConfig(busNumber, slotNumber, offset, buffer, length)
               : bus->ReadPciConfig(busNumber, slotNumber, offset, buffer, length);
}

}  // namespace

ULONG HalGetBusData(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG length) {
  return Access(false, type, busNumber, slotNumber, buffer, 0, length);
}

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length) {
  return Access(false, type, busNumber, slotNumber, buffer, offset, length);
}

ULONG HalSetBusData(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG length) {
  return Access(true, type, busNumber, slotNumber, buffer, 0, length);
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, PVOID buffer, ULONG offset,
                            ULONG length) {
  return Access(true, type, busNumber, slotNumber, buffer, offset, length);
}
