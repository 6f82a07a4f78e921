#include "drivers/pci/board_registers.h"

#include "kernel/port_io.h"
#include "kernel/timing.h"

namespace drivers::pci {
namespace {

template <typename T>
volatile T* at(volatile std::uint8_t* base, std::uint32_t offset) {
  return reinterpret_cast<volatile T*>(base + offset);
}

}  // namespace

std::uint32_t BoardRegisters::readBridge32(std::uint32_t offset) const {
  return READ_REGISTER_ULONG(at<ULONG>(bridge_, offset));
}
void BoardRegisters::writeBridge32(std::uint32_t offset, std::uint32_t value) const {
  WRITE_REGISTER_ULONG(at<ULONG>(bridge_, offset), value);
}
std::uint8_t BoardRegisters::readBridge8(std::uint32_t offset) const {
  return READ_REGISTER_UCHAR(at<UCHAR>(bridge_, offset));
}
void BoardRegisters::writeBridge8(std::uint32_t offset, std::uint8_t value) const {
  WRITE_REGISTER_UCHAR(at<UCHAR>(bridge_, offset), value);
}

// The FPGA needs its accesses spaced while a DMA engine also reaches it.
void BoardRegisters::fpgaPause() const {
  if (dmaRunning.load(std::memory_order_relaxed) != 0) KeStallExecutionProcessor(2);
}

std::uint16_t BoardRegisters::read16(std::uint32_t offset) const {
  fpgaPause();
  return READ_REGISTER_USHORT(at<USHORT>(fpga_, offset));
}
void BoardRegisters::write16(std::uint32_t offset, std::uint16_t value) const {
  fpgaPause();
  WRITE_REGISTER_USHORT(at<USHORT>(fpga_, offset), value);
}
std::uint32_t BoardRegisters::read32(std::uint32_t offset) const {
  fpgaPause();
  return READ_REGISTER_ULONG(at<ULONG>(fpga_, offset));
}
void BoardRegisters::write32(std::uint32_t offset, std::uint32_t value) const {
  fpgaPause();
  WRITE_REGISTER_ULONG(at<ULONG>(fpga_, offset), value);
}

std::uint16_t BoardRegisters::readCpld() const { return READ_REGISTER_USHORT(at<USHORT>(fpga_, fpga::kCpld)); }
bool BoardRegisters::writeCpld(std::uint16_t value) const {
  WRITE_REGISTER_USHORT(at<USHORT>(fpga_, fpga::kCpld), value);
  return (readCpld() & cpld::kAccepting) != 0;
}

void BoardRegisters::waitNotBusy(std::uint16_t bits) const {
  for (unsigned i = 0; i < fpga::kBusyPolls; ++i) {
    if ((read16(fpga::kDacStatus) & bits) == 0) return;
  }
}

void BoardRegisters::writePosRefDac(std::uint8_t value) const {
  write16(fpga::kReferenceDacs, static_cast<std::uint16_t>(value | fpga::kPositiveReferenceSelect));
  waitNotBusy(fpga::kReferenceDacBusy);
}
void BoardRegisters::writeNegRefDac(std::uint8_t value) const {
  write16(fpga::kReferenceDacs, value);
  waitNotBusy(fpga::kReferenceDacBusy);
}

// Both codes go through one DAC: the second write must wait for the first.
void BoardRegisters::writeTrigHysteresis(std::uint16_t value) const {
  write16(fpga::kTrigDac, value & 0xFFF);
  waitNotBusy(fpga::kTrigDacBusy);
}
void BoardRegisters::writeTrigThreshold(std::uint16_t value) const {
  write16(fpga::kTrigDac, static_cast<std::uint16_t>((value & 0xFFF) | 0x8000));
  waitNotBusy(fpga::kTrigDacBusy);
}

}  // namespace drivers::pci
