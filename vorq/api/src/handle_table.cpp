/*
 * Keeps the open devices in one map behind one mutex, shared by the whole process through
 * handles(). add files a device under the next number, the lookups and setLastError work on its
 * entry, and remove moves it out to the caller. Session closing stays outside the mutex.
 */
#include "handle_table.h"

#include <limits>

#include "transfer.h"

namespace vorq::api {

HandleTable::~HandleTable() {
  std::map<LONG, OpenDevice> open;
  {
    std::lock_guard guard(lock_);
    // Swapping empties the table under the mutex, so the loop below can close the sessions without
    // holding it.
    open.swap(open_);
  }
  for (auto& [handle, device] : open) {
    if (device.session) closeSession(*device.session);
  }
}

std::optional<LONG> HandleTable::add(OpenDevice device) {
  std::lock_guard guard(lock_);
  // The largest LONG is never handed out, because next_++ on it would overflow.
  if (next_ == std::numeric_limits<LONG>::max()) return std::nullopt;
  const LONG handle = next_++;
  open_.emplace(handle, std::move(device));
  return handle;
}

std::optional<OpenDevice> HandleTable::remove(LONG handle) {
  std::lock_guard guard(lock_);
  auto found = open_.find(handle);
  if (found == open_.end()) return std::nullopt;
  OpenDevice device = std::move(found->second);
  open_.erase(found);
  return device;
}

std::shared_ptr<Session> HandleTable::session(LONG handle) const {
  std::lock_guard guard(lock_);
  auto found = open_.find(handle);
  return found == open_.end() ? nullptr : found->second.session;
}

bool HandleTable::setLastError(LONG handle, LONG errorNumber) {
  std::lock_guard guard(lock_);
  auto found = open_.find(handle);
  if (found == open_.end()) return false;
  found->second.lastError = errorNumber;
  return true;
}

std::optional<LONG> HandleTable::lastError(LONG handle) const {
  std::lock_guard guard(lock_);
  auto found = open_.find(handle);
  if (found == open_.end()) return std::nullopt;
  return found->second.lastError;
}

HandleTable& handles() {
  static HandleTable table;
  return table;
}

}  // namespace vorq::api
