/*
 * Gives an input channel its range list and selected range, its units, the start and stop
 * conditions of its device family and the saved form of its selection. Init builds the name, the
 * ID and the conditions from the number and parent the channel already has, so both must be set
 * before it; ranges and a first selection are added afterwards. The selected range is shared
 * state: methods copy its pointer under the mutex and call the range only after the lock is gone.
 * The default scan flags and the saved position are both worked out from that selection.
 */
#include "analog_inputs/input_channel_core.h"

#include <array>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "base/create.h"
#include "channels/unit_conversion.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/analog_io.h"
#include "ranges/range.h"

namespace quendo {
namespace {

// ---- starts and stops by device family ----

constexpr std::array<LONG, 6> k2000Stops = {sptLevelAbove, sptLevelBelow,  sptEdgeRising,
                                            sptEdgeFalling, sptWindowInside, sptWindowOutside};
// Below comes before above here, the reverse of the stops; Init adds the conditions in the order
// written.
constexpr std::array<LONG, 6> k2000Starts = {sttLevelBelow,  sttLevelAbove,   sttEdgeRising,
                                             sttEdgeFalling, sttWindowInside, sttWindowOutside};
constexpr std::array<LONG, 8> kTremoluxStarts = {sttLevelAbove,        sttLevelBelow,        sttEdgeRising,
                                                 sttEdgeFalling,       sttLatchedLevelAbove, sttLatchedLevelBelow,
                                                 sttLatchedEdgeRising, sttLatchedEdgeFalling};
constexpr std::array<LONG, 2> kEdgeStarts = {sttEdgeRising, sttEdgeFalling};
constexpr std::array<LONG, 4> kHardwareStarts = {sttHWLevelAbove, sttHWLevelBelow, sttHWEdgeRising,
                                                 sttHWEdgeFalling};
// Temperature cards take no hardware start.
constexpr std::array<LONG, 8> kTemperatureCards = {aitPxm9,  aitPxm19, aitPxm52, aitPxm81,
                                                   aitPxm82, aitPxm83, aitPxm84, aitPxm90};

// One row for each family; Init uses the first row whose predicate accepts the device. On a 2000
// series device an ordinary card gets 6 stops and 6 + 4 = 10 starts, a temperature card the same
// stops but only the 6 starts.
struct StartStopFamily {
  bool (*matches)(LONG deviceType) noexcept;
  std::span<const LONG> stops;
  std::span<const LONG> starts;
  bool hardwareStarts;
};

// Joins two predicates because a row holds a single function pointer.
bool IsSeries100Or200(LONG type) noexcept { return IsSeries100Device(type) || IsSeries200Device(type); }

// Tested in order; a device of no family (Kelthorn) gets none.
const StartStopFamily kConditionFamilies[] = {
    {IsSeries2000Device, k2000Stops, k2000Starts, true},
    {IsTremoluxDevice, {}, kTremoluxStarts, false},
    {IsSeries100Or200, {}, kEdgeStarts, true},
    {IsVyxPcCard, {}, kEdgeStarts, false},
};

// ---- unit conversion of input channels ----

// Units a value can be converted back from.
constexpr std::array<UnitType, 6> kReversibleUnits = {utVolts,    utMillivolts, utDegreesC,
                                                      utDegreesF, utDegreesK,   utDegreesR};

// Errors of the channel itself carry CLSID_InputChannel; the unit conversions name CLSID_Scannable
// and so call ReportModelError directly.
HRESULT ReportInput(HRESULT code, const IID& iid, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_InputChannel, iid, text);
}

// Null when the parent is not an analog input, so callers test the result before using it.
CComPtr<IAnalogInput> ExpansionOf(VyxObject& self) noexcept { return self.ParentAs<IAnalogInput>(); }

}  // namespace

// ---- life ----

