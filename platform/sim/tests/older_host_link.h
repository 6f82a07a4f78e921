// The host's side of the older units' parallel link, port write by port
// read as their drivers run it, for driving the simulated units in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus.h"
#include "sim/parallel_unit.h"

namespace sim::testing {

class OlderHostLink {
 public:
  OlderHostLink(Bus& bus, std::uint32_t base, int protocol) : bus_(bus), base_(base), protocol_(protocol) {}

  bool attach() {
    switch (protocol_) {
      case 1:
      case 2: {
        out(kControl, 4);
        for (std::uint8_t b : {0x00, 0x1E, 0x00, 0x2E, 0x00}) out(kData, b);
        out(kData, protocol_ == 1 ? 0xAE : 0xBE);
        out(kData, 0xBD);
        out(kControl, 0x14);
        const bool online = onlineTest();
        if (online) {
          for (std::uint8_t b : {0x00, 0x00, 0xEC}) out(kData, b);
          out(kControl, 0x14);
        }
        return online;
      }
      case 3:
      case 4:
      case 6: return attachEpp();
      case 5: return attachEcp();
      default: return false;
    }
  }

  void detach() {
    switch (protocol_) {
      case 1:
      case 2:
        out(kControl, 4);
        out(kData, 0);
        out(kData, 0xBD);
        out(kControl, 0x14);
        out(kControl, 4);
        out(kData, 0x4E);
        break;
      case 3:
      case 4:
      case 6:
        out(kEppAddress, 0x6E);
        out(kEppAddress, 0x4E);
        delay(1);
        break;
      case 5:
        out(kEcr, 0);
        delay(10);
        out(kControl, 0xE8);
        delay(10);
        out(kControl, 0x62);
        waitHandshake(0xD8, 0x88);
        out(kControl, statusDelay(1) & ~2);
        waitHandshake(0x40, 0x40);
        out(kControl, statusDelay(10) | 2);
        break;
      default: break;
    }
  }

  bool onlineTest() {
    switch (protocol_) {
      case 1: return read(0xBC00) == 0x30;
      case 2: return read(0xBC00) == 0x34;
      case 3:
      case 4:
      case 6: return read(0xBC00) == 0x30;
      case 5: return readEcp(22) == 0x30;
      default: return false;
    }
  }

  // Register r through the protocol's register word.
  void writeRegister(unsigned r, std::uint8_t value) { write(protocol_ == 5 ? r : writeWord(r), value); }
  std::uint8_t readRegister(unsigned r) { return protocol_ == 5 ? readEcp(r == 31 ? 23 : r) : read(readWord(r)); }

  void command(std::uint8_t b) {
    switch (protocol_) {
      case 1:
      case 2:
        out(kControl, 4);
        out(kData, b);
        out(kData, 0xBD);
        out(kControl, 0x14);
        break;
      case 3:
      case 4:
      case 6: out(kEppAddress, b); break;
      case 5: write(0, b); break;
      default: break;
    }
  }

