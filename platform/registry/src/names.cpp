#include "names.h"

#include <new>

#include "registry/store.h"

namespace registry::detail {

Status SplitKeyPath(std::string_view path, std::vector<std::string_view>* names) noexcept try {
  names->clear();
  // Callers often build paths by appending a separator; one trailing
  // backslash after a name is harmless.
  if (path.size() > 1 && path.ends_with('\\')) path.remove_suffix(1);
  if (path.empty()) return Status::Ok;
  for (;;) {
    const std::size_t end = path.find('\\');
    const std::string_view name = path.substr(0, end);
    if (name.empty() || name.size() > kMaxKeyNameLength || name.find('\0') != name.npos) {
      return Status::InvalidParameter;
    }
    names->push_back(name);
    if (end == path.npos) return Status::Ok;
    path.remove_prefix(end + 1);
  }
} catch (const std::bad_alloc&) {
  return Status::OutOfMemory;
}

Status CheckValueName(std::string_view name) noexcept {
  return name.size() > kMaxValueNameLength || name.find('\0') != name.npos
             ? Status::InvalidParameter
             : Status::Ok;
}

}  // namespace registry::detail
