// Open Win32 key handles. A handle is a number standing for an entry of this
// table, never a pointer, so a stale or made-up handle is simply not found.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "registry/store.h"
#include "registry/win32_registry.h"

namespace registry::detail {

struct OpenKeyEntry {
  std::shared_ptr<Store> store;  // the database the key was opened in
  KeyId key = 0;
  REGSAM access = 0;
};

class HandleTable {
 public:
  static HandleTable& Instance();

  // Null when the table is full.
  HKEY Add(OpenKeyEntry entry);
  std::optional<OpenKeyEntry> Find(HKEY handle) const;
  bool Remove(HKEY handle);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uintptr_t, OpenKeyEntry> open_;
  std::uintptr_t last_ = 0;
};

}  // namespace registry::detail
