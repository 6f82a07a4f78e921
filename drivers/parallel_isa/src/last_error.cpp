// The failure text an open leaves for the applet: "LastError" under the
// store's root key, UTF-16 without a terminating zero.
#include <string>

#include "drivers/parallel_isa/drivers.h"
#include "kernel/registry.h"
#include "kernel/unicode_string.h"

namespace drivers::parallel_isa {

void writeLastError(const char* text) {
  std::u16string key = u"Vorq";
  std::u16string value = kernel::ToUtf16(text);
  RtlCreateRegistryKey(RTL_REGISTRY_SERVICES, key.data());
  RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, key.c_str(), u"LastError", REG_SZ, value.data(),
                        static_cast<ULONG>(value.size() * sizeof(char16_t)));
}

}  // namespace drivers::parallel_isa
