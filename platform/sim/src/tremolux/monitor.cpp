/*
 * Gathers the host's bytes into requests, carries each one out against the processor's memory and
 * leaves the reply in a one-byte slot. The first byte fixes the length, so hostWrote hands over to
 * complete as soon as the last byte arrives. Checksums are summed from the request buffer, which
 * is therefore emptied only after the request has been served.
 */
#include "tremolux/monitor.h"

#include <numeric>

#include "recent_history.h"

namespace sim::tremolux {
namespace {

constexpr std::uint8_t kFlush = 0xFF;
constexpr std::uint8_t kCorruption = 0x5A;

// Bytes a request takes, header included; 1 for the single-byte requests.
std::size_t requestLength(std::uint8_t header) {
  switch (header >> 6) {
    case 0: return 4;
    case 1: return 5;
    case 2: return 2;
    default: return 1;
  }
}

}  // namespace

void Monitor::hostWrote(std::uint8_t byte) {
  ++received_;
  request_.push_back(byte);
  if (request_.size() == requestLength(request_.front())) complete();
}

std::uint8_t Monitor::takeAnswer() {
  // An empty slot also reads as 0; hasAnswer tells it from a real zero.
  const std::uint8_t byte = slot_.value_or(0);
  slot_.reset();
  return byte;
}

void Monitor::reset() {
  request_.clear();
  slot_.reset();
}

void Monitor::answerChecksum() {
  auto sum = static_cast<std::uint8_t>(std::accumulate(request_.begin(), request_.end(), 0u));
  if (corrupt_ > 0) {
    --corrupt_;
    // XOR with a nonzero constant guarantees a sum that differs from the true one; each checksum
    // uses up one count.
    sum ^= kCorruption;
  }
  answer(sum);
}

void Monitor::complete() {
  const std::vector<std::uint8_t>& r = request_;
  const std::uint8_t header = r[0];
  // Header 0xB9 followed by 0xE0 gives 0x39E0. A single-byte request has no second byte, and its
  // branches use pointer_ or the header instead of this value.
  const auto address = static_cast<std::uint16_t>((header & 0x3F) << 8 | (r.size() > 1 ? r[1] : 0));
  switch (header >> 6) {
    case 0: bus_.writeDm(address, static_cast<std::uint16_t>(r[2] << 8 | r[3])); answerChecksum(); break;
    case 1:
      bus_.writePm(address, static_cast<std::uint32_t>(r[2]) << 16 | r[3] << 8 | r[4]);
      appendRecent(pmWrites_, address, kPmWritesKept);
      answerChecksum();
      break;
    case 2: pointer_ = address; answerChecksum(); break;
    default:
      switch (header) {
        case 0xF8: answer(static_cast<std::uint8_t>(bus_.readDm(pointer_))); break;
        case 0xFA: answer(static_cast<std::uint8_t>(bus_.readDm(pointer_) >> 8)); break;
        case 0xFB: answer(static_cast<std::uint8_t>(bus_.readPm(pointer_))); break;
        case 0xFD: answer(static_cast<std::uint8_t>(bus_.readPm(pointer_) >> 8)); break;
        case 0xFE: answer(static_cast<std::uint8_t>(bus_.readPm(pointer_) >> 16)); break;
        case kFlush: answer(kFlush); break;
        default:
          if ((header & 0xF0) == 0xE0) run_(bus_.readDm(static_cast<std::uint16_t>(kRoutineTable + (header & 0x0F))));
          break;  // other headers mean nothing to the monitor
      }
  }
  last_ = request_;
  request_.clear();
}

}  // namespace sim::tremolux