HRESULT InputChannelCore::Init() noexcept {
  // Building the name can throw, and an exception must not leave a noexcept method, so the steps
  // run guarded. The first failing step ends Init and leaves the earlier ones in place.
  return com::Guarded(CLSID_InputChannel, _IIntBase::iid, [&]() -> HRESULT {
    self_.SetObjectType(otInputChannel);
    scannable_.SetEngrUnitsUnchecked(utVolts);
    scannable_.SetScannable(true);
    LONG number = 0;
    RETURN_IF_FAILED(scannable_.GetChannelNumber(&number));
    std::u16string name = u"Channel";
    // At least two digits for the name: number 3 gives Channel03, number 12 gives Channel12.
    if (number < 10) name += u'0';
    for (char c : std::to_string(number)) name += static_cast<char16_t>(c);
    RETURN_IF_FAILED(self_.SetName(name));
    // The channel is appended after Init: its future position.
    if (const CComPtr<IAnalogInput> expansion = ExpansionOf(self_)) {
      // With two channels already in the collection this one gets ID 3. If the count cannot be
      // read, Init goes on and the ID stays as it was.
      CComPtr<IInputChannels> channels;
      LONG count = 0;
      if (SUCCEEDED(expansion->get_Channels(&channels)) && channels && SUCCEEDED(channels->get_Count(&count)))
        self_.SetId(count + 1);
      // The lookup was optional, so error info it may have left on the thread must not pass for a
      // failure of Init.
      SetErrorInfo(0, nullptr);
    }
    RETURN_IF_FAILED(CreateChild<Ranges>(self_.IdentityNoRef(), &ranges_));
    RETURN_IF_FAILED(scannable_.Units()->Add(utVolts));
    RETURN_IF_FAILED(scannable_.Units()->Add(utMillivolts));

    const DeviceType device = scannable_.FetchDeviceType();
    AnalogInputType expansionType = aitUnknown;
    // The result is not checked: without an expansion, or when the call leaves the type alone,
    // aitUnknown matches no temperature card and the hardware starts are still allowed.
    if (const CComPtr<IAnalogInput> expansion = ExpansionOf(self_)) expansion->get_AnalogInputType(&expansionType);
    bool temperatureCard = false;
    for (LONG card : kTemperatureCards) temperatureCard = temperatureCard || card == expansionType;
    for (const StartStopFamily& family : kConditionFamilies) {
      if (!family.matches(device)) continue;
      for (LONG kind : family.stops) RETURN_IF_FAILED(scannable_.StopConditions()->Add(kind, nullptr));
      for (LONG kind : family.starts) RETURN_IF_FAILED(scannable_.StartConditions()->Add(kind, nullptr));
      if (family.hardwareStarts && !temperatureCard)
        for (LONG kind : kHardwareStarts) RETURN_IF_FAILED(scannable_.StartConditions()->Add(kind, nullptr));
      // Going on after a match could add a second family's starts to the same channel.
      break;
    }
    return S_OK;
  });
}

// The reference is moved out under the lock and dropped after it, because dropping the last one
// runs the range's own code. From then on GetRanges answers VYX_E_NULL_POINTER.
void InputChannelCore::Release() noexcept {
  CComPtr<IRange> selected;
  {
    const std::lock_guard lock(mutex_);
    selected.Attach(selected_.Detach());
  }
  selected.Release();
  ranges_.Release();
}

// ---- selected range ----

HRESULT InputChannelCore::GetSelectedRange(IRange** range) const noexcept {
  if (!range) return VYX_E_NULL_POINTER;
  *range = nullptr;
  CComPtr<IRange> selected;
  {
    const std::lock_guard lock(mutex_);
    selected = selected_;
  }
  // Having no selection is an error here, whereas SelectedType and SelectedMinimum fall back to
  // rtUnknown and 0.
  if (!selected) return ReportInput(VYX_E_NULL_POINTER, IInputChannel::iid, "No SelectedRange");
  *range = selected.Detach();
  return S_OK;
}

HRESULT InputChannelCore::SetSelectedRange(IRange* range) noexcept {
  // A null range is no range either.
  CComPtr<IVyxBase> base;
  ObjectType type = otUnknown;
  if (!range || FAILED(range->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base))) ||
      FAILED(base->get_ObjectType(&type)) || type != otRange)
    return ReportInput(VYX_E_INVALID_VALUE, IInputChannel::iid, "The specified parameter is not a range.");
  // Takes over the old reference and drops it on return, outside the lock. This also keeps the
  // range alive when the same one is selected again.
  CComPtr<IRange> previous;
  {
    const std::lock_guard lock(mutex_);
    previous.Attach(selected_.Detach());
    selected_ = range;
  }
  return S_OK;
}

void InputChannelCore::ClearSelectedRange() noexcept {
  // Declared before the lock so that it is destroyed after it: the old range is released with the
  // mutex already free.
  CComPtr<IRange> previous;
  const std::lock_guard lock(mutex_);
  previous.Attach(selected_.Detach());
}

HRESULT InputChannelCore::GetRanges(IRanges** ranges) const noexcept {
  if (!ranges) return VYX_E_NULL_POINTER;
  *ranges = nullptr;
  if (!ranges_) return VYX_E_NULL_POINTER;
  ranges_->AddRef();
  *ranges = ranges_.Get();
  return S_OK;
}

RangeType InputChannelCore::SelectedType() const noexcept {
  CComPtr<IRange> selected;
  {
    const std::lock_guard lock(mutex_);
    selected = selected_;
  }
  RangeType type = rtUnknown;
  if (selected) selected->get_RangeType(&type);
  return type;
}

FLOAT InputChannelCore::SelectedMinimum() const noexcept {
  CComPtr<IRange> selected;
  {
    const std::lock_guard lock(mutex_);
    selected = selected_;
  }
  FLOAT minimum = 0.0f;
  if (selected) selected->get_Minimum(&minimum);
  return minimum;
}

