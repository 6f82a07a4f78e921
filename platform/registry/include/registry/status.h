// Outcome of a store operation. Each front end (Win32, kernel, VMM) maps it to
// its own family of codes.
#pragma once

namespace registry {

enum class Status {
  Ok,
  NotFound,          // no key or value of that name
  KeyDeleted,        // the key the caller holds was deleted meanwhile
  HasSubKeys,        // a plain delete of a key that still has sub-keys
  AccessDenied,      // a root key cannot be deleted
  InvalidParameter,  // bad path, name too long, name with a NUL
  NoMoreItems,       // enumeration index past the end
  OutOfMemory,
  BadDb,             // the file is not a registry database
  CantOpen,          // the file cannot be created or opened
  CantRead,
  CantWrite,
};

}  // namespace registry
