// The generators' view of the two-pass assembly: labels, words and the
// word forms that carry a label's address in bits 4..17. The first pass
// only places labels; the second writes the words and resolves references.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux::program {

// Word forms that take a label (Q: jump while the counter runs, D: loop
// until it expires, and so on); the label's address goes into bits 4..17.
namespace form {
inline constexpr std::uint32_t kNext = 0x380003;      // N: I7 = x, the next state
inline constexpr std::uint32_t kCount = 0x18000E;     // Q: jump while the counter has not expired
inline constexpr std::uint32_t kJump = 0x18000F;      // unconditional jump
inline constexpr std::uint32_t kLoop = 0x14000E;      // D
inline constexpr std::uint32_t kCall = 0x1C000F;      // C
inline constexpr std::uint32_t kEqual = 0x180000;     // Z
inline constexpr std::uint32_t kFlag = 0x030002;      // F
inline constexpr std::uint32_t kLessEqual = 0x180003;
inline constexpr std::uint32_t kGreaterEqual = 0x180005;
inline constexpr std::uint32_t kGreater = 0x180002;   // GT
inline constexpr std::uint32_t kStoreI2 = 0xA0000A;   // W: DM(I2, M2) = x's address
inline constexpr std::uint32_t kStoreI3 = 0xA0000D;   // W13: the same through I3
inline constexpr std::uint32_t kStoreI1 = 0xA00005;   // the same through I1
inline constexpr std::uint32_t kLoadAY0 = 0x400004;   // A
// Every form above, for checks that look for references in a program.
inline constexpr std::uint32_t kAll[] = {kNext,   kCount,        kJump,    kLoop,    kCall,    kEqual,  kFlag,
                                         kLessEqual, kGreaterEqual, kGreater, kStoreI2, kStoreI3, kStoreI1, kLoadAY0};
}  // namespace form

// Fixed words by the names the routines are described with.
namespace word {
inline constexpr std::uint32_t kRti = 0x0A001F, kRts = 0x0A000F;
inline constexpr std::uint32_t kJump16 = 0x18010F;      // J16: on to PM word 16
inline constexpr std::uint32_t kJumpI6 = 0x0B008F;      // JI6
inline constexpr std::uint32_t kJumpI6Cond = 0x0B008E;  // R13
inline constexpr std::uint32_t kScanSlotCount = 0x8F8FE5, kTriggerSlotCount = 0x8F8FF5;  // CP, CF
inline constexpr std::uint32_t kReload = 0x3E7105;     // T: counter = 10,000
inline constexpr std::uint32_t kToPort2 = 0x932005, kToPort3 = 0x933005;  // O2, O3
inline constexpr std::uint32_t kFromPort4 = 0x83400C;  // M
inline constexpr std::uint32_t kPrologue[] = {0x830006, 0x500020, 0x50C030, 0x20690F, 0x050000};  // P
inline constexpr std::uint32_t kNextSlot[] = {0x600000, 0x930000};  // S
inline constexpr std::uint32_t kPostCounts[] = {0x8F8F25, 0x8F8FA5};  // K2
inline constexpr std::uint32_t kPreCounts[] = {0x8F8F15, 0x8F8F95};   // K1
inline constexpr std::uint32_t kNoCounts[] = {0, 0};
}  // namespace word

class Assembler {
 public:
  explicit Assembler(Unit& unit) : unit_(unit) {}

  Unit& unit() { return unit_; }
  void begin(std::uint16_t origin, std::uint8_t pass);
  bool finalPass() const { return pass_ != 0; }
  std::uint16_t cursor() const;

  // Defines a label at the next word.
  Assembler& at(std::uint32_t label);
  Assembler& emit(std::uint32_t word);
  Assembler& emit(std::initializer_list<std::uint32_t> words);
  Assembler& emit(std::span<const std::uint32_t> words);
  // A word of a form with a label's address (0 in the first pass).
  Assembler& ref(std::uint32_t form, std::uint32_t label);
  std::uint16_t address(std::uint32_t label);

  Assembler& next(std::uint32_t label) { return ref(form::kNext, label); }
  Assembler& whileCounting(std::uint32_t label) { return ref(form::kCount, label); }

 private:
  Unit& unit_;
  std::uint8_t pass_ = 0;
};

// L(x): an address in bits 4..17 of a word.
constexpr std::uint32_t addressField(std::uint16_t address) { return std::uint32_t{address & 0x3FFFu} << 4; }

// The origin the bring-up left in PM word 3.
std::uint16_t programOrigin(Unit& unit);

}  // namespace drivers::portable::tremolux::program