  std::vector<std::uint16_t> readFifo(unsigned n) {
    std::vector<std::uint16_t> samples;
    switch (protocol_) {
      case 1:
        out(kControl, 4);
        out(kData, 0x0B);
        for (unsigned i = 0; i < n; ++i) {
          unsigned nib[4];
          int k = 0;
          for (std::uint8_t b : {0x1C, 0x1D, 0x8C, 0x8D}) {
            out(kData, b);
            in(kStatus);
            nib[k++] = in(kStatus) & 0xF0;
          }
          samples.push_back(static_cast<std::uint16_t>((nib[0] | nib[1] >> 4) << 8 | nib[2] | nib[3] >> 4));
        }
        trailer();
        break;
      case 2:
        out(kControl, 4);
        out(kData, 0x0B);
        for (unsigned i = 0; i < n; ++i) {
          out(kData, 0x1C);
          in(kStatus);
          const unsigned a = in(kControl), b = in(kStatus);
          out(kData, 0x8D);
          in(kStatus);
          const unsigned c = in(kControl), d = in(kStatus);
          samples.push_back(static_cast<std::uint16_t>(((a & 0x0F) | (b & 0xF0)) << 8 | (c & 0x0F) | (d & 0xF0)));
        }
        trailer();
        break;
      case 3:
      case 4:
      case 6: {
        out(kEppAddress, 0x8E);
        out(kEppAddress, 0x8C);
        const unsigned wide = protocol_ == 4 && n > 4 ? n - 4 : 0;
        for (unsigned i = 0; i < n; ++i) {
          if (protocol_ == 6) {
            const unsigned low = in(kEppData), high = in(kEppData);
            samples.push_back(static_cast<std::uint16_t>(low | high << 8));
          } else {
            const std::uint32_t port = base_ + (i < wide ? 6 : kEppData);
            samples.push_back(static_cast<std::uint16_t>(bus_.ReadPort(port, AccessWidth::Word)));
          }
        }
        break;
      }
      case 5: {
        out(kControl, 4);
        write(33, static_cast<std::uint8_t>(n >= 256 ? 1 : n >> 8));
        write(32, static_cast<std::uint8_t>(n >= 256 ? 0 : n));
        addressEcp(20);
        out(kEcr, 0x60);
        out(kControl, 0xE6);
        statusDelay(1);
        out(kControl, 0xE2);
        waitHandshake(0x60, 0);
        out(kControl, 0xE0);
        in(kEcr);
        std::vector<std::uint8_t> bytes;
        const unsigned total = 2 * std::min(n, 256u);
        while (bytes.size() < total) {
          const unsigned chunk = std::min<unsigned>(16, total - static_cast<unsigned>(bytes.size()));
          for (int tries = 0; tries < 10 && !(in(kEcr) & 0x02); ++tries) {
          }
          for (unsigned i = 0; i < chunk; ++i) bytes.push_back(in(kEcpFifo));
        }
        out(kControl, 4);
        waitHandshake(0x20, 0x20);
        out(kEcr, 0x20);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
          samples.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
        break;
      }
      default: break;
    }
    return samples;
  }

  static std::uint16_t readWord(unsigned r) {
    const unsigned g = (r & 7) ? (r & 7) : 8;
    return static_cast<std::uint16_t>(0x0C0B | g << 12 | (r >> 3) << 4);
  }
  static std::uint16_t writeWord(unsigned r) {
    const unsigned g = (r & 7) ? (r & 7) : 8;
    return static_cast<std::uint16_t>(0x000B | g << 8 | (r >> 3) << 4);
  }

 private:
  static constexpr std::uint32_t kData = 0, kStatus = 1, kControl = 2, kEppAddress = 3, kEppData = 4;
  static constexpr std::uint32_t kEcpFifo = 0x400, kEcr = 0x402;

  std::uint8_t in(std::uint32_t offset) {
    return static_cast<std::uint8_t>(bus_.ReadPort(base_ + offset, AccessWidth::Byte));
  }
  void out(std::uint32_t offset, unsigned value) {
    bus_.WritePort(base_ + offset, AccessWidth::Byte, value & 0xFF);
  }
  bool waitHandshake(std::uint8_t mask, std::uint8_t value) {
    for (int i = 0; i < 35000; ++i)
      if ((in(kStatus) & mask) == value) return true;
    return false;
  }
  void delay(int n) {
    for (int i = 0; i < n; ++i) in(kStatus);
  }
  std::uint8_t statusDelay(int n) {
    delay(n);
    return in(kStatus);
  }
  void trailer() {
    out(kData, 0xBD);
    out(kControl, 0x14);
    out(kData, 0xEC);
  }

