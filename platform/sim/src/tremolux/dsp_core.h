// The signal processor's programmer-visible state (the ADSP-2100 family's
// register set as the driver's routines use it) and what it reaches: program
// memory, data memory with its memory-mapped ports, and the serial
// transmit register that hands the mailbox a byte for the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::tremolux {

class DspBus {
 public:
  virtual ~DspBus() = default;
  virtual std::uint32_t readPm(std::uint16_t address) = 0;
  virtual void writePm(std::uint16_t address, std::uint32_t value) = 0;
  virtual std::uint16_t readDm(std::uint16_t address) = 0;
  virtual void writeDm(std::uint16_t address, std::uint16_t value) = 0;
  // TX0 was written: the low byte goes to the mailbox.
  virtual void transmit(std::uint16_t value) = 0;
};

// Data registers by their 4-bit code in the instruction words.
enum DataRegister : unsigned { AX0, AX1, MX0, MX1, AY0, AY1, MY0, MY1, SI, SE, AR, MR0, MR1, MR2, SR0, SR1 };

// ASTAT bits.
inline constexpr std::uint16_t kAz = 0x01, kAn = 0x02, kAv = 0x04, kAc = 0x08, kAs = 0x10, kMv = 0x40;

// System registers by their code in register group 3, and the MSTAT mode bits.
inline constexpr unsigned kMstat = 1, kPx = 7;
inline constexpr std::uint16_t kIntegerMultiply = 0x10;  // M_MODE: the product is not shifted left

struct DspLoop {
  std::uint16_t top = 0;  // first instruction of the body
  std::uint16_t end = 0;  // last instruction of the body
  unsigned term = 0;      // termination code of DO UNTIL
};

struct InstructionForm;

// A program word as last decoded at its address; decoded again when the
// word there changes.
struct DecodedWord {
  std::uint32_t word = 0;
  const InstructionForm* form = nullptr;
};

struct DspCore {
  explicit DspCore(DspBus& memory) : bus(memory) {}

  DspBus& bus;
  std::array<std::uint16_t, 16> data{};  // by DataRegister
  std::uint16_t af = 0;
  std::uint16_t mf = 0;  // the multiplier's feedback register
  std::array<std::uint16_t, 8> i{}, m{}, l{};
  std::uint16_t cntr = 0;
  std::uint16_t astat = 0;
  std::array<std::uint16_t, 16> system{};  // register group 3 as stored (ASTAT and CNTR apart)
  std::vector<std::uint16_t> countStack;
  std::vector<DspLoop> loops;
  std::vector<std::uint16_t> pcStack;
  std::uint16_t pc = 0;
  bool flagIn = false;   // the FI pin: low until a hardware model raises it
  bool flagOut = false;  // the FO pin as the program sets it
  std::uint64_t flagOutRises = 0;  // the pin's rising edges, pulses within one routine included
  std::uint64_t executed = 0;          // instructions since power-up
  bool jumped = false;                  // the instruction set the PC itself
  bool returnedToMonitor = false;       // a return with an empty PC stack
  std::optional<std::string> fault;     // why the processor stopped (unknown word, stack overflow)
  std::array<DecodedWord, 0x4000> decoded{};  // by PM address: spares the decode table's search

  // Register groups of the load and move forms: 0 data, 1 DAG1, 2 DAG2, 3 system.
  std::uint16_t readRegister(unsigned group, unsigned code) const;
  void writeRegister(unsigned group, unsigned code, std::uint16_t value);

  // The DAG access: the address in I[n], then I[n] += M[mIndex] within a
  // circular buffer of length L[n] when that is not zero.
  std::uint16_t postModify(unsigned n, unsigned mIndex);

  // The 16 conditions of the conditional forms (code 15: always).
  bool condition(unsigned code) const;
  // DO UNTIL's termination codes (14: counter expired, 15: forever).
  bool terminates(unsigned term) const;
  // A conditional jump's NOT CE test: a counter that has not expired counts
  // down and the jump is taken; an expired one hands the count stack's top
  // back to CNTR (the next outer count) and the jump falls through.
  bool countDown();
  // CNTR loads push the count they replace; a full stack loses its oldest.
  void pushCount(std::uint16_t value);

  void jump(std::uint16_t address) {
    pc = address & 0x3FFF;
    jumped = true;
  }
  void stop(std::string why) { fault = std::move(why); }
};

}  // namespace sim::tremolux
