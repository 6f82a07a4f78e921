#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/ccombstr.h"

namespace {

std::uint32_t PrefixOf(BSTR b) {
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - sizeof prefix, sizeof prefix);
  return prefix;
}

TEST(TypesBstr, LayoutIsByteCountPrefixTextAndTerminator) {
  const BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PrefixOf(b), 6u);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], u'\0');
  SysFreeString(b);

  // Embedded NULs belong to the text; the length comes from the prefix.
  const BSTR nuls = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(nuls), 3u);
  EXPECT_EQ(com::BstrView(nuls), std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(nuls[3], u'\0');
  SysFreeString(nuls);

  const BSTR zeroed = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(com::BstrView(zeroed), std::u16string_view(u"\0\0\0\0", 4));
  SysFreeString(zeroed);

  // An odd byte count still ends in a whole NUL character.
  const BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "xyz\0\0", 5), 0);
  SysFreeString(odd);
}

TEST(TypesBstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(com::BstrView(nullptr).empty());
  EXPECT_EQ(com::BstrToUtf8(nullptr), "");
  SysFreeString(nullptr);

  const BSTR empty = com::AllocBstr("");
  ASSERT_NE(empty, nullptr) << "an empty text is a real, empty BSTR";
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(TypesBstr, ReAllocReplacesEvenFromItsOwnText) {
  BSTR b = SysAllocString(u"hello world");
  ASSERT_EQ(SysReAllocString(&b, b + 6), TRUE);
  EXPECT_EQ(com::BstrView(b), u"world");
  ASSERT_EQ(SysReAllocString(&b, nullptr), TRUE);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 0u);
  SysFreeString(b);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
}

TEST(TypesUtf, Utf8ToUtf16DecodesAndReplacesMalformedInput) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ascii", "Volts", u"Volts"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated in the middle", "a\xE2\x82z", u"a\uFFFDz"},
      {"truncated at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xF5\xFF", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(com::Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(TypesUtf, Utf16ToUtf8EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(com::Utf16ToUtf8(u"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(com::Utf16ToUtf8(std::u16string{u'a', char16_t(0xD83D), u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(com::Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), "\xEF\xBF\xBD\xEF\xBF\xBD");

  const std::string text = "Kan\xC3\xA4le \xE2\x82\xAC \xF0\x9F\x98\x80";
  const BSTR b = com::AllocBstr(text);
  EXPECT_EQ(SysStringLen(b), 11u);  // the emoji takes two UTF-16 units
  EXPECT_EQ(com::BstrToUtf8(b), text);
  SysFreeString(b);
}

TEST(TypesCComBSTR, OwnsCopiesAndHandsOver) {
  CComBSTR a = CComBSTR::FromUtf8("Kan\xC3\xA4le");
  EXPECT_EQ(a.Length(), 6u);
  EXPECT_EQ(a.ToUtf8(), "Kan\xC3\xA4le");
  EXPECT_TRUE(a == u"Kan\u00E4le");

  CComBSTR b = a;  // deep copy
  ASSERT_NE(b.Get(), a.Get());
  b.Get()[0] = u'X';
  EXPECT_EQ(a.View(), u"Kan\u00E4le");
  EXPECT_FALSE(a == b);

  BSTR raw = a.Detach();
  EXPECT_EQ(a.Get(), nullptr);
  a.Attach(raw);
  EXPECT_EQ(a.Get(), raw);

  BSTR copy = a.Copy();
  EXPECT_NE(copy, raw);
  SysFreeString(copy);

  ASSERT_EQ(a.Append(u" 1"), S_OK);
  EXPECT_EQ(a.View(), u"Kan\u00E4le 1");

  // An out-parameter receives into an emptied holder: the old text is freed.
  BSTR* out = &a;
  EXPECT_EQ(*out, nullptr);
  *out = SysAllocString(u"new");
  EXPECT_TRUE(a == u"new");

  EXPECT_TRUE(CComBSTR() == CComBSTR(u"")) << "null and empty are the same text";
  EXPECT_TRUE(CComBSTR() == nullptr);
}

}  // namespace
