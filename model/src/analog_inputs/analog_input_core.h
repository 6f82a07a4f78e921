// AnalogInputCore: the state and behaviour every analog-input expansion
// shares (place on the device, channels, scan bookkeeping, hardware channel
// numbers, scan entries, conversion of raw samples, persistence). The
// expansion class template (analog_input.h) holds one.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "analog_inputs/analog_input_kind.h"
#include "base/vyx_object.h"
#include "channels/device_expansion_ops.h"
#include "channels/scanned_channels.h"
#include "com/com_ptr.h"
#include "quendo/analog_io.h"
#include "quendo/persist.h"
#include "quendo/range_types.h"

namespace quendo {

// A thermocouple card's group of one type behind one cold-junction reading.
struct ThermocoupleGroup {
  RangeType type = rtUnknown;
  LONG coldJunctionColumn = -1;      // -1: the members read the sensor themselves
  LONG zeroColumn = -1;              // the shorted input at the group's gain; -1: none
  std::vector<std::size_t> members;  // listed-channel indexes; their columns follow the sensor's
};

// Where a card's listed channels sit in its raw columns: the layout the
// scan entries of a run were built with, kept for that run's conversion
// (for a thermocouple card, its groups too: a later change of ranges or
// a count does not regroup what the run converts).
struct ScanLayout {
  LONG columns = 0;               // raw columns of the card in each scan
  std::vector<LONG> firstColumn;  // per listed channel, from the card's first column
  LONG zeroColumn = -1;           // the shorted input at the sensor's gain; -1: none
  std::vector<std::size_t> voltages;  // listed channels converted as volts, ahead of the groups
  std::vector<ThermocoupleGroup> groups;
};

class AnalogInputCore {
 public:
  AnalogInputCore(VyxObject& self, const ExpansionKind& kind) noexcept : self_(self), kind_(kind) {}
  AnalogInputCore(const AnalogInputCore&) = delete;
  AnalogInputCore& operator=(const AnalogInputCore&) = delete;

  // The class's Init: type and limit, the common part (name, object type,
  // future index, the type's name), the channel collection and its channels.
  HRESULT Init() noexcept;
  void Release() noexcept;

  // ---- IExpansion ----
  HRESULT AddToScanList() noexcept;
  HRESULT SetSamplingInterval(ChannelSamplingInterval interval) noexcept;
  HRESULT Test(VARIANT_BOOL* working, TestStatus* result) noexcept;

  // ---- IAnalogInputVirtual ----
  HRESULT GetBaseChannel(DeviceBaseChannel* channel) const noexcept;
  HRESULT PutBaseChannel(DeviceBaseChannel channel) noexcept;
  HRESULT GetModulePosition(DeviceModulePosition* position) const noexcept;
  HRESULT PutModulePosition(DeviceModulePosition position) noexcept;
  HRESULT GetModuleLimit(LONG* limit) const noexcept;
  HRESULT GetAnalogInputType(AnalogInputType* type) const noexcept;
  HRESULT GetChannels(REFIID iid, void** channels) const noexcept;

  // ---- _IIntAnalogInput ----
  HRESULT GetVqxChannel(LONG* channel) noexcept;
  HRESULT UpdateABCs() noexcept;
  HRESULT SetModulePosition(DeviceModulePosition position) noexcept;
  HRESULT SetBaseChannel(DeviceBaseChannel channel) noexcept;

  // ---- _IIntExpansion ----
  HRESULT AddToVector(LONG position, IScannable* channel) noexcept { return scanned_.Add(channel, position); }
  void ClearVector() noexcept { scanned_.Clear(); }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) const noexcept {
    return scanned_.CountSamplingIntervals(five, ten);
  }

  // ---- IQvnPersist ----
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  HRESULT ReadNode(IUnknown* node) noexcept;

  // ---- card settings (the row's fields; identity names the card in reports) ----
  HRESULT GetField(std::size_t field, LONG* value) const noexcept;
  HRESULT PutField(std::size_t field, LONG value, const CLSID& identity, const IID& iid) noexcept;

