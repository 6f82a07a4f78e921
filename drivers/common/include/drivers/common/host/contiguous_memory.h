// Physically contiguous memory wholly in the first 16 MB, as a unit's test
// block or an ISA bus master needs it; a block the host cannot give is
// empty, and its user reports that rather than going on without it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drivers::common {

class ContiguousWords {
 public:
  explicit ContiguousWords(std::size_t words);
  ~ContiguousWords();
  ContiguousWords(const ContiguousWords&) = delete;
  ContiguousWords& operator=(const ContiguousWords&) = delete;

  // nullptr when the allocation failed.
  std::uint16_t* data() const { return words_; }
  explicit operator bool() const { return words_ != nullptr; }

 private:
  std::uint16_t* words_ = nullptr;
};

}  // namespace drivers::common