  void write(std::uint16_t word, std::uint8_t value) {
    switch (protocol_) {
      case 1:
      case 2:
        out(kControl, value & 0x0F);
        out(kData, word & 0xFF);
        out(kData, (value & 0xF0) | word >> 8);
        in(kData);
        trailer();
        break;
      case 3:
      case 4:
      case 6:
        out(kEppAddress, (word & 0xF0) | word >> 8);
        out(kEppData, value);
        break;
      case 5: {
        const unsigned r = word == 30 ? 23 : word;
        addressEcp(r);
        out(kData, value);
        out(kControl, 4);
        out(kControl, 5);
        waitHandshake(0x80, 0);
        out(kControl, 4);
        waitHandshake(0x80, 0x80);
        break;
      }
      default: break;
    }
  }

  std::uint8_t read(std::uint16_t word) {
    switch (protocol_) {
      case 1: {
        out(kControl, 4);
        out(kData, word & 0xFF);
        out(kData, word >> 8);
        in(kStatus);
        const unsigned h = in(kStatus) & 0xF0;
        out(kData, (word >> 8) + 1);
        in(kStatus);
        const unsigned l = in(kStatus) & 0xF0;
        trailer();
        return static_cast<std::uint8_t>(h | l >> 4);
      }
      case 2: {
        out(kControl, 4);
        out(kData, word & 0xFF);
        out(kData, word >> 8);
        in(kStatus);
        const unsigned l = in(kControl) & 0x0F;
        const unsigned h = in(kStatus) & 0xF0;
        trailer();
        return static_cast<std::uint8_t>(h | l);
      }
      case 3:
      case 4:
      case 6:
        out(kEppAddress, (word & 0xF0) | ((word >> 12) & 0x0F));
        return in(kEppData);
      default: return 0;
    }
  }

  bool attachEpp() {
    out(kControl, 0x0C);
    out(kData, 0x40);
    out(kControl, 6);
    if (waitHandshake(0x78, 0x38)) {
      out(kControl, 7);
      delay(5);
      out(kControl, 4);
      if (waitHandshake(0xE8, 0xE8) && !(in(kStatus) & 0x10)) {
        out(kControl, 0x0C);
        if (!waitHandshake(0x40, 0)) return false;
        out(kControl, 0x0E);
        if (waitHandshake(0x40, 0x40)) {
          out(kControl, 0x0C);
          delay(5);
        }
        return false;
      }
    }
    const std::uint8_t first = in(kEppAddress), second = in(kEppAddress);
    if (first != 0xFF || second != 0x20) {
      out(kControl, 0);
      delay(50);
      return false;
    }
    out(kEppAddress, 0x7E);
    out(kControl, 0x14);
    out(kEppAddress, 0xAE);
    return onlineTest();
  }

  bool attachEcp() {
    out(kEcr, 0x20);
    statusDelay(10);
    out(kControl, 0x0C);
    out(kData, 0x10);
    statusDelay(10);
    out(kControl, 6);
    if (!waitHandshake(0x78, 0x38)) in(kStatus);
    statusDelay(1);
    out(kControl, 7);
    statusDelay(1);
    out(kControl, 4);
    statusDelay(1);
    if (!waitHandshake(0x70, 0x50)) in(kStatus);
    statusDelay(1);
    statusDelay(10);
    out(kControl, 6);
    if (!waitHandshake(0x70, 0x70)) in(kStatus);
    statusDelay(1);
    return onlineTest();
  }

  void addressEcp(unsigned r) {
    out(kControl, 4);
    out(kData, r | 0x80);
    out(kControl, 6);
    out(kControl, 7);
    waitHandshake(0x80, 0);
    out(kControl, 6);
    waitHandshake(0x80, 0x80);
  }

  std::uint8_t readEcp(unsigned r) {
    addressEcp(r);
    out(kControl, 0xE6);
    statusDelay(1);
    out(kControl, 0xE2);
    const std::uint8_t result = in(kData);
    waitHandshake(0x60, 0);
    out(kControl, 0xE0);
    waitHandshake(0x40, 0x40);
    out(kControl, 0xE2);
    statusDelay(1);
    out(kControl, 4);
    waitHandshake(0x20, 0x20);
    return result;
  }

  Bus& bus_;
  std::uint32_t base_;
  int protocol_;
};

}  // namespace sim::testing
