// The Ostrane/2000 board as the driver sees it: the bridge's local
// configuration window, the FPGA window with its register map and the CPLD
// port, and the maker's fixed PCI numbers.
#pragma once

#include <cstdint>

namespace drivers::pci {

// Window sizes as mapped.
inline constexpr std::uint32_t kBridgeWindowBytes = 256;
inline constexpr std::uint32_t kFpgaWindowBytes = 4098;

// PCI configuration space.
namespace config {
inline constexpr std::uint32_t kIdentity = 0x00;  // vendor | device << 16
inline constexpr std::uint32_t kLatency = 0x0C;   // latency timer in bits 8-15
inline constexpr std::uint32_t kBar0 = 0x10;      // bridge registers
inline constexpr std::uint32_t kBar2 = 0x18;      // FPGA window
inline constexpr std::uint32_t kSubsystem = 0x2C;  // subsystem vendor | subsystem id << 16
inline constexpr std::uint32_t kInterruptLine = 0x3C;  // a byte
inline constexpr std::uint32_t kBytes = 256;
}  // namespace config

// Bridge registers (offsets in the bridge window).
namespace bridge {
inline constexpr std::uint32_t kControl = 0x6C;
inline constexpr std::uint32_t kControlBase = 0x8000767E;
inline constexpr std::uint32_t kProgramPin = 1u << 16;
inline constexpr std::uint32_t kFpgaDone = 1u << 17;
inline constexpr std::uint32_t kEepromFitted = 1u << 28;
inline constexpr std::uint32_t kReloadConfig = 1u << 29;
inline constexpr std::uint32_t kResetLocalBus = 1u << 30;
// Interrupt control and status: the PCI line's enable, DMA channel 1's
// enable and its active bit (read-only).
inline constexpr std::uint32_t kIntCsr = 0x68;
inline constexpr std::uint32_t kIntCsrPciEnable = 1u << 8;
inline constexpr std::uint32_t kIntCsrDma1Enable = 1u << 19;
inline constexpr std::uint32_t kIntCsrDma1Active = 1u << 22;
// DMA channel 0 (output) and 1 (acquisition).
inline constexpr std::uint32_t kDma0Mode = 0x80;
inline constexpr std::uint32_t kDma1Mode = 0x94;
inline constexpr std::uint32_t kDma0CommandStatus = 0xA8;
inline constexpr std::uint32_t kDma1CommandStatus = 0xA9;
inline constexpr std::uint32_t kDmaThreshold = 0xB0;
}  // namespace bridge

// FPGA registers (offsets in the FPGA window), 16-bit unless said.
namespace fpga {
inline constexpr std::uint32_t kAcqStatus = 0x00;  // read
inline constexpr std::uint32_t kAcqControl = 0x00;  // write
inline constexpr std::uint32_t kAcqScanList = 0x02;
inline constexpr std::uint32_t kAcqPacerLow = 0x04;  // 32 bits
inline constexpr std::uint32_t kAcqScanCounter = 0x08;
inline constexpr std::uint32_t kAcqPacerHigh = 0x0A;
inline constexpr std::uint32_t kAcqFifo = 0x10;
inline constexpr std::uint32_t kAcqResults = 0x14;
inline constexpr std::uint32_t kDacScanCounter = 0x1C;
inline constexpr std::uint32_t kDacStatus = 0x20;  // read
inline constexpr std::uint32_t kDacControl = 0x20;  // write
inline constexpr std::uint32_t kDacFifo = 0x24;
inline constexpr std::uint32_t kDacPacer = 0x2A;
inline constexpr std::uint32_t kReferenceDacs = 0x2C;
inline constexpr std::uint32_t kDioControl = 0x30;
inline constexpr std::uint32_t kHighSpeedPort = 0x32;
inline constexpr std::uint32_t kCalEepromControl = 0x36;
inline constexpr std::uint32_t kDac0 = 0x38;
inline constexpr std::uint32_t kPort0 = 0x40;
inline constexpr std::uint32_t kTmrCtrControl = 0x80;
inline constexpr std::uint32_t kCounter0 = 0x88;
inline constexpr std::uint32_t kTimer0Divisor = 0xA0;
inline constexpr std::uint32_t kDmaControl = 0xB0;
inline constexpr std::uint32_t kTrigStatus = 0xB2;  // read
inline constexpr std::uint32_t kTrigControl = 0xB2;  // write
inline constexpr std::uint32_t kCalEepromData = 0xB8;
inline constexpr std::uint32_t kTrigDac = 0xBC;
inline constexpr std::uint32_t kCpld = 0x1000;

// Output status bits that a register access waits on.
inline constexpr std::uint16_t kReferenceDacBusy = 1u << 1;
inline constexpr std::uint16_t kTrigDacBusy = 1u << 2;
inline constexpr std::uint16_t kCalEepromBusy = 1u << 3;
inline constexpr std::uint16_t dacBusy(unsigned n) { return static_cast<std::uint16_t>(1u << (4 + n)); }
// A busy bit is polled this many times, then the access goes on.
inline constexpr unsigned kBusyPolls = 10'001;
inline constexpr std::uint16_t kPositiveReferenceSelect = 0x100;
}  // namespace fpga

// CPLD port bits.
namespace cpld {
inline constexpr std::uint16_t kAccepting = 1u << 1;
inline constexpr std::uint16_t kReady = 1u << 2;
inline constexpr unsigned kHandshakingVersion = 5;
constexpr unsigned version(std::uint16_t value) { return value >> 12; }
}  // namespace cpld

// The maker's PCI numbers (our choice, shared with the simulated board).
inline constexpr std::uint16_t kVendorId = 0x1C5B;
inline constexpr std::uint16_t kPciBoardId = 0x2000;       // protocol 400
inline constexpr std::uint16_t kCompactPciBoardId = 0x2100;  // protocol 500
inline constexpr std::uint16_t kThirdBoardId = 0x2200;      // recognised, never served
inline constexpr std::uint16_t kSubsystemIds[6] = {0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005};

}  // namespace drivers::pci
