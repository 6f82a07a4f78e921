/*
 * Works out which places a device offers and which of them are in use, as plain functions of their
 * arguments with no state kept between calls. The Offered* functions pick values by device type
 * and filter, and attach module positions where the kind of place has them. The Taken* functions
 * turn the device's used places into removals that fit the same filter. The two must be called
 * with the same filter, because it decides how many module positions a place has and so whether a
 * removal covers one position or the whole place. Removals may repeat or name places that were not
 * offered.
 */
#include "channels/place_rules.h"

#include <algorithm>
#include <array>
#include <span>

#include "errors/device_types.h"
#include "errors/kind_predicates.h"

namespace quendo {

namespace {

template <class T, std::size_t N>
bool Contains(const std::array<T, N>& set, LONG value) {
  // The value is a LONG and the set holds enumerators, so they are compared as numbers.
  return std::ranges::find(set, value) != set.end();
}

// ---- base channels ----

constexpr std::array kWithoutDirectInputs{dtOstrane2002, dtOstrane2003, dtOstrane2004};

struct DirectOutputs {
  std::array<DeviceType, 9> models;  // dtUnknown pads a shorter row
  LONG count;
};

// A model found in no row has no direct outputs. The first row offers outputs 0 and 1, the second
// 0 to 3.
constexpr std::array kDirectOutputs = std::to_array<DirectOutputs>({
    {{dtPelmora100, dtPelmora120, dtPelmora200, dtPelmora260, dtPelmora216, dtOstrane200, dtOstrane216,
      dtOstrane2000, dtPelmora2000},
     2},
    {{dtOstrane2001, dtOstrane2003, dtOstrane2004, dtPelmora2001, dtPelmora2003, dtPelmora2004, dtUnknown,
      dtUnknown, dtUnknown},
     4},
});

constexpr std::array kTremoluxDirect{dbcTremoluxChannel1, dbcTremoluxChannel2, dbcTremoluxChannel3,
                                     dbcTremoluxChannel4, dbcTremoluxChannel5, dbcTremoluxChannel6,
                                     dbcTremoluxChannel7, dbcTremoluxChannel8};

// Covers first up to first + count - 1; a count of 0 adds nothing.
void AppendRange(std::vector<LONG>& values, LONG first, LONG count) {
  for (LONG value = first; value < first + count; ++value) values.push_back(value);
}

// The device family is settled before the filter is looked at. The filter aiotUnknown stands for
// no restriction and collects inputs and outputs together.
std::vector<LONG> BaseChannelValues(DeviceType device, AnalogIOType filter) {
  std::vector<LONG> values;
  if (IsTremoluxDevice(device)) {
    // With aiotUnknown both lines apply and give 8 direct channels plus the expansion port, 9
    // values; with aiotDirectIn only the 8 remain.
    if (filter == aiotUnknown || filter == aiotDirectIn) values.assign(kTremoluxDirect.begin(), kTremoluxDirect.end());
    if (filter == aiotUnknown || IsTqmModuleType(filter)) values.push_back(dbcTremoluxExpansionPort);
    return values;
  }
  // The single channel is offered whatever the filter is.
  if (IsKelthornDevice(device)) return {dbcKelthornDirect};
  const bool inputFilter = filter == aiotUnknown || filter == aiotDirectIn || IsPxmExpansionType(filter);
  // Expansion types sit on the same 16 channels as direct inputs, so both filters offer the same
  // values. A device in the first direct output row that has inputs gets 16 + 2 = 18 values under
  // aiotUnknown.
  if (inputFilter && !Contains(kWithoutDirectInputs, device)) AppendRange(values, dbcVyxChannel0, 16);
  if (filter == aiotUnknown || filter == aiotDirectOut) {
    for (const DirectOutputs& row : kDirectOutputs)
      if (Contains(row.models, device)) AppendRange(values, dbcVyxDirectOutput0, row.count);
  }
  return values;
}

// Gives each value its own list of positions 0 to limit - 1, so a limit of 8 gives 0 to 7. Order
// is kept, and it becomes the order of the items.
std::vector<OfferedPlace> WithModulePositions(const std::vector<LONG>& values, LONG limit) {
  std::vector<OfferedPlace> places;
  places.reserve(values.size());
  for (const LONG value : values) {
    OfferedPlace place{value, {}};
    AppendRange(place.modulePositions, 0, limit);
    places.push_back(std::move(place));
  }
  return places;
}

// A place taken by an expansion with module limit `moduleLimit` at module
// position `position`: only that position when the filter's places have the
// same number of module positions, else the whole place.
void Occupy(std::vector<PlaceRemoval>& removals, LONG place, LONG filterLimit, LONG moduleLimit, LONG position) {
  // With both limits at 8 and position 3, only position 3 goes and the place stays with seven.
  // With a filter limit of 8 and a module limit of 1 the numbering does not match, so the whole
  // place goes.
  if (filterLimit == moduleLimit)
    removals.push_back({place, position});
  else
    removals.push_back({place});
}

// ---- base addresses ----

constexpr std::array kWithoutBaseAddresses{dtPelmora216, dtOstrane112, dtOstrane216, dtVyx112,
                                           dtVyx216,     dtKelthorn66, dtOstrane2003};

// Takes a LONG so that it serves both for the type of a card and for the filter.
bool IsAddressPairCard(LONG type) { return type == diotPxm20 || type == diotPxm21; }

// The device is checked first: a Tremolux device has one address under any filter, and a model in
// kWithoutBaseAddresses has none.
std::vector<LONG> BaseAddressValues(DeviceType device, DigitalIOType filter) {
  if (IsTremoluxDevice(device)) return {dbaTrxAddress0};
  if (Contains(kWithoutBaseAddresses, device)) return {};
  switch (filter) {
    case diotDirectP2:
      return {dbaP2Address0};
    case diotDirectP3:
      return {dbaP3Address0};
    case diotPxm20:
    case diotPxm21:
      // Such a card uses two neighbouring addresses, so the eight single ones come down to four
      // choices.
      return {dbaP2AddressA, dbaP2AddressB, dbaP2AddressC, dbaP2AddressD};
    case diotTrxDirect:
      return {};
    default: {
      std::vector<LONG> values;
      AppendRange(values, dbaP2Address0, 8);
      return values;
    }
  }
}

// ---- counter and timer positions ----

struct CounterFamily {
  // Families are tried in table order and the first whose test accepts the device is used.
  bool (*belongs)(LONG deviceType) noexcept;
  std::span<const LONG> direct16;  // under the filter dctDirect16bit
  std::span<const LONG> direct32;  // under dctDirect32bit
  std::span<const LONG> other;     // under any other filter
};

// The spans in kCounterFamilies only point at these arrays, so the arrays need static lifetime.
constexpr std::array<LONG, 4> kFourCounters{dcpCounter0, dcpCounter1, dcpCounter2, dcpCounter3};
constexpr std::array<LONG, 2> kTwoCounters{dcpCounter0, dcpCounter1};
constexpr std::array<LONG, 1> kOneCounter{dcpCounter0};

const std::array kCounterFamilies = std::to_array<CounterFamily>({
    {IsSeries2000Device, kFourCounters, kTwoCounters, kFourCounters},
    {IsTremolux516Family, {}, kOneCounter, kOneCounter},
});

// These models have both timer outputs; a model not listed has neither.
constexpr std::array kTimerModels{dtOstrane2000, dtOstrane2001, dtOstrane2002, dtOstrane2004,
                                  dtOstrane2005, dtPelmora2000, dtPelmora2001, dtPelmora2002,
                                  dtPelmora2004, dtTqm41,       dtTqm40};

}  // namespace

// The device and filter decide the channels, but the filter alone decides how many module
// positions each one gets.
std::vector<OfferedPlace> OfferedBaseChannels(DeviceType device, AnalogIOType filter) {
  return WithModulePositions(BaseChannelValues(device, filter), ModulePositionsPerBaseChannel(filter));
}

std::vector<PlaceRemoval> TakenBaseChannels(DeviceType device, bool diffMode, AnalogIOType filter,
                                            const PlacesTaken& taken) {
  std::vector<PlaceRemoval> removals;
  // In differential mode channels 8 to 15 go as whole places, whether or not an input uses them.
  if (diffMode && (IsSeries100Device(device) || IsSeries200Device(device) || IsVyxPcCard(device)))
    for (LONG channel = dbcVyxChannel8; channel <= dbcVyxChannel15; ++channel) removals.push_back({channel});
  const LONG filterLimit = ModulePositionsPerBaseChannel(filter);
  for (const AnalogPlaceTaken& input : taken.analogInputs) {
    // For a direct differential input on channel 3 the low side is 3 + 8 = 11, so both 3 and 11
    // are taken, under the same limit and position.
    Occupy(removals, input.baseChannel, filterLimit, input.moduleLimit, input.modulePosition);
    // A differential direct input also takes the channel of its low side.
    if (input.inputType == aitDirect && !IsTremoluxDevice(device) && input.firstChannelDifferential)
      Occupy(removals, input.baseChannel + 8, filterLimit, input.moduleLimit, input.modulePosition);
  }
  for (const AnalogPlaceTaken& output : taken.analogOutputs)
    Occupy(removals, output.baseChannel, filterLimit, output.moduleLimit, output.modulePosition);
  return removals;
}

std::vector<OfferedPlace> OfferedBaseAddresses(DeviceType device, DigitalIOType filter) {
  return WithModulePositions(BaseAddressValues(device, filter), ModulePositionsPerBaseAddress(filter));
}

std::vector<PlaceRemoval> TakenBaseAddresses(DigitalIOType filter, const PlacesTaken& taken) {
  std::vector<PlaceRemoval> removals;
  const LONG filterLimit = ModulePositionsPerBaseAddress(filter);
  for (const DigitalPlaceTaken& card : taken.digitalIOs) {
    const LONG address = card.baseAddress;
    Occupy(removals, address, filterLimit, card.moduleLimit, card.modulePosition);
    // Pairs start at 0, 2, 4 or 6 and end one higher. Addresses outside 0 to 7 fit neither test
    // and have no partner.
    const bool evenAddress = address >= 0 && address <= 6 && address % 2 == 0;
    const bool oddAddress = address >= 1 && address <= 7 && address % 2 == 1;
    // The direct port takes the whole connector; a Pxm20 or Pxm21 an address pair.
    if (card.type == diotDirectP2)
      for (LONG a = dbaP2Address0; a <= dbaP2Address7; ++a) removals.push_back({a});
    // A pair card at address 4 also takes 5.
    if (IsAddressPairCard(card.type) && evenAddress) removals.push_back({address + 1});
    // Under this filter dbaP2Address0 stands for the whole connector, so a card at any address
    // blocks it. The range test relies on the order of the enumerators from diotPxm20 to
    // diotPxm208.
    if (filter == diotDirectP2 && card.type >= diotPxm20 && card.type <= diotPxm208)
      removals.push_back({dbaP2Address0});
    // A card at address 3 blocks the pair that starts at 2, even if the card itself uses one
    // address.
    if (IsAddressPairCard(filter) && oddAddress) removals.push_back({address - 1});
  }
  return removals;
}

std::vector<OfferedPlace> OfferedCounterPositions(DeviceType device, DeviceCounterType filter) {
  for (const CounterFamily& family : kCounterFamilies) {
    if (!family.belongs(device)) continue;
    // dctUnknown falls under `other`, as does any type that is neither direct 16-bit nor direct
    // 32-bit.
    const std::span<const LONG> positions = filter == dctDirect16bit   ? family.direct16
                                            : filter == dctDirect32bit ? family.direct32
                                                                       : family.other;
    std::vector<OfferedPlace> places;
    for (const LONG position : positions) places.push_back({position, {}});
    return places;
  }
  return {};
}

std::vector<PlaceRemoval> TakenCounterPositions(DeviceCounterType filter, const PlacesTaken& taken) {
  std::vector<PlaceRemoval> removals;
  for (const CounterPlaceTaken& counter : taken.counters) {
    const LONG position = counter.position;
    // Equal types share the same numbering, so the position is taken as it is; this must be tested
    // before the 16-bit and 32-bit conversions below.
    if (filter == dctUnknown || filter == counter.type) {
      removals.push_back({position});
    } else if (filter == dctDirect16bit && counter.type == dctDirect32bit) {
      // A 32-bit counter is made of two 16-bit ones: 0 of 0 and 2, 1 of 1 and 3.
      if (position == dcpCounter0 || position == dcpCounter1) {
        removals.push_back({position});
        // A 32-bit counter at position 1 removes the 16-bit positions 1 and 3.
        removals.push_back({position + 2});
      }
    } else if (filter == dctDirect32bit && counter.type == dctDirect16bit) {
      // The reverse case: one 16-bit counter is enough to block the 32-bit counter it belongs to,
      // so 3 blocks 1 and 2 blocks 0. With both halves in use the same removal is listed twice,
      // and the second finds nothing left to remove.
      if (position == dcpCounter1 || position == dcpCounter3) removals.push_back({dcpCounter1});
      if (position == dcpCounter0 || position == dcpCounter2) removals.push_back({dcpCounter0});
    }
  }
  return removals;
}

std::vector<OfferedPlace> OfferedTimerPositions(DeviceType device) {
  // Both outputs are offered or none, and without module positions.
  if (!Contains(kTimerModels, device)) return {};
  return {{dtpTimerOutput0, {}}, {dtpTimerOutput1, {}}};
}

std::vector<PlaceRemoval> TakenTimerPositions(const PlacesTaken& taken) {
  std::vector<PlaceRemoval> removals;
  // No filter or conversion applies: a used output removes exactly itself.
  for (const DeviceTimerPosition position : taken.timerOutputs) removals.push_back({position});
  return removals;
}

}  // namespace quendo
