#include "win32_common.h"

#include <cstring>

#include "registry/database.h"

namespace registry::detail {
namespace {

struct Predefined {
  std::uintptr_t handle;
  KeyId key;
};

// The dynamic-data root has no Root of its own: only its handle reaches it.
constexpr KeyId kDynDataKey = 3;

const Predefined kPredefined[] = {
    {0x80000001u, Store::RootKey(Root::CurrentUser)},
    {0x80000002u, Store::RootKey(Root::LocalMachine)},
    {0x80000006u, kDynDataKey},
};

struct StatusError {
  Status status;
  LONG error;
};

constexpr StatusError kErrors[] = {
    {Status::Ok, ERROR_SUCCESS},
    {Status::NotFound, ERROR_FILE_NOT_FOUND},
    {Status::KeyDeleted, ERROR_KEY_DELETED},
    {Status::HasSubKeys, ERROR_ACCESS_DENIED},
    {Status::AccessDenied, ERROR_ACCESS_DENIED},
    {Status::InvalidParameter, ERROR_INVALID_PARAMETER},
    {Status::NoMoreItems, ERROR_NO_MORE_ITEMS},
    {Status::OutOfMemory, ERROR_OUTOFMEMORY},
    {Status::BadDb, ERROR_BADDB},
    {Status::CantOpen, ERROR_CANTOPEN},
    {Status::CantRead, ERROR_CANTREAD},
    {Status::CantWrite, ERROR_CANTWRITE},
};

}  // namespace

LONG Resolve(HKEY handle, OpenKeyEntry* target) noexcept try {
  const auto number = reinterpret_cast<std::uintptr_t>(handle);
  for (const Predefined& p : kPredefined) {
    if (p.handle == number) {
      *target = {CurrentStore(), p.key, KEY_ALL_ACCESS};
      return ERROR_SUCCESS;
    }
  }
  std::optional<OpenKeyEntry> found = HandleTable::Instance().Find(handle);
  if (!found) return ERROR_INVALID_HANDLE;
  *target = std::move(*found);
  return ERROR_SUCCESS;
} catch (const std::bad_alloc&) {
  return ERROR_OUTOFMEMORY;
}

LONG Require(const OpenKeyEntry& target, REGSAM rights) noexcept {
  return (target.access & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG ToWin32(Status status) noexcept {
  for (const StatusError& e : kErrors) {
    if (e.status == status) return e.error;
  }
  return ERROR_INVALID_PARAMETER;
}

LONG CopyName(const std::string& source, char* name, DWORD* length) noexcept {
  if (source.size() >= *length) return ERROR_MORE_DATA;
  std::memcpy(name, source.data(), source.size());
  name[source.size()] = '\0';
  *length = static_cast<DWORD>(source.size());
  return ERROR_SUCCESS;
}

LONG CopyData(const ValueData& value, BYTE* data, DWORD* size) noexcept {
  const std::size_t stored = value.data.size();
  const std::size_t full = ReadBackSize(value.type, value.data);
  if (!data) {
    *size = static_cast<DWORD>(full);
    return ERROR_SUCCESS;
  }
  if (*size < stored) {
    *size = static_cast<DWORD>(full);
    return ERROR_MORE_DATA;
  }
  if (stored > 0) std::memcpy(data, value.data.data(), stored);
  // The terminator is added when it fits; a buffer that holds exactly the
  // stored bytes still succeeds, as it does on Windows.
  const bool terminate = full > stored && *size >= full;
  if (terminate) data[stored] = 0;
  *size = static_cast<DWORD>(terminate ? full : stored);
  return ERROR_SUCCESS;
}

}  // namespace registry::detail
