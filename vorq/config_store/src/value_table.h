// The values of a device key, one row each: how a key is read into a record
// and, per write layout, what is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorq/config_store/device_record.h"
#include "vorq/config_store/families.h"

namespace vorq::config_store::detail {

// Which families need a value for a key to count as a device.
enum RequiredBy : std::uint8_t {
  kOptional = 0,
  kRequiredByPcCards = 1,
  kRequiredByOthers = 2,
  kRequiredByAll = kRequiredByPcCards | kRequiredByOthers,
};

using IntField = std::int32_t DeviceRecord::*;
using TextField = std::string DeviceRecord::*;

struct DwordCell {
  enum Kind : std::uint8_t { Skip, Field, Constant };
  Kind kind;
  IntField field;
  std::int32_t constant;
};

struct DwordValue {
  std::string_view name;
  IntField loadInto;
  IntField alsoLoadInto;  // or null
  std::uint8_t requiredBy;
  bool restoreWhenAbsent;  // a counted key is given the default
  std::array<DwordCell, kWriteLayoutCount> write;  // indexed by WriteLayout
};

struct TextValue {
  std::string_view name;
  TextField field;
  std::string_view whenAbsent;  // the record's text when the key lacks the value
  std::uint8_t requiredBy;
  bool restoreWhenAbsent;
  std::array<bool, kWriteLayoutCount> written;
};

std::span<const DwordValue> dwordValues();
std::span<const TextValue> textValues();

std::uint8_t requirementOf(Family family);
WriteLayout layoutOf(Family family, std::int32_t code);

}  // namespace vorq::config_store::detail
