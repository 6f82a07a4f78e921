#include "drivers/common/host/contiguous_memory.h"

#include "kernel/pool.h"

namespace drivers::common {

namespace {
constexpr LONGLONG kFirst16Mb = 0x00FFFFFF;
}  // namespace

ContiguousWords::ContiguousWords(std::size_t words) {
  PHYSICAL_ADDRESS highest;
  highest.QuadPart = kFirst16Mb;
  words_ = static_cast<std::uint16_t*>(MmAllocateContiguousMemory(words * sizeof(std::uint16_t), highest));
}

ContiguousWords::~ContiguousWords() { MmFreeContiguousMemory(words_); }

}  // namespace drivers::common
