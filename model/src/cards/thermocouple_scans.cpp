// The thermocouple scheme of the cards that read thermocouples through the
// hardware API library: voltage channels first, then per cold-junction list
// the thermocouple channels regrouped by type, each group behind one
// reading of its sensor (and, with zero compensation, behind a reading of
// the shorted input at the group's gain). The library turns each group into
// tenths of a degree Celsius.
#include <algorithm>
#include <limits>
#include <vector>

#include "analog_inputs/analog_input_core.h"
#include "channels/scannable_ops.h"
#include "com/error_info.h"
#include "devices/hardware_api.h"
#include "errors/device_types.h"
#include "errors/kind_predicates.h"
#include "errors/report.h"
#include "errors/thermocouple.h"
#include "quendo/cards_pxm.h"

namespace quendo {
namespace {

// The sensor's word spans -50 .. +50 degC over 0 .. 65535.
constexpr FLOAT kSensorDegreesPerCount = 0.0015259022f;
constexpr FLOAT kSensorLowest = -50.0f;

struct Listed {
  LONG vqx = 0;
  LONG code = 0;
  LONG flags = 0;
  LONG number = 0;
  RangeType type = rtUnknown;
};

HRESULT ReadListed(const ScannedChannels::Entry& entry, Listed* listed) noexcept {
  CComPtr<_IIntScannableOps> ops;
  RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
  RETURN_IF_FAILED(ops->FetchVqxChannel(&listed->vqx));
  RETURN_IF_FAILED(ops->FetchGainCode(&listed->code));
  RETURN_IF_FAILED(ops->FetchScanFlags(&listed->flags));
  CComPtr<_IIntScannable> scannable;
  RETURN_IF_FAILED(entry.channel.QueryInterface(&scannable));
  RETURN_IF_FAILED(scannable->get_ChannelNumber(&listed->number));
  CComPtr<IInputChannel> input;
  RETURN_IF_FAILED(entry.channel.QueryInterface(&input));
  CComPtr<IRange> range;
  RETURN_IF_FAILED(input->get_SelectedRange(&range));
  if (range) RETURN_IF_FAILED(range->get_RangeType(&listed->type));
  return S_OK;
}

bool IsTemperatureRange(RangeType type) noexcept { return IsThermocoupleRange(type) && type != rtPxm9RTD; }

// A channel's value through its output units (unless raw) and user scale.
HRESULT Deliver(_IIntScannable* scaling, bool raw, FLOAT value, FLOAT* out) noexcept {
  HRESULT step = raw ? S_OK : scaling->ConvertToOutputUnits(value, &value);
  if (SUCCEEDED(step)) step = scaling->ConvertToUserScale(value, &value);
  *out = value;
  return step;
}

}  // namespace

HRESULT AnalogInputCore::PlanThermocouple(const std::vector<ScannedChannels::Entry>& entries,
                                          std::vector<PlannedEntry>& built, ScanLayout* layout) noexcept {
  const ThermocoupleScheme& scheme = *kind_.thermocouple;
  const DeviceType device = FetchDeviceType();
  const LONG card = kind_.type;
  const bool zero = scheme.zeroReference && fields_[0] == ctShortedChannel;
  const LONG base = scheme.fixedBase >= 0 ? scheme.fixedBase : ComputeBaseVqxChannel();
  const DWORD sensorFlags = scheme.sensorFlags;
  const auto gainOf = [&](RangeType type) { return static_cast<DWORD>(ThermocoupleGainCode(type, device, card)); };
  const DWORD sensorGain = gainOf(rtTypeCJC);

  std::vector<Listed> listed(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) RETURN_IF_FAILED(ReadListed(entries[i], &listed[i]));

  *layout = ScanLayout{};
  layout->firstColumn.assign(entries.size(), 0);
  LONG column = 0;
  const auto append = [&](LONG channel, DWORD gain, DWORD flags) {
    built.push_back({static_cast<DWORD>(channel), gain, flags});
    return column++;
  };
  // Voltage channels ahead of the groups, as the channel base scans them.
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (IsTemperatureRange(listed[i].type)) continue;
    layout->voltages.push_back(i);
    layout->firstColumn[i] = append(listed[i].vqx, static_cast<DWORD>(listed[i].code), static_cast<DWORD>(listed[i].flags));
  }
  // Groups of one type per list, in the order their types first appear.
  const std::size_t lists = std::max<std::size_t>(scheme.coldJunctionOffsets.size(), 1);
  std::vector<std::vector<ThermocoupleGroup>> byList(lists);
  bool any = false;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!IsTemperatureRange(listed[i].type)) continue;
    any = true;
    const std::size_t list = std::min(static_cast<std::size_t>(std::max<LONG>(listed[i].number, 0) / scheme.listSpan),
                                      lists - 1);
    std::vector<ThermocoupleGroup>& groups = byList[list];
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const ThermocoupleGroup& g) { return g.type == listed[i].type; });
    if (group == groups.end()) group = groups.insert(groups.end(), ThermocoupleGroup{listed[i].type, -1, -1, {}});
    group->members.push_back(i);
  }
  if (zero && any) layout->zeroColumn = append(base + 1, sensorGain, sensorFlags);
  for (std::size_t list = 0; list < lists; ++list) {
    const LONG sensor = base + (scheme.coldJunctionOffsets.empty() ? 0 : scheme.coldJunctionOffsets[list]);
    for (ThermocoupleGroup& group : byList[list]) {
      const bool readsItself = group.type == rtTypeCJC && scheme.sensorReadDirectly;
      if (readsItself) {
        for (std::size_t i : group.members)
          layout->firstColumn[i] = append(scheme.sensorAtBase ? sensor : listed[i].vqx, sensorGain, sensorFlags);
      } else {
        const DWORD typeFlags = static_cast<DWORD>(ThermocoupleScanFlags(group.type));
        if (zero) group.zeroColumn = append(base + 1, gainOf(group.type), typeFlags | scheme.groupZeroFlags);
        group.coldJunctionColumn = append(sensor, sensorGain, sensorFlags);
        for (std::size_t i : group.members)
          layout->firstColumn[i] = append(listed[i].vqx, gainOf(group.type), static_cast<DWORD>(listed[i].flags) | typeFlags);
      }
      layout->groups.push_back(std::move(group));
    }
  }
  layout->columns = column;
  return S_OK;
}

