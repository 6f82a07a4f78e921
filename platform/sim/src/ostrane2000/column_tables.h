// Samples a block at a time: one column per scan entry, each made from its
// input's signal without a call per sample (a level, a ramp stepped along,
// or a sine read from a table of one period), written interleaved in scan
// order as the FIFO holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/ostrane2000.h"

namespace sim::ostrane2000 {

class ColumnTables {
 public:
  // One column per signal, in scan-entry order.
  void build(std::span<const InputSignal> signals);
  std::size_t columns() const { return columns_.size(); }
  // Scans first .. first + scans - 1 (scan numbers of the input signals),
  // columns() samples each, into out (at least scans x columns()).
  void fill(std::span<std::uint16_t> out, std::uint64_t first, std::size_t scans) const;

 private:
  enum class Kind : std::uint8_t { Level, Ramp, Table, Direct };
  struct Column {
    Kind kind = Kind::Level;
    std::uint16_t level = 0;
    std::uint16_t step = 0;
    std::size_t table = 0;  // index into tables_
    InputSignal signal;     // for Direct
  };
  std::vector<Column> columns_;
  std::vector<std::vector<std::uint16_t>> tables_;
};

}  // namespace sim::ostrane2000
