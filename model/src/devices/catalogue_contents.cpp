/*
 * Answers, for a catalogue kind and a device type, the ordered list of entries to offer.
 * CatalogueEntries picks the kind, a rule function turns the device type into a list of type
 * numbers, and Lookup copies the matching rows out of a fixed attribute table. The rules thus
 * decide which types appear and in what order, the tables only their names and sizes. The device
 * catalogue skips both steps and takes kSupportedDevices whole. A device that no specific rule
 * matches gets the rule's general answer, which for some kinds is an empty list.
 */
#include "devices/catalogue_contents.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "errors/device_types.h"
#include "errors/type_names.h"

namespace quendo {

namespace {

// ---- attributes by type ----

constexpr CatalogueEntry kAnalogInputs[] = {
    {aitDirect, "Direct", 1, 1},       {aitPxm4, "Pxm4", 8, 2},       {aitPxm7, "Pxm7", 4, 4},
    {aitPxm8, "Pxm8", 2, 8},           {aitPxm9, "Pxm9", 2, 8},       {aitPxm12, "Pxm12", 1, 16},
    {aitPxm13, "Pxm13", 1, 16},        {aitPxm15, "Pxm15", 1, 16},    {aitPxm16, "Pxm16", 8, 2},
    {aitPxm17, "Pxm17", 4, 4},         {aitPxm18, "Pxm18", 4, 4},     {aitPxm19, "Pxm19", 1, 16},
    {aitPxm42, "Pxm42", 1, 16},        {aitPxm43, "Pxm43", 2, 8},     {aitPxm44, "Pxm44", 8, 2},
    {aitPxm45, "Pxm45", 4, 4},         {aitPxm50, "Pxm50", 2, 8},     {aitPxm51, "Pxm51", 2, 8},
    {aitPxm52, "Pxm52", 1, 16},        {aitPxm53, "Pxm53", 1, 16},    {aitPxm54, "Pxm54", 1, 16},
    {aitPxm70, "Pxm70", 1, 16},        {aitPxm207, "Pxm207", 1, 16},  {aitPxm80, "Pxm80", 1, 16},
    {aitPxm81, "Pxm81", 1, 8},         {aitPxm82, "Pxm82", 1, 16},    {aitPxm83, "Pxm83", 1, 16},
    {aitPxm84, "Pxm84", 1, 16},        {aitPxm90, "Pxm90", 1, 64},    {aitTqm10, "Tqm10", 8, 8},
    {aitTqm10H, "Tqm10H", 8, 8},       {aitTqm14, "Tqm14", 8, 8},     {aitTqm15, "Tqm15", 8, 8},
    {aitTqm16, "Tqm16", 8, 8},         {aitTqm10A, "Tqm10A", 8, 8},   {aitTqm17, "Tqm17", 8, 16},
    {aitKthAnalogSE, "DirectSingleEndedMode", 1, 17},
    {aitKthAnalogDE, "DirectDifferentialMode", 1, 9},
    {aitTqm18, "Tqm18", 8, 8},
};

constexpr CatalogueEntry kAnalogOutputs[] = {
    {aotDirect, "Direct", 1, 1}, {aotPxm2, "Pxm2", 4, 4}, {aotPxm5, "Pxm5", 4, 4}};

constexpr CatalogueEntry kDigitalIOs[] = {
    {diotDirectP2, "DirectP2", 0, 3}, {diotDirectP3, "DirectP3", 0, 1}, {diotPxm20, "Pxm20", 0, 6},
    {diotPxm21, "Pxm21", 0, 6},       {diotPxm23, "Pxm23", 0, 3},       {diotPxm24, "Pxm24", 0, 3},
    {diotPxm25, "Pxm25", 0, 1},       {diotPxm208, "Pxm208", 0, 2},     {diotTrxDirect, "Tremolux Digital I/O", 0, 1},
};

constexpr CatalogueEntry kCounters[] = {{dctDirect16bit, "Direct 16 Bit", 0, 0},
                                        {dctDirect32bit, "Direct 32 Bit", 0, 0}};

// The timer output keeps its initial name; the clock sources are named by
// their item as the type is set.
constexpr CatalogueEntry kTimers[] = {{dttTimerOutput, {}, 0, 0}};
constexpr CatalogueEntry kClockSources[] = {
    {dcsInternal, {}, 0, 0}, {dcsExternal, {}, 0, 0}, {dcsMaster, {}, 0, 0}};

// The order here is the order of the device catalogue. A model can have rules below without being
// listed: dtTqm40 is named in several of them yet does not appear here.
constexpr DeviceType kSupportedDevices[] = {
    dtTremolux512,  dtTremolux512A, dtTremolux512H, dtTremolux516,  dtTremolux516A, dtOstrane2000,
    dtOstrane2001,  dtOstrane2002,  dtOstrane2003,  dtOstrane2004,  dtOstrane2005,  dtOstrane100,
    dtOstrane112,   dtOstrane200,   dtOstrane216,   dtPelmora100,   dtPelmora112,   dtPelmora120,
    dtPelmora200,   dtPelmora260,   dtPelmora216,   dtVyx112,       dtVyx216,       dtKelthorn66,
    dtPelmora2000,  dtPelmora2001,  dtPelmora2002,  dtPelmora2003,  dtPelmora2004,  dtTqm41,
};

bool Is(LONG deviceType, std::initializer_list<LONG> models) {
  return std::find(models.begin(), models.end(), deviceType) != models.end();
}

// ---- which types each device lists ----

std::vector<LONG> AnalogInputTypes(LONG d) {
  // Entries come out in the order they are pushed, so the list is built in steps. dtTremolux512
  // gets Direct, Tqm10, Tqm10A, Tqm14, Tqm15, Tqm16, Tqm18; dtTremolux516 gets Direct, Tqm10A,
  // Tqm10H, Tqm14, Tqm15, Tqm16, Tqm17, Tqm18.
  if (IsTremoluxDevice(d)) {
    std::vector<LONG> types{aitDirect};
    if (Is(d, {dtTremolux516, dtTremolux512A, dtTremolux516A})) {
      types.insert(types.end(), {aitTqm10A, aitTqm10H});
    } else if (d == dtTremolux512H) {
      types.push_back(aitTqm10H);
    } else if (d == dtTremolux512) {
      types.insert(types.end(), {aitTqm10, aitTqm10A});
    }
    types.insert(types.end(), {aitTqm14, aitTqm15, aitTqm16});
    // The same models are tested a second time because Tqm17 has to land between Tqm16 and Tqm18.
    if (Is(d, {dtTremolux516, dtTremolux512A, dtTremolux516A})) types.push_back(aitTqm17);
    types.push_back(aitTqm18);
    return types;
  }
  if (IsKelthornDevice(d)) return {aitKthAnalogDE, aitKthAnalogSE};
  // These models list no analog inputs and must leave before the general list below, which any
  // type not matched so far reaches.
  if (Is(d, {dtOstrane2002, dtOstrane2003, dtOstrane2004, dtPelmora2001, dtPelmora2002, dtPelmora2003,
             dtPelmora2004})) {
    return {};
  }
  std::vector<LONG> types{aitDirect, aitPxm4,  aitPxm7,  aitPxm8,  aitPxm9,  aitPxm12, aitPxm13,
                          aitPxm15,  aitPxm16, aitPxm17, aitPxm18, aitPxm19, aitPxm42, aitPxm43,
                          aitPxm44,  aitPxm45, aitPxm50, aitPxm51, aitPxm52, aitPxm53, aitPxm54,
                          aitPxm70,  aitPxm80, aitPxm81, aitPxm82, aitPxm83, aitPxm84};
  // Pushed ahead of Pxm207, which stays last in the lists of this branch.
  if (Is(d, {dtOstrane2000, dtOstrane2001, dtOstrane2005, dtPelmora2000})) types.push_back(aitPxm90);
  types.push_back(aitPxm207);
  return types;
}

// Offered only where the device has a place for it: the Ostrane2003 and
// 2004 have direct outputs but no input channels an output card sits on, the
// Tqm41 input channels but no direct outputs.
std::vector<LONG> AnalogOutputTypes(LONG d) {
  if (IsTremoluxDevice(d) || IsKelthornDevice(d) || Is(d, {dtOstrane2002, dtPelmora2002})) return {};
  // The narrower answers come before the general one, which would otherwise add outputs these
  // models do not list.
  if (Is(d, {dtOstrane2003, dtOstrane2004})) return {aotDirect};
  if (IsVyxPcCard(d) || Is(d, {dtOstrane100, dtOstrane112, dtOstrane2005, dtTqm40, dtTqm41})) return {aotPxm2, aotPxm5};
  return {aotDirect, aotPxm2, aotPxm5};
}

// Unlike the constexpr tables, this vector is built during start-up, so DigitalIOTypes must not be
// called from another file's static initialisers.
const std::vector<LONG> kDigitalCards{diotDirectP2, diotDirectP3, diotPxm20, diotPxm21,
                                      diotPxm23,    diotPxm24,    diotPxm25, diotPxm208};

std::vector<LONG> DigitalIOTypes(LONG d) {
  if (IsTremoluxDevice(d)) return {diotTrxDirect};
  // The empty case is spelled std::vector<LONG>{} because a bare {} cannot be an operand of the
  // conditional operator.
  if (IsSeries2000Device(d)) return Is(d, {dtOstrane2003, dtPelmora2003, dtTqm40}) ? std::vector<LONG>{} : kDigitalCards;
  if (IsSeries100Device(d) || IsSeries200Device(d)) {
    return Is(d, {dtPelmora216, dtOstrane112, dtOstrane216}) ? std::vector<LONG>{} : kDigitalCards;
  }
  return {};
}

std::vector<LONG> CounterTypes(LONG d) {
  if (Is(d, {dtTremolux516, dtTremolux512A, dtTremolux516A})) return {dctDirect32bit};
  // The three models excluded here fall through to the empty list, although the series test
  // accepts the rest with both counter sizes.
  if (IsSeries2000Device(d) && !Is(d, {dtOstrane2003, dtPelmora2003, dtTqm40})) {
    return {dctDirect16bit, dctDirect32bit};
  }
  return {};
}

std::vector<LONG> TimerTypes(LONG d) {
  if (Is(d, {dtOstrane2000, dtOstrane2001, dtOstrane2002, dtOstrane2004, dtOstrane2005, dtPelmora2000, dtTqm41})) {
    return {dttTimerOutput};
  }
  return {};
}

std::vector<LONG> ClockSourceTypes(LONG d) {
  // Tested first, so a model matched here offers the internal clock alone whatever the tests below
  // would answer.
  if (d == dtTremolux512 || IsVyxPcCard(d)) return {dcsInternal};
  if (IsSeries2000Device(d)) return {dcsInternal, dcsExternal, dcsMaster};
  return {dcsInternal, dcsExternal};
}

// The result follows the order of `types`, not of the table: a Kelthorn device lists
// DirectDifferentialMode (9 channels) before DirectSingleEndedMode (17), though the table holds
// them the other way round. A type without a row is dropped silently, so a type added to a rule
// needs a row in its table too.
template <std::size_t N>
std::vector<CatalogueEntry> Lookup(const CatalogueEntry (&table)[N], const std::vector<LONG>& types) {
  std::vector<CatalogueEntry> entries;
  entries.reserve(types.size());
  for (const LONG type : types) {
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const auto& e) { return e.type == type; });
    if (found != std::end(table)) entries.push_back(*found);
  }
  return entries;
}

}  // namespace

std::vector<CatalogueEntry> CatalogueEntries(CollectionType kind, LONG deviceType) {
  switch (kind) {
    case ctSupportedDevices: {
      std::vector<CatalogueEntry> entries;
      // The entry only views its name, so the text DeviceTypeName answers must outlive the
      // returned entries.
      for (const DeviceType type : kSupportedDevices) entries.push_back({type, DeviceTypeName(type), 0, 0});
      return entries;
    }
    case ctSupportedAnalogInputs:
      return Lookup(kAnalogInputs, AnalogInputTypes(deviceType));
    case ctSupportedAnalogOutputs:
      return Lookup(kAnalogOutputs, AnalogOutputTypes(deviceType));
    case ctSupportedDigitalIOs:
      return Lookup(kDigitalIOs, DigitalIOTypes(deviceType));
    case ctSupportedCounters:
      return Lookup(kCounters, CounterTypes(deviceType));
    case ctSupportedTimerOutputs:
      return Lookup(kTimers, TimerTypes(deviceType));
    case ctSupportedClockSources:
      return Lookup(kClockSources, ClockSourceTypes(deviceType));
    // A kind that is not one of the supported catalogues gives an empty list, not an error.
    default:
      return {};
  }
}

}  // namespace quendo