LONG InputChannelCore::DefaultScanFlags() const noexcept {
  // A channel without a selection has minimum 0 and so counts as unipolar. A range from -10 to 10
  // gives 6; on a /2000 board at csi10us the result is then 6 + 0x800000 = 0x800006.
  LONG flags = SelectedMinimum() >= 0.0f ? 4 : 6;
  const DeviceType device = scannable_.FetchDeviceType();
  if (IsOstrane2000Board(device) || IsPelmora2000Device(device)) {
    // Preset to csi10us, which therefore applies if the getter writes nothing. csi5us adds no bit;
    // an interval other than these two adds 0x2000000.
    ChannelSamplingInterval interval = csi10us;
    scannable_.GetSamplingInterval(&interval);
    if (interval == csi10us) flags += 0x800000;
    else if (interval != csi5us) flags += 0x2000000;
  }
  return flags;
}

// ---- units ----

HRESULT InputChannelCore::ConvertToOutputUnits(FLOAT value, FLOAT* result) const noexcept {
  if (!result) return VYX_E_NULL_POINTER;
  *result = value;
  if (ConvertToUnit(scannable_.EngrUnits(), value, result)) return S_OK;
  *result = value;
  return ReportModelError(VYX_E_INVALID_VALUE, CLSID_Scannable, IScannable::iid,
                          "Cannot convert to desired output units.");
}

HRESULT InputChannelCore::ConvertFromOutputUnits(FLOAT value, FLOAT* result) const noexcept {
  if (!result) return VYX_E_NULL_POINTER;
  *result = value;
  const UnitType units = scannable_.EngrUnits();
  bool reversible = false;
  // Units outside the list are refused before ConvertFromUnit is tried. On either failure the
  // caller gets the error together with the unconverted value in *result.
  for (UnitType unit : kReversibleUnits) reversible = reversible || unit == units;
  if (reversible && ConvertFromUnit(units, value, result)) return S_OK;
  *result = value;
  return ReportModelError(VYX_E_INVALID_VALUE, CLSID_Scannable, IScannable::iid,
                          "Cannot convert from desired output units.");
}

// ---- persistence ----

HRESULT InputChannelCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  // The scannable base creates the node; the selection is then added to it as one more attribute.
  RETURN_IF_FAILED(scannable_.WriteNode(document, node));
  return com::Guarded(CLSID_InputChannel, IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IRange> selected;
    {
      const std::lock_guard lock(mutex_);
      selected = selected_;
    }
    // Without a selected range the attribute is left out.
    LONG position = 0;
    // The range's own index is what gets saved, so the order of the range list is part of the file
    // format. If the index cannot be read, the attribute is left out just as without a selection.
    if (selected && SUCCEEDED(selected->get_Index(&position))) {
      const HRESULT hr = WriteKeyProperty(*node, pkSelectedRange, CComVariant(position));
      // The caller must not receive a half-written node along with an error, so the node is given
      // up here.
      if (FAILED(hr)) {
        (*node)->Release();
        *node = nullptr;
        return hr;
      }
    }
    return S_OK;
  });
}

HRESULT InputChannelCore::ReadSelectedRange(const SavedElement& saved, Ranges* ranges) noexcept {
  if (!ranges) return S_OK;
  // The writer leaves the attribute out for a channel without a selection.
  if (!saved.Holds(pkSelectedRange)) {
    ClearSelectedRange();
    return S_OK;
  }
  LONG position = 0;
  // Positions count from 1, so a saved 0 or negative number lies outside the domain.
  RETURN_IF_FAILED(saved.Read(pkSelectedRange, SavedDomain::Between(1, std::numeric_limits<LONG>::max()), &position));
  // With 4 ranges offered and 8 former positions, a saved 3 selects the third range, 6 is passed
  // over and 9 refuses the load. With no former positions set, 5 is refused too.
  const LONG offered = ranges->Count();
  if (position > offered) {
    // A position the list once had (the PC card's inputs listed ranges
    // their card cannot set, and saved them): passed over, the channel
    // stays on the range it has.
    if (position <= formerRangeCount_) return S_OK;
    // Joining the strings can throw, and this method is noexcept.
    try {
      const std::string why = "but channel \"" + saved.SavedName() + "\" of device \"" + saved.SavedName(pkDevice) +
                              "\" offers " + std::to_string(offered) + (offered == 1 ? " range" : " ranges");
      return saved.RefuseBecause(pkSelectedRange, why.c_str());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // The range is asked to make itself the selected one, so a refusal from that path also refuses
  // the load.
  const CComPtr<IRange> range = ranges->ItemAs<IRange>(position);
  if (!range || FAILED(range->UseAsSelectedRange())) return saved.Refuse(pkSelectedRange);
  return S_OK;
}

HRESULT InputChannelCore::ReadNode(IUnknown* node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Before Init has made the range list this passes null, and the saved selection is skipped
  // without an error.
  RETURN_IF_FAILED(ReadSelectedRange(SavedElement(own, CLSID_Scannable, IQvnPersist::iid), ranges_));
  // Selecting may leave error info behind even though it succeeded; it is cleared before the
  // scannable part reports its own.
  SetErrorInfo(0, nullptr);
  return scannable_.ReadNode(node);
}

}  // namespace quendo
