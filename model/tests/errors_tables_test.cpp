#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "errors/device_types.h"
#include "errors/kind_predicates.h"
#include "errors/thermocouple.h"
#include "errors/type_names.h"
#include "quendo/enums.h"

namespace {

// Every model bit once (dtTremolux516E is dtPelmora112's bit).
const std::vector<LONG> kAllModels = [] {
  std::vector<LONG> all;
  for (int bit = 0; bit <= 30; ++bit) all.push_back(LONG{1} << bit);
  return all;
}();

struct Family {
  const char* name;
  bool (*predicate)(LONG) noexcept;
  std::vector<LONG> members;
};

TEST(DeviceFamilies, EachPredicateHoldsExactlyItsModels) {
  const Family families[] = {
      {"SupportsSlaveClock", quendo::SupportsSlaveClock,
       {dtTremolux512A, dtTremolux516A, dtPelmora2000, dtTqm41, dtTqm40}},
      {"IsPelmoraDevice", quendo::IsPelmoraDevice,
       {dtPelmora100, dtPelmora120, dtPelmora200, dtPelmora260, dtPelmora216, dtPelmora2000, dtPelmora2001,
        dtPelmora2002, dtPelmora2003, dtPelmora2004, dtTqm41, dtPelmora112, dtTqm40}},
      {"IsOstraneBoard", quendo::IsOstraneBoard,
       {dtOstrane100, dtOstrane112, dtOstrane200, dtOstrane216, dtOstrane2000, dtOstrane2001, dtOstrane2002,
        dtOstrane2003, dtOstrane2004, dtOstrane2005}},
      {"IsOstrane2000Board", quendo::IsOstrane2000Board,
       {dtOstrane2000, dtOstrane2001, dtOstrane2002, dtOstrane2003, dtOstrane2004, dtOstrane2005}},
      {"IsPelmora2000Device", quendo::IsPelmora2000Device,
       {dtPelmora2000, dtPelmora2001, dtPelmora2002, dtPelmora2003, dtPelmora2004, dtTqm41, dtTqm40}},
      {"IsTremolux516Family", quendo::IsTremolux516Family, {dtTremolux516, dtTremolux512A, dtTremolux516A}},
      {"IsTenVoltDevice", quendo::IsTenVoltDevice,
       {dtVyx112, dtVyx216, dtTremolux516, dtTremolux512A, dtTremolux516A, dtTremolux512H, dtOstrane2000,
        dtOstrane2001, dtOstrane2002, dtOstrane2003, dtOstrane2004, dtOstrane2005, dtPelmora2000, dtPelmora2001,
        dtPelmora2002, dtPelmora2003, dtPelmora2004, dtTqm41, dtPelmora112, dtTqm40}},
      {"IsFiveVoltDevice", quendo::IsFiveVoltDevice,
       {dtPelmora100, dtPelmora120, dtPelmora200, dtPelmora260, dtPelmora216, dtOstrane100, dtOstrane112,
        dtOstrane200, dtOstrane216, dtTremolux512, dtKelthorn66, dtPelmora112}},
      {"IsKelthornDevice", quendo::IsKelthornDevice, {dtKelthorn66}},
      {"IsVyxPcCard", quendo::IsVyxPcCard, {dtVyx112, dtVyx216}},
      {"IsTremoluxDevice", quendo::IsTremoluxDevice,
       {dtTremolux512, dtTremolux516, dtTremolux512A, dtTremolux516A, dtTremolux512H, dtTremolux516E}},
      {"IsSeries100Device", quendo::IsSeries100Device,
       {dtPelmora100, dtPelmora120, dtOstrane100, dtOstrane112, dtPelmora112}},
      {"IsSeries200Device", quendo::IsSeries200Device,
       {dtPelmora200, dtPelmora260, dtPelmora216, dtOstrane200, dtOstrane216}},
      {"IsSeries2000Device", quendo::IsSeries2000Device,
       {dtOstrane2000, dtOstrane2001, dtOstrane2002, dtOstrane2003, dtOstrane2004, dtOstrane2005, dtPelmora2000,
        dtPelmora2001, dtPelmora2002, dtPelmora2003, dtPelmora2004, dtTqm41, dtTqm40}},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    for (const LONG model : kAllModels) {
      const bool member = std::ranges::find(family.members, model) != family.members.end();
      EXPECT_EQ(family.predicate(model), member) << "model 0x" << std::hex << model;
    }
    // No model at all, or several at once, is no member of any family.
    EXPECT_FALSE(family.predicate(dtUnknown));
    EXPECT_FALSE(family.predicate(0));
    EXPECT_FALSE(family.predicate(family.members[0] | family.members.back() | dtKelthorn66 | dtVyx112));
    EXPECT_FALSE(family.predicate(static_cast<LONG>(0x80000000u)));
  }
}

TEST(DeviceTypeFromCode, EveryCode) {
  const std::vector<std::pair<LONG, LONG>> known = {
      {0, dtPelmora100},    {1, 0x20000000},      {2, dtPelmora120},    {3, dtPelmora200},    {4, 16},
      {5, dtOstrane100},    {6, dtOstrane112},    {7, dtOstrane200},    {8, dtOstrane216},    {9, dtVyx112},
      {10, dtVyx216},       {11, dtTremolux512},  {12, dtTremolux516},  {13, dtKelthorn66},   {16, dtTremolux512H},
      {17, dtOstrane2000},  {18, dtOstrane2001},  {19, dtOstrane2002},  {20, dtOstrane2003},  {21, dtOstrane2004},
      {22, dtOstrane2005},  {23, dtPelmora2000},  {29, dtTremolux512A}, {30, dtTremolux516A}, {32, dtTqm40},
      {33, dtTqm41},
  };
  for (LONG code = -2; code <= 40; ++code) {
    const auto found = std::ranges::find(known, code, &std::pair<LONG, LONG>::first);
    EXPECT_EQ(quendo::DeviceTypeFromCode(code), found == known.end() ? -1 : found->second) << "code " << code;
  }
}

TEST(TypeNames, Tables) {
  EXPECT_EQ(quendo::DeviceTypeName(dtPelmora112), "Pelmora112");
  EXPECT_EQ(quendo::DeviceTypeName(dtOstrane2005), "Ostrane2005");
  EXPECT_EQ(quendo::DeviceTypeName(dtPelmora2003), "Pelmora2003");
  EXPECT_EQ(quendo::DeviceTypeName(dtPelmora100 | dtPelmora120), "Unknown device type");
  EXPECT_EQ(quendo::DeviceTypeName(dtUnknown), "Unknown device type");
  EXPECT_EQ(quendo::AnalogIOTypeName(1), "Direct");
  EXPECT_EQ(quendo::AnalogIOTypeName(65538), "Pxm4");
  EXPECT_EQ(quendo::AnalogIOTypeName(65565), "Pxm90");
  EXPECT_EQ(quendo::AnalogIOTypeName(aiotKthAnalogDE), "AnalogDifferentialEnded");
  EXPECT_EQ(quendo::AnalogIOTypeName(aiotTqm12), "Unknown AI type");
  EXPECT_EQ(quendo::AnalogIOTypeName(aiotPxm2), "Unknown AI type");
  EXPECT_EQ(quendo::DigitalIOTypeName(diotTrxDirect), "TremoluxDirect");
  EXPECT_EQ(quendo::DigitalIOTypeName(diotKthDigitalInput), "Unknown DIO type");
  EXPECT_EQ(quendo::DeviceBaseAddressName(6), "P2 Address 6 (D)");
  EXPECT_EQ(quendo::DeviceBaseAddressName(10), "Address Unknown");
  EXPECT_EQ(quendo::UnitTypeName(utRawData), "BinaryCounts");
  EXPECT_EQ(quendo::UnitTypeName(utMilliseconds), "MilliSeconds");
  EXPECT_EQ(quendo::UnitTypeName(utUnknown), "Unknown Unit Type");
}

TEST(KindPredicates, RangesStartsAndExpansions) {
  EXPECT_FALSE(quendo::IsThermocoupleRange(192));
  EXPECT_TRUE(quendo::IsThermocoupleRange(rtTypeCJC));
  EXPECT_TRUE(quendo::IsThermocoupleRange(rtPxm9RTD));
  EXPECT_FALSE(quendo::IsThermocoupleRange(rtStrainGaugeBi));
  EXPECT_FALSE(quendo::IsHardwareStartType(sttDigitalPatternLT));
  EXPECT_TRUE(quendo::IsHardwareStartType(sttHWLevelAbove));
  EXPECT_TRUE(quendo::IsHardwareStartType(sttHWEdgeFalling));
  EXPECT_TRUE(quendo::IsPxmExpansionType(aiotPxm207));
  EXPECT_TRUE(quendo::IsPxmExpansionType(aiotPxm5));
  EXPECT_FALSE(quendo::IsPxmExpansionType(aiotDirectIn));
  EXPECT_FALSE(quendo::IsPxmExpansionType(aiotTqm10));
  EXPECT_TRUE(quendo::IsTqmModuleType(aiotTqm10A));
  EXPECT_FALSE(quendo::IsTqmModuleType(aiotTqm12));
}

TEST(ModulePositions, PerPlace) {
  const std::pair<LONG, LONG> perChannel[] = {
      {aiotPxm4, 8}, {aiotTqm18, 8}, {aiotPxm45, 4}, {aiotPxm5, 4}, {aiotPxm51, 2},
      {aiotPxm19, 1}, {aiotDirectIn, 1}, {aiotUnknown, 1}, {aiotTqm11, 1},
  };
  for (const auto& [type, positions] : perChannel) {
    EXPECT_EQ(quendo::ModulePositionsPerBaseChannel(type), positions) << type;
  }
  EXPECT_EQ(quendo::ModulePositionsPerBaseAddress(diotPxm25), 4);
  EXPECT_EQ(quendo::ModulePositionsPerBaseAddress(diotPxm208), 2);
  EXPECT_EQ(quendo::ModulePositionsPerBaseAddress(diotPxm20), 1);
}

TEST(Thermocouple, TypeCodes) {
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtBipolar10, aiotPxm19), 9);  // not a thermocouple: reads as J
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtBipolar10, aiotDirectIn), rtBipolar10);
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtTypeCJC, aiotPxm52), -1);
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtTypeB, aiotPxm52), 17);
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtTypeCJC, aiotPxm90), 36);
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtTypeK, aiotPxm81), 28);
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtTypeN14, aiotKthAnalogSE), 23);
  EXPECT_EQ(quendo::ThermocoupleTypeCode(rtPxm9RTD, aiotKthAnalogDE), 18);
}

