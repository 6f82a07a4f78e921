#include "tremolux/dsp_core.h"

namespace sim::tremolux {
namespace {

constexpr unsigned kAstat = 0, kCntr = 5, kTx0 = 9;
constexpr std::size_t kCountStackDepth = 4;

}  // namespace

std::uint16_t DspCore::readRegister(unsigned group, unsigned code) const {
  code &= 15;
  switch (group & 3) {
    case 0: return data[code];
    case 1:
    case 2: {
      const unsigned n = code & 3, bank = (group == 2) ? 4 : 0;
      if (code < 4) return i[bank + n];
      if (code < 8) return m[bank + n];
      if (code < 12) return l[bank + n];
      return 0;
    }
    default:
      if (code == kAstat) return astat;
      if (code == kCntr) return cntr;
      return system[code];
  }
}

void DspCore::writeRegister(unsigned group, unsigned code, std::uint16_t value) {
  code &= 15;
  switch (group & 3) {
    case 0:
      data[code] = value;
      // A load of MR1 sign-extends into MR2, so MR holds the value as a whole.
      if (code == MR1) data[MR2] = (value & 0x8000) ? 0xFFFF : 0;
      return;
    case 1:
    case 2: {
      const unsigned n = code & 3, bank = (group == 2) ? 4 : 0;
      if (code < 4) i[bank + n] = value & 0x3FFF;
      else if (code < 8) m[bank + n] = value;  // a signed modifier
      else if (code < 12) l[bank + n] = value & 0x3FFF;
      return;
    }
    default:
      if (code == kAstat) {
        astat = value & 0xFF;
      } else if (code == kCntr) {
        // The count being replaced waits on the count stack: a running
        // loop's count, or the outer part of a count split over counters.
        pushCount(cntr);
        cntr = value & 0x3FFF;
      } else {
        system[code] = value;
        if (code == kTx0) bus.transmit(value);
      }
  }
}

std::uint16_t DspCore::postModify(unsigned n, unsigned mIndex) {
  const std::uint16_t address = i[n];
  const int step = static_cast<std::int16_t>(m[mIndex]);
  int next = address + step;
  if (const unsigned length = l[n]; length != 0) {
    unsigned span = 1;
    while (span < length) span <<= 1;
    const int base = static_cast<int>(address & ~(span - 1));
    while (next < base) next += static_cast<int>(length);
    while (next >= base + static_cast<int>(length)) next -= static_cast<int>(length);
  }
  i[n] = static_cast<std::uint16_t>(next & 0x3FFF);
  return address;
}

bool DspCore::condition(unsigned code) const {
  const bool az = astat & kAz, an = astat & kAn, av = astat & kAv, ac = astat & kAc;
  switch (code & 15) {
    case 0: return az;
    case 1: return !az;
    case 2: return !((an != av) || az);
    case 3: return (an != av) || az;
    case 4: return an != av;
    case 5: return an == av;
    case 6: return av;
    case 7: return !av;
    case 8: return ac;
    case 9: return !ac;
    case 10: return astat & kAs;
    case 11: return !(astat & kAs);
    case 12: return astat & kMv;
    case 13: return !(astat & kMv);
    case 14: return cntr != 1;  // NOT CE
    default: return true;
  }
}

void DspCore::pushCount(std::uint16_t value) {
  if (countStack.size() >= kCountStackDepth) countStack.erase(countStack.begin());
  countStack.push_back(value);
}

bool DspCore::countDown() {
  if (cntr != 1) {
    cntr = static_cast<std::uint16_t>((cntr - 1) & 0x3FFF);
    return true;
  }
  if (!countStack.empty()) {
    cntr = countStack.back();
    countStack.pop_back();
  }
  return false;
}

// Termination codes pair with the conditions: code t ends the loop on the
// opposite of condition t (0 NE ends on "not EQ", 1 EQ on "EQ", ...).
bool DspCore::terminates(unsigned term) const {
  term &= 15;
  if (term == 14) return cntr == 1;
  if (term == 15) return false;
  return condition(term ^ 1);
}

}  // namespace sim::tremolux