// The card's columns are copied out of the block first: zero compensation
// corrects readings in place, and the block stays as the device handed it.
// A group the library cannot convert gives NaN for its channels and for
// those of the groups after it, and the conversion failure is the answer.
HRESULT AnalogInputCore::ConvertThermocoupleColumns(const ConversionBlock& block, LONG rawColumn,
                                                    const ScanLayout& layout,
                                                    const std::vector<ScannedChannels::Entry>& entries) noexcept {
  const LONG scans = std::max<LONG>(block.scans, 0);
  const LONG width = layout.columns;
  if (rawColumn < 0 || rawColumn + width > block.rawStride) return VYX_E_INVALID_VALUE;
  for (const ScannedChannels::Entry& entry : entries)
    if (entry.position < 0 || entry.position >= block.outStride) return VYX_E_INVALID_VALUE;
  HRESULT first = S_OK;
  const auto keep = [&](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };

  const FLOAT fullScale = IsTenVoltDevice(FetchDeviceType()) ? 10.0f : 5.0f;
  for (std::size_t i : layout.voltages) keep(ConvertColumn(block, rawColumn + layout.firstColumn[i], entries[i], fullScale));
  if (layout.groups.empty() || scans == 0) return first;

  std::vector<WORD> readings(static_cast<std::size_t>(width) * static_cast<std::size_t>(scans));
  for (LONG k = 0; k < scans; ++k) {
    const SHORT* row = block.raw + static_cast<std::ptrdiff_t>(k) * block.rawStride + rawColumn;
    std::transform(row, row + width, readings.begin() + static_cast<std::ptrdiff_t>(k) * width,
                   [](SHORT s) { return static_cast<WORD>(s); });
  }
  const auto columnOf = [&](LONG c) { return static_cast<DWORD>(c); };
  const DWORD w = static_cast<DWORD>(width);
  const DWORD n = static_cast<DWORD>(scans);
  const auto fail = [&]() { return ReportModelError(VYX_E_CONVERSION, CLSID_AnalogInput, IAnalogInput::iid); };

  bool failed = false;
  std::vector<SHORT> tenths;
  for (const ThermocoupleGroup& group : layout.groups) {
    const auto m = static_cast<DWORD>(group.members.size());
    if (!failed && layout.zeroColumn >= 0) {
      // The sensor against the shorted input at its gain, the members against
      // the shorted input at theirs.
      LONG e = VYX_ERROR_NONE;
      if (group.coldJunctionColumn < 0) {
        for (std::size_t i : group.members)
          if (e == VYX_ERROR_NONE)
            e = Hardware().vyxCompensateZero(w, columnOf(layout.zeroColumn), columnOf(layout.firstColumn[i]), 1,
                                             readings.data(), n);
      } else {
        e = Hardware().vyxCompensateZero(w, columnOf(layout.zeroColumn), columnOf(group.coldJunctionColumn), 1,
                                         readings.data(), n);
        if (e == VYX_ERROR_NONE && group.zeroColumn >= 0)
          e = Hardware().vyxCompensateZero(w, columnOf(group.zeroColumn), columnOf(group.coldJunctionColumn + 1), m,
                                           readings.data(), n);
      }
      if (e != VYX_ERROR_NONE) {
        failed = true;
        keep(fail());
      }
    }
    if (!failed && group.coldJunctionColumn >= 0) {
      tenths.assign(static_cast<std::size_t>(m) * n, SHORT{0});
      const LONG e = Hardware().vyxConvertThermocouple(w, columnOf(group.coldJunctionColumn), m,
                                                       ThermocoupleTypeCode(group.type, kind_.type), 1, 1,
                                                       readings.data(), n, tenths.data(), m * n);
      if (e != VYX_ERROR_NONE) {
        failed = true;
        keep(fail());
      }
    }
    for (std::size_t j = 0; j < group.members.size(); ++j) {
      const std::size_t i = group.members[j];
      FLOAT* out = block.out + entries[i].position;
      if (failed) {
        for (LONG k = 0; k < scans; ++k) out[k * block.outStride] = std::numeric_limits<FLOAT>::quiet_NaN();
        continue;
      }
      const HRESULT hr = [&]() -> HRESULT {
        CComPtr<_IIntScannable> scaling;
        RETURN_IF_FAILED(entries[i].channel.QueryInterface(&scaling));
        UnitType units = utUnknown;
        RETURN_IF_FAILED(entries[i].channel->get_EngrUnits(&units));
        const bool raw = units == utRawData;
        const LONG own = layout.firstColumn[i];
        const bool sensor = group.coldJunctionColumn < 0;
        // Degrees or the sensor's count, before units and user scale.
        const auto degrees = [&](LONG k) -> FLOAT {
          const WORD reading = readings[static_cast<std::size_t>(k) * width + own];
          if (sensor) return raw ? static_cast<FLOAT>(reading) : reading * kSensorDegreesPerCount + kSensorLowest;
          // Raw units: the channel's own count.
          return raw ? static_cast<FLOAT>(static_cast<SHORT>(reading)) : tenths[static_cast<std::size_t>(k) * m + j] * 0.1f;
        };
        // The model's input channels convert units and user scale linearly:
        // both steps become one a x + b, read once.
        CComPtr<_IIntInputChannel> input;
        FLOAT at0 = 0.0f, at1 = 0.0f;
        if (SUCCEEDED(entries[i].channel.QueryInterface(&input)) && SUCCEEDED(Deliver(scaling, raw, 0.0f, &at0)) &&
            SUCCEEDED(Deliver(scaling, raw, 1.0f, &at1))) {
          const FLOAT a = at1 - at0;
          for (LONG k = 0; k < scans; ++k) out[k * block.outStride] = degrees(k) * a + at0;
          return S_OK;
        }
        SetErrorInfo(0, nullptr);
        for (LONG k = 0; k < scans; ++k) RETURN_IF_FAILED(Deliver(scaling, raw, degrees(k), &out[k * block.outStride]));
        return S_OK;
      }();
      keep(hr);
    }
  }
  return first;
}

}  // namespace quendo
