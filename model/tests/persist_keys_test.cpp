#include "persist/persist_keys.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "com/ccombstr.h"
#include "errors/report.h"

namespace {

using quendo::PersistKeyText;

TEST(PersistKeys, KeysByNumber) {
  struct Row {
    UINT id;
    std::u16string_view text;
  };
  const Row rows[] = {
      {150, u"Name"},
      {200, u"Acquisition"},
      {255, u"SimulatedMode"},
      {287, u"IdleInterval"},
      {551, u"SelectedRange"},
      {1000, u"Scannable"},
      {1200, u"RTDType"},
      {1203, u"AttentuationJumper"},  // the files' spelling
      {1230, u"InputModeJumper"},
      {1301, u"ExcitationWaveform"},
      {1316, u"CurrentSourceJumperEnabled"},
      {2008, u"TopLevelNode"},
      {2018, u"CurrentSources"},
      {3000, u"BipolarJumperSetting"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PersistKeyText(row.id), row.text) << row.id;
    CComBSTR key;
    ASSERT_EQ(quendo::LoadPersistKey(row.id, &key), S_OK) << row.id;
    EXPECT_EQ(com::BstrView(key), row.text) << row.id;
  }
  EXPECT_EQ(quendo::pkScanRate, 251u);
  EXPECT_EQ(com::BstrView(quendo::PersistKey(quendo::pkTopLevelNode)), u"TopLevelNode");
}

TEST(PersistKeys, NumbersWithoutAKey) {
  for (const UINT id : {0u, 100u, 149u, 151u, 199u, 253u, 1231u, 1300u, 1317u, 2019u, 2999u, 3001u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(PersistKeyText(id).empty()) << id;
    BSTR key = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(quendo::LoadPersistKey(id, &key), E_INVALIDARG) << id;
    EXPECT_EQ(key, nullptr) << id;
    EXPECT_THROW(quendo::PersistKey(id), std::invalid_argument) << id;
  }
  EXPECT_EQ(quendo::LoadPersistKey(150, nullptr), E_POINTER);
}

// The keys and the module's messages share one string table: no number may
// carry both.
TEST(PersistKeys, NoNumberIsAlsoAMessage) {
  for (UINT id = 0; id < 4000; ++id) {
    if (PersistKeyText(id).empty()) continue;
    EXPECT_TRUE(quendo::MessageText(id).empty()) << id;
  }
}

}  // namespace
