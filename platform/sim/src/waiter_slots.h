// Waiters for a resource, counted across processes: each waiter holds one
// byte of a shared file in the runtime folder with an open-file-description
// lock, which goes away with the waiter (or its process); counting probes
// the bytes through another open of the file.
#pragma once

#include <optional>
#include <string>

#include "kernel/private_folder.h"

namespace sim::detail {

class WaiterSlot {
 public:
  static constexpr int kSlots = 64;

  // Takes a free slot of the folder's file; nullopt when the file cannot be
  // opened as a regular file or every slot is taken.
  static std::optional<WaiterSlot> take(const kernel::PrivateFolder& folder, const std::string& file);

  WaiterSlot(WaiterSlot&& other) noexcept;
  WaiterSlot& operator=(WaiterSlot&&) = delete;
  WaiterSlot(const WaiterSlot&) = delete;
  WaiterSlot& operator=(const WaiterSlot&) = delete;
  ~WaiterSlot();

 private:
  explicit WaiterSlot(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Slots taken in the file, by any process.
unsigned countWaiters(const kernel::PrivateFolder& folder, const std::string& file);

}  // namespace sim::detail
