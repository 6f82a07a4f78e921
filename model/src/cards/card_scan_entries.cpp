// The ways the cards differ from the default expansion at arm time and while
// converting: their settings, the bank, the forms of their scan entries with
// the layout a run keeps, and the library's RTD conversion.
#include <array>
#include <vector>

#include "analog_inputs/analog_input_core.h"
#include "base/deliver.h"
#include "cards/sample_hold.h"
#include "channels/scannable_ops.h"
#include "com/error_info.h"
#include "devices/hardware_api.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "errors/type_names.h"
#include "quendo/cards_pxm.h"
#include "quendo/conditions.h"

namespace quendo {
namespace {

// The hardware starts a sample-and-hold channel may not be the source of.
constexpr std::array<StartType, 4> kHardwareStarts = {sttHWLevelAbove, sttHWLevelBelow, sttHWEdgeRising,
                                                      sttHWEdgeFalling};

// Whether the card's first listed channel samples and holds; refused when
// that channel is also the source of the acquisition's hardware start.
HRESULT SampleHoldOfFirst(IScannable* first, bool* hold, const CLSID& identity, const IID& iid) noexcept {
  CComPtr<_IIntSampleHoldChannel> channel;
  // A channel without the sample-and-hold interface fails the arm here, before the hold result is
  // written.
  RETURN_IF_FAILED(first->QueryInterface(_IIntSampleHoldChannel::iid, reinterpret_cast<void**>(&channel)));
  VARIANT_BOOL enabled = 0;
  RETURN_IF_FAILED(channel->FetchSampleHold(&enabled));
  *hold = enabled != 0;
  // With SSH off the channel may be the hardware start, so the starts are not looked at.
  if (!*hold) return S_OK;
  CComPtr<IStarts> starts;
  RETURN_IF_FAILED(first->get_Starts(&starts));
  bool selected = false;
  for (StartType type : kHardwareStarts) {
    CComPtr<IStart> start;
    // A start type the channel does not offer is passed over and does not fail the arm.
    if (starts->get_ItemByType(type, &start) != S_OK || !start) continue;
    VARIANT_BOOL answer = 0;
    if (SUCCEEDED(start->IsSelectedStart(&answer)) && answer) selected = true;
  }
  // Clears the error information that failed lookups in the loop may have left on the thread. It
  // must come before the report below, whose message it would otherwise erase.
  SetErrorInfo(0, nullptr);
  if (selected) {
    return ReportModelError(VYX_E_INVALID_START, identity, iid,
                            "A channel designated as a Hardware Start cannot use SSH.  Disable SSH on this channel.");
  }
  return S_OK;
}

// One line of the hardware scan list. Entries are gathered in this form first and split into the
// caller's three parallel lists at the end.
struct Entry {
  DWORD channel;
  DWORD gain;
  DWORD flags;
};

}  // namespace

// ---- card settings ----

HRESULT AnalogInputCore::GetField(std::size_t field, LONG* value) const noexcept {
  // A field beyond the storage reads as 0, whereas PutField refuses it.
  return Deliver(value, field < kMaxFields ? fields_[field].load() : 0);
}

HRESULT AnalogInputCore::PutField(std::size_t field, LONG value, const CLSID& identity, const IID& iid) noexcept {
  // The field needs both a row in the card's table and a place in the storage.
  if (field >= kind_.fields.size() || field >= kMaxFields) return VYX_E_INVALID_VALUE;
  const CardField& row = kind_.fields[field];
  // Only the low 16 bits count, the width of a VARIANT_BOOL: VARIANT_TRUE arrives as -1 and
  // becomes 1, while 0x10000 becomes 0.
  if (row.flag) value = (value & 0xFFFF) != 0 ? 1 : 0;
  // Comes before the checks, so writing back the current value succeeds even where the row would
  // refuse it.
  if (fields_[field] == value) return S_OK;
  // Tested before the limits, so this value answers E_NOTIMPL even if it also lies outside them.
  if (row.notImplemented && value == *row.notImplemented) return E_NOTIMPL;
  // The message doubles as the switch for the range check: a row without one accepts values
  // outside low and high.
  if (row.invalid && (value < row.low || value > row.high))
    return ReportModelError(VYX_E_INVALID_VALUE, identity, iid, row.invalid);
  fields_[field] = value;
  return S_OK;
}

// ---- arm ----

HRESULT AnalogInputCore::SetVqxConfig(LONG handle, const CLSID& identity, const IID& iid) noexcept {
  // A module code of 0 skips the check and a negative bank skips the selection. The module is
  // checked first, so no bank is selected on a card that was not found.
  if (kind_.moduleCode != 0) RETURN_IF_FAILED(CheckModule(handle, identity, iid));
  if (kind_.bank < 0) return S_OK;
  LONG first = 0;
  RETURN_IF_FAILED(FetchFirstVqxChannel(&first));
  if (Hardware().vyxSelectExpansionBank(handle, first, kind_.bank) != VYX_ERROR_NONE)
    return ReportModelError(VYX_E_SETUP_FAILED, identity, iid, kind_.bankFailure ? kind_.bankFailure : "");
  return S_OK;
}

// Compares the code the device reports for the card's first channel with the one this kind of card
// expects. A failed query and a wrong code give different errors.
HRESULT AnalogInputCore::CheckModule(LONG handle, const CLSID& identity, const IID& iid) noexcept {
  LONG first = 0;
  RETURN_IF_FAILED(FetchFirstVqxChannel(&first));
  constexpr LONG kInfoModuleCode = 2;
  DWORD code = 0;
  if (Hardware().vyxGetInfo(handle, first, kInfoModuleCode, &code) != VYX_ERROR_NONE)
    return ReportModelError(VYX_E_DEVICE_INFO, identity, iid, "Error accesing device info.");
  if (code == kind_.moduleCode) return S_OK;
  const std::string name(AnalogIOTypeName(kind_.type));
  // Read once, so the range test and the text use the same position. Position 3 gives
  // "ModulePosition3"; a value outside 0 to 7 gives the expansion port wording.
  const LONG position = modulePosition_;
  const std::string text = position >= 0 && position <= 7
                               ? "A " + name + " was not found on ModulePosition" + std::to_string(position) + "."
                               : "A " + name + " was not found on the expansion port.";
  return ReportModelError(VYX_E_HARDWARE_NOT_FOUND, identity, iid, text);
}

// Returns the layout kept for the run when it has one first column per listed entry, and otherwise
// works one out. The lock covers only the comparison and the copy, not the planning.
ScanLayout AnalogInputCore::LayoutFor(const std::vector<ScannedChannels::Entry>& entries) {
  const std::size_t listed = entries.size();
  {
    const std::lock_guard lock(layoutMutex_);
    if (runLayout_.firstColumn.size() == listed) return runLayout_;
  }
  ScanLayout layout;
  if (kind_.scans == ScanForm::Thermocouple) {
    std::vector<PlannedEntry> built;
    if (SUCCEEDED(PlanThermocouple(entries, built, &layout))) return layout;
    // A failed plan is not an error for the caller: its error information is dropped and the
    // partly filled layout reset before the plain one is built.
    SetErrorInfo(0, nullptr);
    layout = ScanLayout{};
  }
  // One column per channel: three entries give 3 columns starting at 0, 1 and 2.
  layout.columns = static_cast<LONG>(listed);
  for (std::size_t i = 0; i < listed; ++i) layout.firstColumn.push_back(static_cast<LONG>(i));
  return layout;
}

HRESULT AnalogInputCore::BuildCardEntries(LONG handle, std::size_t start,
                                          const std::vector<ScannedChannels::Entry>& entries,
                                          std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                                          std::vector<DWORD>& flags, ScanLayout* layout, const CLSID& identity,
                                          const IID& iid) noexcept {
  const ScanForm form = kind_.scans;
  if (form == ScanForm::Thermocouple) {
    // The thermocouple cards send no channel options.
    std::vector<PlannedEntry> planned;
    // Nothing has been appended yet if planning fails, so the caller's three lists stay as they
    // were.
    RETURN_IF_FAILED(PlanThermocouple(entries, planned, layout));
    for (const PlannedEntry& e : planned) {
      channels.push_back(e.channel);
      gains.push_back(e.gain);
      flags.push_back(e.flags);
    }
    return S_OK;
  }
  // A leading entry when the card starts the hardware list and its rule holds.
  bool leading = false;
  // Only the card at position 0 of the hardware list can add the extra entry. LeadingOnSsh asks
  // just the first listed channel.
  if (start == 0 && !entries.empty()) {
    if (form == ScanForm::LeadingAlways) leading = true;
    if (form == ScanForm::LeadingOnSsh) RETURN_IF_FAILED(SampleHoldOfFirst(entries.front().channel, &leading, identity, iid));
  }
  const bool fourGains = form == ScanForm::FourGains;
  // A negative handle builds the entries without sending options to the hardware.
  const bool options = handle >= 0 && (form == ScanForm::Default || form == ScanForm::LeadingAlways);
  const LONG perChannel = fourGains ? 4 : 1;
  // The four-gain form scans every channel with codes 4 to 7 on a ten-volt device and 0 to 3 on
  // others, in place of the channel's own gain code.
  const LONG firstGain = IsTenVoltDevice(FetchDeviceType()) ? 4 : 0;

  std::vector<Entry> built;
  // The extra entry takes a column of its own, so the column count starts at 1. Two single-entry
  // channels then begin at columns 1 and 2, with 3 columns in all.
  if (leading) built.push_back({0, 0, 2});
  layout->columns = static_cast<LONG>(leading ? 1 : 0);
  HRESULT hr = S_OK;
  for (const ScannedChannels::Entry& entry : entries) {
    CComPtr<_IIntScannableOps> ops;
    RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
    LONG vqx = 0;
    LONG code = 0;
    LONG bits = 0;
    RETURN_IF_FAILED(ops->FetchVqxChannel(&vqx));
    RETURN_IF_FAILED(ops->FetchGainCode(&code));
    RETURN_IF_FAILED(ops->FetchScanFlags(&bits));
    // Recorded before the count grows. With four gains and no leading entry, two channels begin at
    // columns 0 and 4 of 8.
    layout->firstColumn.push_back(layout->columns);
    layout->columns += perChannel;
    for (LONG g = 0; g < perChannel; ++g) {
      const LONG gain = fourGains ? firstGain + g : code;
      built.push_back({static_cast<DWORD>(vqx), static_cast<DWORD>(gain), static_cast<DWORD>(bits)});
    }
    if (options) {
      CComPtr<_IIntScannable> scannable;
      RETURN_IF_FAILED(entry.channel.QueryInterface(&scannable));
      hr = scannable->VqxSetOptions(handle);
      // Leaves the loop without returning, so the entries built so far, including this channel's,
      // still reach the caller's lists together with the error. The earlier failures return with
      // those lists untouched.
      if (FAILED(hr)) break;
    }
  }
  channels.reserve(channels.size() + built.size());
  gains.reserve(gains.size() + built.size());
  flags.reserve(flags.size() + built.size());
  for (const Entry& e : built) {
    channels.push_back(e.channel);
    gains.push_back(e.gain);
    flags.push_back(e.flags);
  }
  return hr;
}

// ---- the library's RTD conversion ----

HRESULT AnalogInputCore::ConvertRtdColumns(const ConversionBlock& block, LONG rawColumn, const ScanLayout& layout,
                                           const std::vector<ScannedChannels::Entry>& entries) noexcept {
  const LONG scans = block.scans;
  const LONG rtdType = fields_[0];
  HRESULT first = S_OK;
  // A negative scan count is taken as 0, since the cast to an unsigned size would otherwise ask
  // for a huge buffer.
  std::vector<SHORT> tenths(static_cast<std::size_t>(std::max<LONG>(scans, 0)));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LONG p = entries[i].position;
    const LONG source = rawColumn + layout.firstColumn[i];
    // Wrapped in a lambda so that a failure ends only this channel; the others are still converted
    // and the first error is returned at the end.
    const HRESULT hr = [&]() -> HRESULT {
      // The channel's four raw columns must fit in one scan: with a stride of 8, source 4 passes
      // and 5 is refused. The output column is checked against its own stride.
      if (source < 0 || source + 4 > block.rawStride || p < 0 || p >= block.outStride) return VYX_E_INVALID_VALUE;
      // The buffer is shared by all channels, so it is cleared to keep one channel's temperatures
      // out of the next.
      std::fill(tenths.begin(), tenths.end(), SHORT{0});
      const LONG e = Hardware().vyxConvertRtd(static_cast<DWORD>(block.rawStride), static_cast<DWORD>(source), 1,
                                              rtdType, 1, reinterpret_cast<const WORD*>(block.raw),
                                              static_cast<DWORD>(scans), tenths.data(), static_cast<DWORD>(scans));
      if (e != VYX_ERROR_NONE) return ReportModelError(VYX_E_UNIT_CONVERSION, CLSID_Pxm9, IPxm9::iid);
      CComPtr<_IIntScannable> scaling;
      RETURN_IF_FAILED(entries[i].channel.QueryInterface(&scaling));
      UnitType units = utUnknown;
      RETURN_IF_FAILED(entries[i].channel->get_EngrUnits(&units));
      // A channel in raw units receives degrees Celsius.
      for (LONG k = 0; k < scans; ++k) {
        // The library delivers tenths of a degree: 253 becomes 25.3.
        FLOAT value = static_cast<FLOAT>(tenths[static_cast<std::size_t>(k)]) * 0.1f;
        // Raw units skip only the unit conversion; the user scale is still applied.
        HRESULT step = units == utRawData ? S_OK : scaling->ConvertToOutputUnits(value, &value);
        if (SUCCEEDED(step)) step = scaling->ConvertToUserScale(value, &value);
        // Output is interleaved by scan: column 1 with a stride of 4 puts scan 2 at index 9. The
        // value is stored before the step is tested, so a failing scan is written and the
        // channel's later ones are not.
        block.out[p + k * block.outStride] = value;
        if (FAILED(step)) return step;
      }
      return S_OK;
    }();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

}  // namespace quendo
