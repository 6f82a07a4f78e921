#include "acquisition/system_name.h"

#include <limits.h>
#include <unistd.h>

#include <vector>

#include "com/automation.h"

namespace quendo {

std::u16string ComputerName() {
  // Sized from the system's own limit, so no host name is cut short.
  const long limit = sysconf(_SC_HOST_NAME_MAX);
  std::vector<char> buffer(static_cast<size_t>(limit > 0 ? limit : HOST_NAME_MAX) + 1, '\0');
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return com::Utf8ToUtf16(buffer.data());
}

std::u16string SystemName(std::u16string_view computerName) {
  std::u16string name(u"Quendo System (");
  name += computerName;
  name += u')';
  return name;
}

}  // namespace quendo
