#include "fpga_loader.h"

#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

namespace {
// The length count's field ends after 8 + 4 + 24 + 4 bits; DONE cannot rise
// before the FPGA has seen it (rounded up to whole words).
constexpr std::uint64_t kMinimumBits = 48;
}  // namespace

void FpgaLoader::setProg(bool high) {
  if (high) {
    configured_ = false;
    accepting_ = false;
  } else if (prog_) {
    ++passes_;
    accepting_ = true;
    synced_ = false;
    bits_ = 0;
    headerWords_ = 0;
    lengthCount_ = 0;
    busyReads_ = 0;
  }
  prog_ = high;
}

std::uint16_t FpgaLoader::readCpld() {
  std::uint16_t value = static_cast<std::uint16_t>(version_ << kCpldVersionShift);
  if (accepting_) value |= kCpldAccepting;
  if (handshakes() && accepting_) {
    if (busyReads_ > 0)
      --busyReads_;
    else
      value |= kCpldReady;
  }
  return value;
}

void FpgaLoader::writeCpld(std::uint16_t word) {
  if (!accepting_) return;
  if (handshakes()) {
    // A word written while the CPLD is busy is lost: the configuration fails.
    if (busyReads_ > 0) {
      accepting_ = false;
      return;
    }
    busyReads_ = kBusyReads;
  }
  if (!synced_) {
    if (word == kFpgaSyncWord) {
      synced_ = true;
      bits_ = 16;
    }
    return;
  }
  takeData(word);
}

void FpgaLoader::takeData(std::uint16_t word) {
  bits_ += 16;
  // After 0xFF 0x2L: length-count bits 19..4, then bits 3..0 in the next
  // word's top nibble (bits 23..20 are the low nibble of 0x20, always 0).
  if (headerWords_ == 0) {
    lengthCount_ = static_cast<std::uint32_t>(word) << 4;
  } else if (headerWords_ == 1) {
    lengthCount_ |= word >> 12;
  }
  if (headerWords_ < 2) ++headerWords_;
  if (configured_ || headerWords_ < 2 || bits_ < kMinimumBits || bits_ < lengthCount_) return;
  if (neverDone || (doneSecondPass && passes_ < 2)) return;
  configured_ = true;
}

}  // namespace sim::ostrane2000
