#include <gtest/gtest.h>

#include <string>

#include "com/automation.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/testing/leak_check.h"

namespace {

constexpr GUID kSample = com::Guid("6b29fc40-ca47-1067-b31d-00dd010662da");

TEST(TypesGuid, ParseAndFormatRoundTrip) {
  const char16_t* inputs[] = {u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", u"{6b29fc40-ca47-1067-b31d-00dd010662da}"};
  for (const char16_t* input : inputs) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(input, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, kSample));
    IID iid;
    ASSERT_EQ(IIDFromString(input, &iid), S_OK);
    EXPECT_EQ(iid, kSample);
  }
  EXPECT_EQ(com::FormatGuid(kSample), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(com::FormatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");

  OLECHAR buffer[39];
  ASSERT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0) << "no room for the terminator";
  EXPECT_EQ(StringFromGUID2(kSample, nullptr, 39), 0);
}

TEST(TypesGuid, MalformedTextIsRefusedAndGivesTheNullGuid) {
  const char16_t* inputs[] = {
      u"",
      u"6B29FC40-CA47-1067-B31D-00DD010662DA",     // no braces
      u"{6B29FC40-CA47-1067-B31D-00DD010662D}",    // one digit short
      u"{6B29FC40-CA47-1067-B31D-00DD010662DAA}",  // one digit long
      u"{6B29FC40-CA47-1067-B31D-00DD010662DA}x",  // trailing text
      u"{6B29FC40-CA47-1067-B31D-00DD010662DG}",   // not hex
      u"{6B29FC40CCA47-1067-B31D-00DD010662DA}",   // dash missing
      u"(6B29FC40-CA47-1067-B31D-00DD010662DA)",   // wrong brackets
      u"{6B29FC40-CA47-1067-B31D-00DD010662D\u0661}",  // a non-ASCII digit
  };
  for (const char16_t* input : inputs) {
    SCOPED_TRACE(com::Utf16ToUtf8(input));
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromString(input, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
    IID iid = kSample;
    EXPECT_EQ(IIDFromString(input, &iid), E_INVALIDARG);
    EXPECT_EQ(iid, GUID_NULL);
  }
  CLSID clsid = kSample;
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK) << "no text is the null class";
  EXPECT_EQ(clsid, GUID_NULL);
  EXPECT_EQ(CLSIDFromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", nullptr), E_INVALIDARG);
}

TEST(TypesSystemMessage, KnownCodesReadAsThePlatformWordsThem) {
  const struct {
    HRESULT hr;
    const char* text;
  } cases[] = {
      {E_FAIL, "Unspecified error"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_INVALIDARG, "The parameter is incorrect."},
      {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {DISP_E_TYPEMISMATCH, "Type mismatch."},
      {DISP_E_OVERFLOW, "Out of present range."},
      {HRESULT_FROM_WIN32(2), "The system cannot find the file specified."},
      {2, "The system cannot find the file specified."},  // a bare Win32 number
      {HRESULT_FROM_WIN32(5), "Access is denied."},
      {static_cast<HRESULT>(0x80041234u), "Unknown error 0x80041234"},
      {static_cast<HRESULT>(0x0000BEEFu), "Unknown error 0x0000BEEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(com::SystemMessage(c.hr), c.text) << std::hex << c.hr;
}

}  // namespace
