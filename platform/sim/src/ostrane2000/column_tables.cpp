#include "column_tables.h"

#include <algorithm>

#include "input_signal.h"

namespace sim::ostrane2000 {

namespace {
// A sine with a longer period is computed sample by sample: its table would
// cost more to build than the run would save.
constexpr std::uint32_t kLongestTable = 1u << 16;
}  // namespace

void ColumnTables::build(std::span<const InputSignal> signals) {
  columns_.clear();
  tables_.clear();
  for (const InputSignal& signal : signals) {
    Column column;
    column.level = signal.level;
    switch (signal.kind) {
      case InputSignal::Kind::Level:
        column.kind = Kind::Level;
        break;
      case InputSignal::Kind::Ramp:
        column.kind = Kind::Ramp;
        column.step = static_cast<std::uint16_t>(signal.step);  // the ramp runs modulo 65536
        break;
      case InputSignal::Kind::Sine: {
        const std::uint32_t period = std::max<std::uint32_t>(signal.period, 1);
        if (period > kLongestTable) {
          column.kind = Kind::Direct;
          column.signal = signal;
          break;
        }
        column.kind = Kind::Table;
        column.table = tables_.size();
        std::vector<std::uint16_t>& table = tables_.emplace_back(period);
        for (std::uint32_t i = 0; i < period; ++i) table[i] = signalValue(signal, i);
        break;
      }
    }
    columns_.push_back(column);
  }
}

void ColumnTables::fill(std::span<std::uint16_t> out, std::uint64_t first, std::size_t scans) const {
  const std::size_t width = columns_.size();
  for (std::size_t c = 0; c < width; ++c) {
    const Column& column = columns_[c];
    std::uint16_t* to = out.data() + c;
    switch (column.kind) {
      case Kind::Level:
        for (std::size_t s = 0; s < scans; ++s) to[s * width] = column.level;
        break;
      case Kind::Ramp: {
        auto value = static_cast<std::uint16_t>(column.level + column.step * first);
        for (std::size_t s = 0; s < scans; ++s) {
          to[s * width] = value;
          value = static_cast<std::uint16_t>(value + column.step);
        }
        break;
      }
      case Kind::Table: {
        const std::vector<std::uint16_t>& table = tables_[column.table];
        std::size_t at = static_cast<std::size_t>(first % table.size());
        for (std::size_t s = 0; s < scans; ++s) {
          to[s * width] = table[at];
          if (++at == table.size()) at = 0;
        }
        break;
      }
      case Kind::Direct:
        for (std::size_t s = 0; s < scans; ++s) to[s * width] = signalValue(column.signal, first + s);
        break;
    }
  }
}

}  // namespace sim::ostrane2000