  // ---- for the device's engine ----
  // The card's bank, when its row has one, for the arm.
  HRESULT SetVqxConfig(LONG handle, const CLSID& identity, const IID& iid) noexcept;
  // The entries (hardware channel, gain code, flags) of the listed channels
  // in the row's scan form, appended; with handle >= 0 the channels send
  // their options (the walk ends at the first that fails). For a run
  // (`run`) the layout of the entries is kept for its conversion; counting
  // changes nothing.
  HRESULT BuildScanArrays(LONG handle, bool run, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags, const CLSID& identity, const IID& iid) noexcept;
  // The listed channels' raw columns from *rawColumn on (at the run's
  // layout) into values, output units and user scale; both columns come
  // back advanced past the card. Every channel is converted; the first
  // failure is the answer.
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) noexcept;
  // The same conversion as per-column tables (raw x a + b), appended to
  // `columns`; S_FALSE when some channel does not convert that way.
  HRESULT FetchLinearColumns(const ConversionBlock& block, LONG* rawColumn, LONG* column,
                             std::vector<LinearColumn>& columns) noexcept;
  HRESULT FetchFirstVqxChannel(LONG* channel) noexcept;
  // A module checks at arm time that the unit reports its kind at its
  // position: "Error accesing device info." when the unit cannot be asked,
  // VYX_E_HARDWARE_NOT_FOUND naming the module and position when another is there.
  HRESULT CheckModule(LONG handle, const CLSID& identity, const IID& iid) noexcept;
  // The listed channels with their scan-list positions (a module with a
  // scan form of its own builds and converts from them).
  std::vector<ScannedChannels::Entry> ScannedEntries() const { return scanned_.Entries(); }
  // ModulePosition x channels + BaseChannel x 16 + 16; -1 without a count.
  LONG ComputeBaseVqxChannel() const noexcept;

 private:
  DeviceType FetchDeviceType() noexcept;
  // The volts a full-scale sample stands for.
  FLOAT FullScale() noexcept;
  // The layout of the run for the listed channels; when the run's does not
  // fit (no run yet, or the list changed since) the one their entries
  // would have now.
  ScanLayout LayoutFor(const std::vector<ScannedChannels::Entry>& entries);
  // A thermocouple card's entries and layout (thermocouple_scans.cpp).
  struct PlannedEntry {
    DWORD channel;
    DWORD gain;
    DWORD flags;
  };
  HRESULT PlanThermocouple(const std::vector<ScannedChannels::Entry>& entries, std::vector<PlannedEntry>& built,
                           ScanLayout* layout) noexcept;
  HRESULT ConvertThermocoupleColumns(const ConversionBlock& block, LONG rawColumn, const ScanLayout& layout,
                                     const std::vector<ScannedChannels::Entry>& entries) noexcept;
  // One listed channel's column at `source` converted by the card's form.
  HRESULT ConvertColumn(const ConversionBlock& block, LONG source, const ScannedChannels::Entry& entry,
                        FLOAT fullScale) noexcept;
  HRESULT BuildCardEntries(LONG handle, std::size_t start, const std::vector<ScannedChannels::Entry>& entries,
                           std::vector<DWORD>& channels, std::vector<DWORD>& gains, std::vector<DWORD>& flags,
                           ScanLayout* layout, const CLSID& identity, const IID& iid) noexcept;
  HRESULT ConvertRtdColumns(const ConversionBlock& block, LONG rawColumn, const ScanLayout& layout,
                            const std::vector<ScannedChannels::Entry>& entries) noexcept;
  HRESULT AskOccupied(DeviceBaseChannel channel, DeviceModulePosition position) noexcept;
  LONG ChannelCount() const noexcept;

  VyxObject& self_;
  const ExpansionKind& kind_;
  std::atomic<LONG> baseChannel_{dbcUnknown};
  std::atomic<LONG> modulePosition_{dmpUnknown};
  std::atomic<LONG> moduleLimit_{-1};
  std::atomic<LONG> type_{aitUnknown};
  CComPtr<IInputChannels> channels_;  // set once by Init, released at the end
  ScannedChannels scanned_;
  static constexpr std::size_t kMaxFields = 2;
  std::array<std::atomic<LONG>, kMaxFields> fields_{};
  mutable std::mutex layoutMutex_;  // guards runLayout_ only
  ScanLayout runLayout_;
};

}  // namespace quendo
