// The registry store: keys with sub-keys and typed values in one SQLite file
// that every process of the toolkit shares. The Win32, kernel and VMM front
// ends all sit on this class.
//
// Keys are named by backslash paths relative to a key. Names of keys and of
// values match without regard to ASCII case and keep the spelling they were
// created with. A path may end in one backslash; any other empty component
// (leading backslash, doubled backslash) is refused with InvalidParameter, as
// are key names over 255 bytes, value names over 16,383 bytes and names
// holding a NUL. An empty path means the key itself; the empty value name is
// the key's default value.
//
// Enumeration order is stable while nothing changes: sub-keys come in name
// order without regard to case, values in the order they were first created
// (overwriting a value keeps its place).
//
// A key is known by its row id. Ids are never reused, so an id whose key was
// deleted answers KeyDeleted for ever instead of reaching another key.
//
// Every method is thread-safe, never throws, and retries while another
// process holds the database (up to kBusyTimeout).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry/status.h"
#include "wintypes/wintypes.h"

namespace registry {

using KeyId = std::int64_t;

enum class Root { LocalMachine, CurrentUser };

inline constexpr std::chrono::milliseconds kBusyTimeout{10000};
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;

struct ValueData {
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyNameLength = 0;  // bytes, without a terminator
  DWORD values = 0;
  DWORD maxValueNameLength = 0;   // bytes, without a terminator
  DWORD maxDataLength = 0;        // largest stored data
  DWORD maxReadBackLength = 0;    // largest ReadBackSize (value_types.h)
};

namespace detail {
class ConnectionPool;
}

class Store {
 public:
  // Nothing is opened until the first operation; a failed open is tried again
  // by the next one. An empty path answers CantOpen.
  explicit Store(std::string path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const { return path_; }

  static KeyId RootKey(Root root);
  static bool IsRoot(KeyId key);

  Status OpenKey(KeyId base, std::string_view path, KeyId* key);
  // Creates every missing key along the path; *created tells whether the
  // last one is new.
  Status CreateKey(KeyId base, std::string_view path, KeyId* key, bool* created);
  // Refuses a key that has sub-keys (HasSubKeys) and the roots (AccessDenied).
  Status DeleteKey(KeyId key);
  // Deletes the key's values and its sub-keys with all below them; the key
  // itself too unless keepKey. A root can only be emptied.
  Status DeleteTree(KeyId key, bool keepKey);

  Status SetValue(KeyId key, std::string_view name, DWORD type, std::span<const BYTE> data);
  Status QueryValue(KeyId key, std::string_view name, ValueData* value);
  Status DeleteValue(KeyId key, std::string_view name);

  Status EnumKey(KeyId key, DWORD index, std::string* name);
  Status EnumValue(KeyId key, DWORD index, std::string* name, ValueData* value);
  Status QueryInfo(KeyId key, KeyInfo* info);

  // Runs body with every operation this thread makes on this store (through
  // any front end) inside one write transaction: another process's writes
  // wait until it ends, and its reads see all of body's writes or none.
  // What body answers ends it: Ok commits, anything else undoes every write
  // and is answered. A call inside body's own runs within the same
  // transaction. Body must not wait for another thread's use of the store.
  Status Transact(const std::function<Status()>& body);

 private:
  std::string path_;
  std::unique_ptr<detail::ConnectionPool> pool_;
};

}  // namespace registry
