// The kernel-style registry front end over the shared store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/ntddk.h"
#include "registry/reg_helpers.h"
#include "testing/temp_registry.h"

namespace {

constexpr const char* kUnitKey = "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX0";

class KernelRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, kUnitKey, "Protocol", 7), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, kUnitKey, "Flags", 0x10080), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kUnitKey, "AliasName", "Bench unit"), ERROR_SUCCESS);
  }
  test_support::TempRegistry registry_{"kernel-registry"};
};

TEST_F(KernelRegistry, ServiceDwordsReadMissingAsZero) {
  bool present = false;
  EXPECT_EQ(kernel::ReadServiceDword(u"vorq\\TRMLUX0", u"Protocol", &present), 7u);
  EXPECT_TRUE(present);
  EXPECT_EQ(kernel::ReadServiceDword(u"VORQ\\trmlux0", u"flags"), 0x10080u) << "names match without case";
  EXPECT_EQ(kernel::ReadServiceDword(u"vorq\\TRMLUX0", u"DMAChannel", &present), 0u);
  EXPECT_FALSE(present);
  EXPECT_EQ(kernel::ReadServiceDword(u"vorq\\TRMLUX9", u"Protocol", &present), 0u);
  EXPECT_FALSE(present);
  EXPECT_EQ(kernel::ReadServiceDword(u"vorq\\TRMLUX0", u"AliasName"), 0u) << "not a DWORD";
}

TEST_F(KernelRegistry, DirectQueryWithDefaultsAndOptionalKey) {
  for (const char16_t* path : {u"vorq\\TRMLUX0", u"vorq\\TRMLUX5"}) {
    ULONG protocol = 99, port = 99, zero = 0;
    WCHAR aliasBuffer[32];
    UNICODE_STRING alias{0, sizeof aliasBuffer, aliasBuffer};
    RTL_QUERY_REGISTRY_TABLE table[4] = {};
    table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"Protocol"), &protocol, REG_DWORD, &zero, 4};
    table[1] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"BasePortAddress"), &port, REG_DWORD, &zero,
                4};
    table[2] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"AliasName"), &alias, REG_NONE, nullptr, 0};
    EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES | RTL_REGISTRY_OPTIONAL, path, table, nullptr, nullptr),
              STATUS_SUCCESS);
    const bool unitExists = std::u16string_view(path) == u"vorq\\TRMLUX0";
    EXPECT_EQ(protocol, unitExists ? 7u : 0u);
    EXPECT_EQ(port, 0u) << "missing reads as its default";
    EXPECT_EQ(kernel::View(alias), unitExists ? u"Bench unit" : u"");
  }
  ULONG value = 0;
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"Protocol"), &value, REG_NONE, nullptr, 0};
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"vorq\\TRMLUX5", table, nullptr, nullptr),
            STATUS_OBJECT_NAME_NOT_FOUND);
}

// The query-callback form: the value is copied only when it fits.
struct Copy {
  BYTE* buffer;
  ULONG size;
  ULONG copied;
};

NTSTATUS CopyIfItFits(PWSTR, ULONG, PVOID data, ULONG length, PVOID, PVOID entryContext) {
  auto* copy = static_cast<Copy*>(entryContext);
  if (length <= copy->size) {
    std::memcpy(copy->buffer, data, length);
    copy->copied = length;
  }
  return STATUS_SUCCESS;
}

TEST_F(KernelRegistry, RequiredValueThroughACallback) {
  ULONG flags = 0;
  Copy copy{reinterpret_cast<BYTE*>(&flags), sizeof flags, 0};
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0] = {CopyIfItFits, RTL_QUERY_REGISTRY_REQUIRED, const_cast<PWSTR>(u"Flags"), &copy, REG_NONE, nullptr, 0};
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"vorq\\TRMLUX0", table, nullptr, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(copy.copied, 4u);
  EXPECT_EQ(flags, 0x10080u);

  table[0].Name = const_cast<PWSTR>(u"Missing");
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"vorq\\TRMLUX0", table, nullptr, nullptr),
            STATUS_OBJECT_NAME_NOT_FOUND);

  char small[4] = {};
  Copy tooSmall{reinterpret_cast<BYTE*>(small), sizeof small, 0};
  table[0] = {CopyIfItFits, RTL_QUERY_REGISTRY_REQUIRED, const_cast<PWSTR>(u"AliasName"), &tooSmall, REG_NONE,
              nullptr, 0};
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"vorq\\TRMLUX0", table, nullptr, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(tooSmall.copied, 0u);
}

TEST_F(KernelRegistry, TextWrittenByADriverReadsBackForPrograms) {
  const std::u16string text = u"TestComm failed.";
  EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, u"vorq\\TRMLUX0", u"LastError", REG_SZ,
                                  const_cast<char16_t*>(text.c_str()),
                                  static_cast<ULONG>((text.size() + 1) * sizeof(WCHAR))),
            STATUS_SUCCESS);
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kUnitKey, "LastError"), "TestComm failed.");
  EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, u"vorq\\NoKey", u"X", REG_DWORD, nullptr, 0),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(RtlCheckRegistryKey(RTL_REGISTRY_SERVICES, const_cast<PWSTR>(u"vorq\\NoKey")),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(RtlCreateRegistryKey(RTL_REGISTRY_SERVICES, const_cast<PWSTR>(u"vorq\\NoKey")), STATUS_SUCCESS);
  EXPECT_EQ(RtlCheckRegistryKey(RTL_REGISTRY_SERVICES, const_cast<PWSTR>(u"vorq\\NoKey")), STATUS_SUCCESS);
}

