#include "drivers/common/requests/version_text.h"

#include <algorithm>
#include <cstring>

#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/user_buffer.h"

namespace drivers::common {

using driver_contract::CommandRecord;
namespace err = driver_contract::err;

using driver_contract::record_views::DriverVersion;

void copyVersionText(CommandRecord& record, std::string_view text) {
  const std::uint32_t token = record[DriverVersion::buffer];
  const std::uint32_t size = record[DriverVersion::size];
  if (token == 0 || size == 0) return;
  const UserBufferLock buffer(token, size);
  if (!buffer.ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer.bytes().data(), text.data(), copied);
  buffer.bytes()[copied] = std::byte{0};
  record[DriverVersion::copied] = static_cast<std::uint32_t>(copied);
  if (copied < text.size()) record.errorCode() = err::kVersionCut;
}

}  // namespace drivers::common
