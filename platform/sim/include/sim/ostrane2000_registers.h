// The simulated Ostrane/2000 PCI board's identity and register map, as the
// model answers it. Drivers keep their own constants; these name what the
// board does, so that tests and readers can see one map.
//
// The board: a PCI-to-local-bus bridge (BAR 0, 256 bytes: control register,
// two scatter-gather DMA channels, serial EEPROM), an FPGA behind it (BAR 2:
// registers from 0, the CPLD port at 0x1000) that is loaded through the CPLD,
// and a serial calibration EEPROM of 16-bit words behind the FPGA.
#pragma once

#include <cstdint>

namespace sim::ostrane2000 {

// ---- PCI identity (the maker's numbers; chosen here) ----------------------
inline constexpr std::uint16_t kVendorId = 0x1C5B;
inline constexpr std::uint16_t kDeviceIdPci = 0x2000;     // protocol 400
inline constexpr std::uint16_t kDeviceIdCompactPci = 0x2100;  // protocol 500
inline constexpr std::uint16_t kDeviceIdThird = 0x2200;   // recognised, never started
// Subsystem id per model; subsystem vendor id = kVendorId. Model n
// (Ostrane/200n, n 0..5) has subsystem id kSubsystemIdFirst + n and device
// type code 17 + n.
inline constexpr std::uint16_t kSubsystemIdFirst = 0x5000;
inline constexpr int kModels = 6;
inline constexpr std::uint32_t kFirstDeviceType = 17;

// ---- Windows --------------------------------------------------------------
inline constexpr int kBridgeBar = 0;
inline constexpr std::uint32_t kBridgeWindowSize = 256;
inline constexpr int kFpgaBar = 2;
inline constexpr std::uint32_t kFpgaWindowSize = 0x2000;  // BAR size; the driver maps 4,098 bytes
inline constexpr std::uint32_t kFpgaMappedSize = 4098;

// ---- Bridge registers (BAR 0) ---------------------------------------------
// Interrupt control/status: a DMA channel's interrupt reaches the PCI line
// only with the PCI enable and the channel's enable; the active bits show it.
inline constexpr std::uint32_t kBridgeIntCsr = 0x68;
inline constexpr std::uint32_t kIntCsrPciEnable = 1u << 8;
inline constexpr std::uint32_t kIntCsrDma0Enable = 1u << 18;
inline constexpr std::uint32_t kIntCsrDma1Enable = 1u << 19;
inline constexpr std::uint32_t kIntCsrDma0Active = 1u << 21;  // read-only
inline constexpr std::uint32_t kIntCsrDma1Active = 1u << 22;  // read-only
inline constexpr std::uint32_t kBridgeControl = 0x6C;
inline constexpr std::uint32_t kControlBase = 0x8000767E;
inline constexpr std::uint32_t kControlProgPin = 1u << 16;        // 1 holds the FPGA in PROG (cleared)
inline constexpr std::uint32_t kControlFpgaDone = 1u << 17;       // read-only: FPGA DONE pin
inline constexpr std::uint32_t kControlEepromPresent = 1u << 28;  // read-only: serial EEPROM fitted
inline constexpr std::uint32_t kControlReload = 1u << 29;         // 0->1: reload bridge registers
inline constexpr std::uint32_t kControlLocalReset = 1u << 30;     // 1 holds the local bus in reset

// DMA channel n's registers: kDmaChannelBase[n] + kDma*.
inline constexpr std::uint32_t kDmaChannelBase[2] = {0x80, 0x94};
inline constexpr std::uint32_t kDmaMode = 0x00;
inline constexpr std::uint32_t kDmaPciAddress = 0x04;
inline constexpr std::uint32_t kDmaLocalAddress = 0x08;
inline constexpr std::uint32_t kDmaByteCount = 0x0C;
inline constexpr std::uint32_t kDmaDescriptorPointer = 0x10;
inline constexpr std::uint32_t kDmaCommandStatus[2] = {0xA8, 0xA9};  // one byte each
inline constexpr std::uint32_t kDmaThreshold = 0xB0;                  // stored only

// Mode register bits the model acts on (the others are stored).
inline constexpr std::uint32_t kModeScatterGather = 1u << 9;
inline constexpr std::uint32_t kModeDoneInterrupt = 1u << 10;
inline constexpr std::uint32_t kModeConstantLocal = 1u << 11;
inline constexpr std::uint32_t kModeDemand = 1u << 12;
inline constexpr std::uint32_t kModeInterruptToPci = 1u << 17;
// Command/status byte.
inline constexpr std::uint8_t kDmaEnable = 0x01;
inline constexpr std::uint8_t kDmaStart = 0x02;
inline constexpr std::uint8_t kDmaAbort = 0x04;
inline constexpr std::uint8_t kDmaClearInterrupt = 0x08;
inline constexpr std::uint8_t kDmaDone = 0x10;  // read-only: channel idle (finished, aborted or never started)
// Descriptor in host memory: four little-endian dwords.
inline constexpr std::uint32_t kDescriptorBytes = 16;
// Flag bits in a descriptor pointer / next link.
inline constexpr std::uint32_t kLinkInPciSpace = 1u << 0;
inline constexpr std::uint32_t kLinkEndOfChain = 1u << 1;
inline constexpr std::uint32_t kLinkInterrupt = 1u << 2;
inline constexpr std::uint32_t kLinkLocalToPci = 1u << 3;
inline constexpr std::uint32_t kLinkAddressMask = ~0xFu;

// ---- FPGA registers (BAR 2), 16-bit unless said ---------------------------
inline constexpr std::uint32_t kAcqStatus = 0x00;         // read
inline constexpr std::uint32_t kAcqControl = 0x00;        // write
inline constexpr std::uint32_t kAcqScanListLoader = 0x02;  // write: one byte per write, low then high
inline constexpr std::uint32_t kAcqPacerLow = 0x04;       // write, 32 bits
inline constexpr std::uint32_t kAcqScanCounter = 0x08;    // read: scans acquired, wraps at 16 bits
inline constexpr std::uint32_t kAcqPacerHigh = 0x0A;      // write
inline constexpr std::uint32_t kAcqFifo = 0x10;           // local address of the input DMA
inline constexpr std::uint32_t kAcqResults = 0x14;        // read: pops one FIFO sample
inline constexpr std::uint32_t kDacScanCounter = 0x1C;    // read: updates output, wraps at 16 bits
inline constexpr std::uint32_t kDacStatus = 0x20;         // read
inline constexpr std::uint32_t kDacControl = 0x20;        // write
inline constexpr std::uint32_t kDacFifo = 0x24;           // local address of the output DMA
inline constexpr std::uint32_t kDacPacer = 0x2A;          // write
inline constexpr std::uint32_t kRefDac = 0x2C;            // write: value | 0x100 positive, else negative
inline constexpr std::uint32_t kDioControl = 0x30;        // write
inline constexpr std::uint32_t kHsioPort = 0x32;          // read, write
inline constexpr std::uint32_t kCalEepromControl = 0x36;  // write: protocol phase
inline constexpr std::uint32_t kDac0 = 0x38;              // + 2n, n 0..3
inline constexpr std::uint32_t kPort0 = 0x40;             // + 2n: port n of the selected bank
inline constexpr std::uint32_t kTmrCtrControl = 0x80;     // write
inline constexpr std::uint32_t kCounter0 = 0x88;          // + 2n, n 0..3, read
inline constexpr std::uint32_t kTimerDivisor0 = 0xA0;     // + 2n, n 0..2, write
inline constexpr std::uint32_t kDmaControl = 0xB0;        // write
inline constexpr std::uint32_t kTrigStatus = 0xB2;        // read
inline constexpr std::uint32_t kTrigControl = 0xB2;       // write
inline constexpr std::uint32_t kCalEepromData = 0xB8;     // read, write
inline constexpr std::uint32_t kTrigDac = 0xBC;           // write: & 0xFFF hysteresis, | 0x8000 threshold
inline constexpr std::uint32_t kCpldPort = 0x1000;        // read, write

// Acquisition control values (writes to 0x00), by their high nibble:
//   0x0_: 0x04 clears the scan list; 0x03 resets the FIFO and scan counter.
//   0x1_: 0x11 enables the FIFO (status then shows 0x10); 0x10 stops the pacer.
//   0x3_: select: bit 0 starts (software start), bit 1 external clock (bit 8
//         its rising edges, else falling), bit 2 starts the output with the
//         scan, bit 3 second internal select, 0x30 alone idles (stops).
//   0x6_: 0x60 / 0x61 pacer load (internal clock, first / second select).
inline constexpr std::uint16_t kAcqClearScanList = 0x04;
inline constexpr std::uint16_t kAcqResetFifo = 0x03;
inline constexpr std::uint16_t kAcqEnableFifo = 0x11;
inline constexpr std::uint16_t kAcqStopPacer = 0x10;
inline constexpr std::uint16_t kAcqSelectGroup = 0x30;
inline constexpr std::uint16_t kAcqSelectStart = 0x01;
inline constexpr std::uint16_t kAcqSelectExternal = 0x02;

// Acquisition status bits.
inline constexpr std::uint16_t kAcqStatusScanning = 0x001;     // pacer running
inline constexpr std::uint16_t kAcqStatusFifoData = 0x002;     // FIFO holds a sample (results register)
inline constexpr std::uint16_t kAcqStatusOverrun = 0x004;      // FIFO overflowed; scanning stopped
inline constexpr std::uint16_t kAcqStatusDmaPending = 0x008;   // FIFO holds a pair for the DMA
inline constexpr std::uint16_t kAcqStatusFifoReady = 0x010;    // FIFO enabled and empty (after 0x11)
inline constexpr std::uint16_t kAcqStatusPacerError = 0x040;   // pacer faster than the scan list (never raised)
inline constexpr std::uint16_t kAcqStatusDmaError = 0x080;     // input DMA failed (bad descriptor)
inline constexpr std::uint16_t kAcqStatusScanListError = 0x100;  // scan started with an empty list
inline constexpr std::uint16_t kAcqStatusOutputUnderrun = 0x200;  // output FIFO ran dry while running

// Trigger control (0xB2 write): bit 0 enable, bit 1 level (else edge), bit 2
// falling / below, bit 4 digital input (else analog comparator).
inline constexpr std::uint16_t kTrigEnable = 0x01;
inline constexpr std::uint16_t kTrigDigital = 0x10;
inline constexpr std::uint16_t kTrigStatusFired = 0x08;

// FPGA DMA control (0xB0).
inline constexpr std::uint16_t kDmaControlAcqOn = 0x11;
inline constexpr std::uint16_t kDmaControlAcqOff = 0x10;
inline constexpr std::uint16_t kDmaControlOutOn = 0x01;
inline constexpr std::uint16_t kDmaControlOutOff = 0x00;

// Output status bits (0x20 read).
inline constexpr std::uint16_t kDacStatusFifoPrimed = 0x01;  // output FIFO holds data
inline constexpr std::uint16_t kDacStatusRefBusy = 0x02;
inline constexpr std::uint16_t kDacStatusTrigDacBusy = 0x04;
inline constexpr std::uint16_t kDacStatusEepromBusy = 0x08;
inline constexpr std::uint16_t kDacStatusDacBusy0 = 0x10;  // << n
// A busy bit shows for this many status reads after its write; a write to
// a converter while its bit shows is lost.
inline constexpr int kBusyStatusReads = 2;
// Output control (0x20 write): 0x04 resets the engine; otherwise bit 4 set
// with bit 0 clear stops, with bit 0 set (base | 0x11) starts; in the base
// word bit 1 takes the external output clock (bit 8 its rising edges, else
// falling), bit 2 one update per acquisition scan, neither the pacer. Channel
// control words 0x21, 0x31 ... 0x61 (channel = (word >> 4) - 2) enable
// channel n in the engine with bit 0.
inline constexpr std::uint16_t kDacReset = 0x04;
inline constexpr int kOutputChannels = 5;  // DACs 0..3, digital output 4
inline constexpr int kDacs = 4;

// Digital I/O control (0x30): bank select 0x30 board, 0x32 expansion;
// high-speed port direction 0x50 input, 0x52 output.
inline constexpr std::uint16_t kDioBoardBank = 0x30;
inline constexpr std::uint16_t kDioExpansionBank = 0x32;
inline constexpr std::uint16_t kDioHsioInput = 0x50;
inline constexpr std::uint16_t kDioHsioOutput = 0x52;
inline constexpr int kBoardPorts = 4;
inline constexpr int kExpansionPorts = 32;

// ---- CPLD port (0x1000) ---------------------------------------------------
inline constexpr std::uint16_t kCpldAccepting = 0x0002;  // accepts configuration data
inline constexpr std::uint16_t kCpldReady = 0x0004;      // handshaking CPLD: ready for the next word
inline constexpr int kCpldVersionShift = 12;
inline constexpr std::uint16_t kCpldHandshakeVersion = 5;
inline constexpr std::uint16_t kFpgaSyncWord = 0xFF20;
// The configuration data after 0xFF: preamble nibble 0x2, a 24-bit length
// count (bits of configuration, counted from the 0xFF), then 0xF. The FPGA
// raises DONE once that many bits have been clocked in (at least 48).

// ---- Calibration EEPROM (16-bit words, through 0x36 and 0xB8) -------------
inline constexpr std::uint32_t kEepromWords = 0x1000;
inline constexpr std::uint32_t kUserTableAddress = 0x000;
inline constexpr std::uint32_t kFactoryTableAddress = 0x800;
inline constexpr std::uint32_t kBoardInfoAddress = 0xFE0;
inline constexpr std::uint32_t kCalImageBytes = 1400;
inline constexpr std::uint32_t kBoardInfoBytes = 32;
inline constexpr std::uint32_t kCalStartMarker = 0xFEDCBA98;
inline constexpr std::uint32_t kCalEndMarker = 0x01234567;
// The board-information marker, also the guard value of a factory write.
inline constexpr std::uint32_t kBoardInfoMarker = 0x5AC3E817;
// Word protocol: (phase written to 0x36, then data written to 0xB8).
//   read n words at a:  (4, 3) (6, a) then n-1 x [(6) data 0, read] then (2) data 0, read
//   write 16 words at a: (1, 6) (5, 2) (7, a) 15 x data, (3) 16th word;
//     status: data 0x500 then read, bit 0 busy; then (0, 4)
//   update mode: (3, 0x100 or 0x108) enter, (2, 0x18C) leave
inline constexpr std::uint16_t kEepromReadCommand = 3;
inline constexpr std::uint16_t kEepromWriteEnable = 6;
inline constexpr std::uint16_t kEepromWriteCommand = 2;
inline constexpr std::uint16_t kEepromStatusCommand = 0x500;
inline constexpr std::uint16_t kEepromWriteDisable = 4;
inline constexpr std::uint16_t kEepromBusy = 0x0001;
inline constexpr int kEepromBlockWords = 16;

}  // namespace sim::ostrane2000
