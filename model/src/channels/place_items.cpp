/*
 * Gives place items their value, name and index, and gives base channels and base addresses their
 * own list of module positions. SetValue on an item leads to Assign, which stores the number and
 * then names the item through PlaceName; the typed getters read that number back. The module
 * position list is created in the item's Init, filled from outside through ModulePositions, handed
 * to clients by CopyModulePositions and dropped in FinalRelease.
 */
#include "channels/place_items.h"

#include <array>
#include <string>

#include "base/create.h"
#include "base/deliver.h"
#include "channels/place_collections.h"
#include "com/guarded.h"
#include "errors/type_names.h"

namespace quendo {

namespace {

// Values first .. last are named prefix + (value - first + firstNumber);
// a run with firstNumber -1 is named by its prefix alone.
struct NameRun {
  PlaceKind kind;
  LONG first;
  LONG last;
  LONG firstNumber;
  std::u16string_view prefix;
};

// The first run that holds the value decides, so runs of one kind must not overlap. Base addresses
// have no run because their names come from DeviceBaseAddressName.
constexpr std::array kNameRuns = std::to_array<NameRun>({
    {PlaceKind::kBaseChannel, dbcVyxChannel0, dbcVyxChannel15, 0, u"VyxChannel"},
    {PlaceKind::kBaseChannel, dbcVyxDirectOutput0, dbcVyxDirectOutput3, 0, u"VyxDirectOutput"},
    {PlaceKind::kBaseChannel, dbcTremoluxChannel1, dbcTremoluxChannel8, 1, u"TremoluxChannel"},
    {PlaceKind::kBaseChannel, dbcTremoluxExpansionPort, dbcTremoluxExpansionPort, -1, u"TremoluxExpansionPort"},
    {PlaceKind::kBaseChannel, dbcKelthornDirect, dbcKelthornDirect, -1, u"KelthornDirectAI"},
    {PlaceKind::kModulePosition, dmpPosition0, dmpPosition7, 0, u"Module Position "},
    {PlaceKind::kCounterPosition, dcpCounter0, dcpCounter3, 0, u"Counter Position "},
    {PlaceKind::kTimerPosition, dtpTimerOutput0, dtpTimerOutput1, 0, u"TimerOutput Position "},
});

struct UnknownName {
  PlaceKind kind;
  std::u16string_view name;
};

// Used for values outside the runs of their kind, such as the dmpUnknown and dtpUnknown values
// that items start with, should these be assigned.
constexpr std::array kUnknownNames = std::to_array<UnknownName>({
    {PlaceKind::kBaseChannel, u"Unknown Base Channel"},
    {PlaceKind::kModulePosition, u"Unknown Module Position"},
    {PlaceKind::kCounterPosition, u"Unknown Counter Position"},
    {PlaceKind::kTimerPosition, u"Unknown TimerOutput Position"},
});

// Widening char by char is correct here because decimal digits and the minus sign are ASCII.
std::u16string Decimal(LONG number) {
  const std::string digits = std::to_string(number);
  return {digits.begin(), digits.end()};
}

// The index is the Id kept by the object; no position in the collection is worked out here.
HRESULT CopyIndex(const VyxObject& self, LONG* index) {
  return Deliver(index, self.Id());
}

template <class V>
HRESULT CopyValue(const PlaceValue& place, V* out) {
  // The stored LONG is cast without a range check, so a getter can return a number that is no
  // named enumerator if that is what was set.
  return Deliver(out, static_cast<V>(place.Value()));
}

}  // namespace

std::u16string PlaceName(PlaceKind kind, LONG value) {
  if (kind == PlaceKind::kBaseAddress) {
    const std::string_view name = DeviceBaseAddressName(value);
    return {name.begin(), name.end()};
  }
  for (const NameRun& run : kNameRuns) {
    if (run.kind != kind || value < run.first || value > run.last) continue;
    std::u16string name(run.prefix);
    // For the third Tremolux channel, value - first is 2 and firstNumber is 1, which gives
    // "TremoluxChannel3".
    if (run.firstNumber >= 0) name += Decimal(value - run.first + run.firstNumber);
    return name;
  }
  for (const UnknownName& unknown : kUnknownNames)
    if (unknown.kind == kind) return std::u16string(unknown.name);
  // The four kinds other than base address have a row above, so only a new kind added without one
  // gets an empty name.
  return {};
}

HRESULT PlaceValue::Assign(VyxObject& self, PlaceKind kind, LONG value) noexcept {
  return com::Guarded(self.ClassId(), IID_NULL, [&]() -> HRESULT {
    // The value is stored before the name is set and stays stored if SetName fails. Relaxed order
    // covers the number alone and promises nothing about when another thread sees the new name.
    value_.store(value, std::memory_order_relaxed);
    return self.SetName(PlaceName(kind, value));
  });
}

// ---- simple positions ----

HRESULT ModulePosition::get_ModulePosition(DeviceModulePosition* position) {
  return CopyValue(*this, position);
}
HRESULT ModulePosition::get_Index(LONG* index) { return CopyIndex(*this, index); }

HRESULT CounterPosition::get_CounterPosition(DeviceCounterPosition* position) {
  return CopyValue(*this, position);
}
HRESULT CounterPosition::get_Index(LONG* index) { return CopyIndex(*this, index); }

HRESULT TimerPosition::get_TimerPosition(DeviceTimerPosition* position) {
  return CopyValue(*this, position);
}
HRESULT TimerPosition::get_Index(LONG* index) { return CopyIndex(*this, index); }

// ---- places with module positions ----

PlaceWithModules::~PlaceWithModules() = default;

// Must succeed before module positions can be added: until then ModulePositions has no list to
// return, and AddPlaces and RemoveModuleOf answer E_UNEXPECTED.
HRESULT PlaceWithModules::CreateModulePositions(IUnknown* self) noexcept {
  CComPtr<AvailableModulePositions> positions;
  RETURN_IF_FAILED(CreateChild<AvailableModulePositions>(self, &positions));
  positions_ = positions->GetUnknown();
  return S_OK;
}

AvailableModulePositions* PlaceWithModules::ModulePositions() const noexcept {
  const CComPtr<IAvailableModulePositions> positions = positions_.As<IAvailableModulePositions>();
  // The collection outlives this call: the item holds a reference to it.
  return static_cast<AvailableModulePositions*>(positions.Get());
}

HRESULT PlaceWithModules::CopyModulePositions(IAvailableModulePositions** positions) const noexcept {
  if (!positions) return VYX_E_NULL_POINTER;
  *positions = nullptr;
  // Reached when the list was not created or is already released; the caller's pointer has been
  // cleared by then. On success QueryInterface adds a reference that the caller must release.
  if (!positions_) return VYX_E_NULL_POINTER;
  return positions_->QueryInterface(IAvailableModulePositions::iid, reinterpret_cast<void**>(positions));
}

// Gives up the item's own reference; a client that obtained the list earlier still holds its own.
void PlaceWithModules::ReleaseModulePositions() noexcept { positions_.Release(); }

HRESULT BaseChannel::get_BaseChannel(DeviceBaseChannel* channel) { return CopyValue(*this, channel); }
HRESULT BaseChannel::get_Index(LONG* index) { return CopyIndex(*this, index); }

HRESULT BaseAddress::get_BaseAddress(DeviceBaseAddress* address) { return CopyValue(*this, address); }
HRESULT BaseAddress::get_Index(LONG* index) { return CopyIndex(*this, index); }

}  // namespace quendo
