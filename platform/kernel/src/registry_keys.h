// The registry front end's shared parts: key objects behind handles, NT
// names resolved to store keys, text data converted between UTF-16 and the
// store's UTF-8, and store outcomes as NT statuses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/registry.h"
#include "registry/store.h"

namespace kernel::detail {

struct RegistryKeyBody {
  std::shared_ptr<registry::Store> store;
  registry::KeyId id = 0;
};

NTSTATUS ToNtStatus(registry::Status status);

// A key named absolutely ("\Registry\Machine\...") or, with a root handle,
// relative to it: the store, its base key and the path below it.
struct KeyName {
  std::shared_ptr<registry::Store> store;
  registry::KeyId base = 0;
  std::string path;  // UTF-8, may be empty
};
NTSTATUS ResolveKeyName(HANDLE root, std::u16string_view name, KeyName* out);
// The absolute name of a run-time library path.
NTSTATUS ResolveRtlPath(ULONG relativeTo, PCWSTR path, KeyName* out);

// Opens (or creates) a key; its handle holds the key object.
NTSTATUS OpenKeyName(const KeyName& name, bool create, HANDLE* key, bool* created);
RegistryKeyBody* ReferenceKey(HANDLE key);  // release with DereferenceObject

// Text types are UTF-16 on the kernel side, UTF-8 in the store.
std::vector<BYTE> ToStoreData(ULONG type, const void* data, ULONG size);
std::vector<BYTE> FromStoreData(const registry::ValueData& value);

}  // namespace kernel::detail