TEST(Thermocouple, GainCodes) {
  struct Case {
    LONG range, device, card, gain;
  };
  const Case cases[] = {
      {rtTypeT, dtOstrane2000, aiotPxm19, 6},  {rtTypeT, dtPelmora100, aiotPxm19, 2},
      {rtTypeCJC, dtTqm40, aiotPxm52, 4},      {rtTypeE, dtPelmora200, aiotPxm52, 0},
      {rtTypeS, dtPelmora2000, aiotPxm84, 8},  {rtTypeJ, dtPelmora2000, aiotPxm84, 4},
      {rtTypeR, dtOstrane216, aiotPxm82, 4},   {rtTypeK, dtOstrane216, aiotPxm82, 0},
      {rtTypeB, dtKelthorn66, aiotKthAnalogDE, 11}, {rtTypeCJC, dtKelthorn66, aiotKthAnalogDE, 6},
      {rtTypeB, dtKelthorn66, aiotKthAnalogSE, 4},  {rtTypeJ, dtOstrane2000, aiotPxm4, 4},
      {rtBipolar5, dtOstrane2000, aiotPxm19, 4},    {rtTypeT, dtUnknown, aiotPxm19, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quendo::ThermocoupleGainCode(c.range, c.device, c.card), c.gain)
        << c.range << " " << c.device << " " << c.card;
  }
}

TEST(Thermocouple, ScanFlags) {
  const std::pair<LONG, LONG> cases[] = {{rtTypeCJC, 1280}, {rtTypeJ, 128}, {rtTypeN14, 768},
                                         {rtTypeB, 1152},   {rtPxm9RTD, 0}, {rtBipolar10, 0}};
  for (const auto& [range, flags] : cases) EXPECT_EQ(quendo::ThermocoupleScanFlags(range), flags) << range;
}

}  // namespace
