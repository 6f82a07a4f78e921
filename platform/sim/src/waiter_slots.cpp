#include "waiter_slots.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace sim::detail {
namespace {

int openRegular(const kernel::PrivateFolder& folder, const std::string& file) {
  std::string ignored;
  return folder.OpenFile(file, O_NONBLOCK, &ignored);
}

struct flock slotRange(short type, int slot) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = slot;
  range.l_len = 1;
  return range;
}

}  // namespace

std::optional<WaiterSlot> WaiterSlot::take(const kernel::PrivateFolder& folder, const std::string& file) {
  const int fd = openRegular(folder, file);
  if (fd < 0) return std::nullopt;
  for (int slot = 0; slot < kSlots; ++slot) {
    struct flock range = slotRange(F_WRLCK, slot);
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return WaiterSlot(fd);
  }
  ::close(fd);
  return std::nullopt;
}

WaiterSlot::WaiterSlot(WaiterSlot&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WaiterSlot::~WaiterSlot() {
  if (fd_ >= 0) ::close(fd_);
}

unsigned countWaiters(const kernel::PrivateFolder& folder, const std::string& file) {
  const int fd = openRegular(folder, file);
  if (fd < 0) return 0;
  unsigned waiters = 0;
  for (int slot = 0; slot < WaiterSlot::kSlots; ++slot) {
    struct flock range = slotRange(F_WRLCK, slot);
    if (fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK) ++waiters;
  }
  ::close(fd);
  return waiters;
}

}  // namespace sim::detail
