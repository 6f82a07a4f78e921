// Vyxpcc's device: one per card, made by AddDevice on the card's physical
// device object, started with the card's translated I/O range and
// interrupt. It carries the engine and what the NT shell adds: the lower
// device, the interface link, the interrupt and the caller's locked buffer.
#pragma once

#include <string>

#include "engine.h"
#include "kernel/device.h"
#include "kernel/interrupt.h"
#include "kernel/mdl.h"

namespace drivers::pccard {

struct CardDevice final : CardShell {
  CardDevice() : engine(*this, common::OsForm::Kernel) {}

  // CardShell
  void queueStep() override { IoRequestDpc(self, nullptr, nullptr); }
  void releaseBuffer() override;
  // The performance counter, in 100-ns units.
  std::uint64_t speedClock() override;
  std::uint32_t samplesPerSecond(std::uint32_t samples, std::uint64_t begin, std::uint64_t end) override;

  DEVICE_OBJECT* self = nullptr;
  DEVICE_OBJECT* lower = nullptr;
  ULONG unit = 0;
  std::u16string interfaceLink;
  PKINTERRUPT interrupt = nullptr;
  bool started = false;
  PMDL bufferMdl = nullptr;
  Engine engine;
};

inline CardDevice& cardOf(DEVICE_OBJECT* device) { return *static_cast<CardDevice*>(device->DeviceExtension); }

// The driver's dispatch routines (nt_requests.cpp, nt_pnp.cpp).
NTSTATUS AddCard(DRIVER_OBJECT* driver, DEVICE_OBJECT* physicalDevice);
NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchPower(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchCreateClose(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchCleanup(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchReadWrite(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchFlush(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS DispatchNotImplemented(DEVICE_OBJECT* device, IRP* irp);
void StartIo(DEVICE_OBJECT* device, IRP* irp);

NTSTATUS completeRequest(IRP* irp, NTSTATUS status, ULONG_PTR information);

}  // namespace drivers::pccard
