// The flash operations as a command record carries them.
#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/common/requests/user_buffer.h"

namespace drivers::common {

using driver_contract::CommandRecord;
namespace err = driver_contract::err;
using namespace driver_contract::record_views;

namespace {
// These numbers are compared directly with the record's operation word, so they are part of the
// record's format.
enum FlashOperation : std::uint32_t { kRead = 0, kWrite = 1, kRequest = 2, kCommit = 3 };

std::span<std::uint8_t> asBytes(const UserBufferLock& lock) {
  return {reinterpret_cast<std::uint8_t*>(lock.bytes().data()), lock.bytes().size()};
}
}  // namespace

// The count has two meanings: for a request it is the image size announced to the unit, for a read
// or write the length of the user buffer. Only a read uses the address. The selector is cut to its
// low eight bits.
void netFlashBlockMemIo(NetLink& link, CommandRecord& record) {
  const std::uint32_t operation = record[BlockMemIo::operation];
  const auto flags = static_cast<std::uint8_t>(record[BlockMemIo::selector]);
  const std::uint32_t location = record[BlockMemIo::address];
  const std::uint32_t count = record[BlockMemIo::count];
  const std::uint32_t token = record[BlockMemIo::buffer];
  switch (operation) {
    case kRequest:
      record.errorCode() = zntTcpFlashRequest(link, flags, count);
      return;
    case kCommit:
      record.errorCode() = zntTcpFlashCommit(link, flags);
      return;
    case kRead:
    case kWrite: {
      // Nothing to transfer: returns before any lock and leaves the record's error code as it was.
      if (count == 0) return;
      // Lives until this case returns, so it covers the whole transfer, including all of its
      // chunks.
      const UserBufferLock buffer(token, count);
      if (!buffer.ok()) {
        record.errorCode() = err::kBufferNotLocked;
        return;
      }
      record.errorCode() = operation == kWrite ? zntTcpFlashWrite(link, flags, asBytes(buffer))
                                               : zntTcpFlashRead(link, flags, location, asBytes(buffer));
      return;
    }
    default:
      record.errorCode() = err::kNotSupportedPelmora2k;
  }
}

}  // namespace drivers::common
