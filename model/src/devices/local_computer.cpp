/*
 * Compares a caller's computer name, in UTF-16, with the spellings that stand for this machine,
 * and takes such a name out of a VARIANT.
 */
#include "devices/local_computer.h"

#include <unistd.h>

#include <array>
#include <string_view>

#include "base/names.h"

namespace quendo {

std::string ThisComputerName() {
  std::array<char, 256> name{};
  // The last byte is kept out of the call, so the zeroed array stays terminated even when the name
  // is cut.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

bool IsLocalComputer(BSTR name) {
  if (!name) return true;
  const std::u16string_view wanted = com::BstrView(name);
  const std::u16string own = com::Utf8ToUtf16(ThisComputerName());
  for (const std::u16string_view local : {std::u16string_view(u""), std::u16string_view(u"<Local>"),
                                          std::u16string_view(u"0"), std::u16string_view(own)}) {
    if (NamesEqual(wanted, local)) return true;
  }
  return false;
}

BSTR ComputerNameArgument(const VARIANT& argument) noexcept {
  return argument.vt == VT_BSTR ? argument.bstrVal : nullptr;
}

}  // namespace quendo
