// The failure text an open leaves for the applet: "LastError" in the
// driver's service key.
#include <string>

#include "drivers/pci/driver.h"
#include "drivers/pci/engine_parts.h"
#include "kernel/registry.h"
#include "kernel/unicode_string.h"

namespace drivers::pci {

void writeLastError(const char* text) {
  std::u16string key = kernel::ToUtf16(kServiceName);
  std::u16string value = kernel::ToUtf16(text);
  RtlCreateRegistryKey(RTL_REGISTRY_SERVICES, key.data());
  RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, key.c_str(), u"LastError", REG_SZ, value.data(),
                        static_cast<ULONG>((value.size() + 1) * sizeof(char16_t)));
}

}  // namespace drivers::pci