// Names and texts cross between the store's UTF-8 and the drivers' UTF-16
// through one strict codec: what is not well-formed never decodes to a
// character (an overlong '/' must not become a path separator).
TEST_F(KernelRegistry, IllFormedTextNeverDecodesToACharacter) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"well formed", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"A\u00E9\u20AC\U0001F600"},
      {"overlong slash", "a\xC0\xAF" "b", u"a\uFFFD\uFFFDb"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"five-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated", "x\xE2\x82", u"x\uFFFD"},
      {"truncated before ASCII", "\xF0\x9F\x98" "z", u"\uFFFDz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kernel::ToUtf16(c.utf8), c.utf16) << c.what;
    // Through the kernel's registry front end: a program's text read by a driver.
    ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kUnitKey, "Text", c.utf8), ERROR_SUCCESS);
    WCHAR buffer[32] = {};
    UNICODE_STRING read{0, sizeof buffer, buffer};
    RTL_QUERY_REGISTRY_TABLE table[2] = {};
    table[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED;
    table[0].Name = const_cast<PWSTR>(u"Text");
    table[0].EntryContext = &read;
    ASSERT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"vorq\\TRMLUX0", table, nullptr, nullptr),
              STATUS_SUCCESS)
        << c.what;
    EXPECT_EQ(kernel::View(read), c.utf16) << c.what;
  }
  // A lone surrogate from a driver is stored as U+FFFD, never as an encoded surrogate.
  EXPECT_EQ(kernel::ToUtf8(u"k\xD800y"), "k\xEF\xBF\xBDy");
  EXPECT_EQ(kernel::ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST_F(KernelRegistry, KeyHandlesCreateSetQueryEnumerateAndDelete) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE root = nullptr;
  ULONG disposition = 0;
  ASSERT_EQ(ZwCreateKey(&root, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition),
            STATUS_SUCCESS);
  EXPECT_EQ(disposition, static_cast<ULONG>(REG_CREATED_NEW_KEY));

  UNICODE_STRING subName;
  RtlInitUnicodeString(&subName, u"Ostrne2K0");
  InitializeObjectAttributes(&attributes, &subName, OBJ_CASE_INSENSITIVE, root, nullptr);
  HANDLE board = nullptr;
  ASSERT_EQ(ZwCreateKey(&board, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr), STATUS_SUCCESS);
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, u"Location");
  ULONG location = 2 << 16 | 5;
  ASSERT_EQ(ZwSetValueKey(board, &valueName, 0, REG_DWORD, &location, sizeof location), STATUS_SUCCESS);

  alignas(8) BYTE buffer[64];
  ULONG needed = 0;
  EXPECT_EQ(ZwQueryValueKey(board, &valueName, KeyValuePartialInformation, buffer, 8, &needed),
            STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(needed, 16u);
  EXPECT_EQ(ZwQueryValueKey(board, &valueName, KeyValuePartialInformation, buffer, 14, &needed),
            STATUS_BUFFER_OVERFLOW);
  ASSERT_EQ(ZwQueryValueKey(board, &valueName, KeyValuePartialInformation, buffer, sizeof buffer, &needed),
            STATUS_SUCCESS);
  auto* partial = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  EXPECT_EQ(partial->Type, static_cast<ULONG>(REG_DWORD));
  EXPECT_EQ(partial->DataLength, 4u);
  ULONG read;
  std::memcpy(&read, partial->Data, 4);
  EXPECT_EQ(read, location);

  ASSERT_EQ(ZwEnumerateKey(root, 0, KeyBasicInformation, buffer, sizeof buffer, &needed), STATUS_SUCCESS);
  auto* basic = reinterpret_cast<KEY_BASIC_INFORMATION*>(buffer);
  EXPECT_EQ(std::u16string_view(basic->Name, basic->NameLength / sizeof(WCHAR)), u"Ostrne2K0");
  EXPECT_EQ(ZwEnumerateKey(root, 1, KeyBasicInformation, buffer, sizeof buffer, &needed), STATUS_NO_MORE_ENTRIES);

  EXPECT_EQ(ZwDeleteKey(root), STATUS_CANNOT_DELETE) << "it has a sub-key";
  EXPECT_EQ(ZwDeleteKey(board), STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(board), STATUS_SUCCESS);
  EXPECT_EQ(ZwDeleteKey(root), STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(root), STATUS_SUCCESS);

  RtlInitUnicodeString(&name, u"\\Registry\\Elsewhere\\X");
  InitializeObjectAttributes(&attributes, &name, 0, nullptr, nullptr);
  EXPECT_EQ(ZwOpenKey(&root, KEY_READ, &attributes), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
