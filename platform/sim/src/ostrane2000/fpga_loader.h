// The CPLD through which the FPGA takes its configuration, and the FPGA's
// PROG and DONE pins as the bridge control register shows them.
#pragma once

#include <cstdint>

namespace sim::ostrane2000 {

class FpgaLoader {
 public:
  explicit FpgaLoader(std::uint16_t cpldVersion) : version_(cpldVersion) {}

  // Bridge control bit 16: high clears the FPGA; the falling edge starts a
  // configuration pass.
  void setProg(bool high);
  bool done() const { return configured_; }
  int passes() const { return passes_; }

  std::uint16_t readCpld();
  void writeCpld(std::uint16_t word);

  bool neverDone = false;
  bool doneSecondPass = false;

 private:
  bool handshakes() const { return version_ == kHandshakeVersion; }
  void takeData(std::uint16_t word);

  static constexpr std::uint16_t kHandshakeVersion = 5;
  // A handshaking CPLD is busy for this many reads after each word, so a
  // writer must poll the ready bit rather than rely on the read-back.
  static constexpr int kBusyReads = 2;

  std::uint16_t version_;
  bool prog_ = false;
  bool accepting_ = false;
  bool configured_ = false;
  bool synced_ = false;
  int passes_ = 0;
  int busyReads_ = 0;
  std::uint64_t bits_ = 0;
  int headerWords_ = 0;
  std::uint32_t lengthCount_ = 0;
};

}  // namespace sim::ostrane2000
