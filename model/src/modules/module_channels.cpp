#include "modules/module_channels.h"

#include <array>
#include <cmath>

#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "conditions/condition_persist.h"
#include "errors/device_types.h"
#include "devices/hardware_api.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

// A value clamped to [low, high]; a NaN takes the low end.
FLOAT Clamp(FLOAT value, FLOAT low, FLOAT high) noexcept {
  if (!(value > low)) return low;
  return value >= high ? high : value;
}

// A range of a module channel with its gain code.
struct NamedRange {
  const char16_t* name;
  FLOAT limit;  // symmetric: -limit .. limit volts
  RangeType type;
  LONG gainCode;
};

HRESULT AddNamedRanges(Ranges* ranges, std::span<const NamedRange> table, std::size_t select,
                       IInputChannel* self) {
  if (!ranges) return VYX_E_NULL_POINTER;
  for (std::size_t i = 0; i < table.size(); ++i) {
    CComPtr<IRange> range;
    RETURN_IF_FAILED(ranges->AddRange(-table[i].limit, table[i].limit, utVolts, table[i].type, table[i].name, &range));
    if (i == select) RETURN_IF_FAILED(self->put_SelectedRange(range));
  }
  return S_OK;
}

LONG GainCodeOf(std::span<const NamedRange> table, RangeType type) noexcept {
  for (const NamedRange& range : table)
    if (range.type == type) return range.gainCode;
  return 0;
}

// Writes the attributes after the input channel's element; a failure drops the node.
HRESULT WriteAttributes(IQvnPersistNode** node, std::initializer_list<std::pair<UINT, CComVariant>> attributes) {
  for (const auto& [key, value] : attributes) {
    const HRESULT hr = WriteKeyProperty(*node, key, value);
    if (FAILED(hr)) {
      (*node)->Release();
      *node = nullptr;
      return hr;
    }
  }
  return S_OK;
}

// Each option in order; the first refused one ends the walk with its text.
struct ChannelOption {
  LONG code;
  FLOAT value;
  const char* failure;
};
HRESULT SendOptions(LONG handle, LONG hw, std::span<const ChannelOption> options, const CLSID& identity,
                    const IID& iid) noexcept {
  for (const ChannelOption& option : options) {
    if (Hardware().vyxSetOption(handle, hw, 0, option.code, option.value) != VYX_ERROR_NONE)
      return ReportModelError(VYX_E_SETUP_FAILED, identity, iid, option.failure);
  }
  return S_OK;
}

// ---- Tqm14 ----

constexpr NamedRange kTqm14Ranges[] = {
    {u"-5.0 to 5.0V", 5.0f, rtBipolar5, 0},           {u"-2.5 to 2.5V", 2.5f, rtBipolar2_5, 1},
    {u"-1.0 to 1.0V", 1.0f, rtBipolar1, 2},           {u"-0.5 to 0.5V", 0.5f, rtBipolar0_5, 3},
    {u"-0.25 to 0.25V", 0.25f, rtBipolar0_25, 4},     {u"-0.1 to 0.1V", 0.1f, rtBipolar0_1, 5},
    {u"-0.05 to 0.05V", 0.05f, rtBipolar0_05, 6},     {u"-0.025 to 0.025V", 0.025f, rtBipolar0_025, 7},
};
constexpr std::array<FLOAT, 8> kDecadeGains = {1, 2, 5, 10, 20, 50, 100, 200};

HRESULT ReportTqm14(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm14Channel, ITqm14Channel::iid, text);
}

// The value a stored level is sent as; false for a level outside the set.
bool SourceLevelValue(LONG level, FLOAT* value) noexcept {
  if (level < wslOff || level > wsl4mA) return false;
  *value = static_cast<FLOAT>(level);
  return true;
}

// ---- Tqm16 ----

struct Tqm16Range {
  RangeType type;
  LONG pga;
  LONG iag;
};
// In creation order: the bipolar ranges by increasing total gain, then the unipolar ones.
constexpr Tqm16Range kTqm16Ranges[] = {
    {RangeType(11), 0, 0},   {RangeType(12), 1, 0},   {RangeType(14), 2, 0},   {RangeType(16), 3, 0},
    {RangeType(18), 4, 0},   {RangeType(20), 5, 0},   {RangeType(22), 6, 0},   {RangeType(24), 7, 0},
    {RangeType(26), 8, 0},   {RangeType(29), 9, 0},   {RangeType(30), 0, 1},   {RangeType(31), 10, 0},
    {RangeType(33), 1, 1},   {RangeType(34), 11, 0},  {RangeType(37), 2, 1},   {RangeType(38), 12, 0},
    {RangeType(39), 3, 1},   {RangeType(41), 4, 1},   {RangeType(44), 5, 1},   {RangeType(46), 6, 1},
    {RangeType(48), 7, 1},   {RangeType(51), 8, 1},   {RangeType(54), 9, 1},   {RangeType(55), 0, 2},
    {RangeType(56), 10, 1},  {RangeType(59), 1, 2},   {RangeType(60), 11, 1},  {RangeType(63), 2, 2},
    {RangeType(64), 12, 1},  {RangeType(65), 3, 2},   {RangeType(68), 4, 2},   {RangeType(71), 5, 2},
    {RangeType(73), 6, 2},   {RangeType(75), 7, 2},   {RangeType(78), 8, 2},   {RangeType(81), 9, 2},
    {RangeType(82), 0, 3},   {RangeType(83), 10, 2},  {RangeType(85), 1, 3},   {RangeType(87), 11, 2},
    {RangeType(89), 2, 3},   {RangeType(90), 12, 2},  {RangeType(91), 3, 3},   {RangeType(92), 4, 3},
    {RangeType(95), 5, 3},   {RangeType(97), 6, 3},   {RangeType(98), 7, 3},   {RangeType(101), 8, 3},
    {RangeType(104), 9, 3},  {RangeType(105), 10, 3}, {RangeType(107), 11, 3}, {RangeType(109), 12, 3},
    {RangeType(114), 0, 0},  {RangeType(115), 1, 0},  {RangeType(116), 2, 0},  {RangeType(118), 3, 0},
    {RangeType(120), 4, 0},  {RangeType(121), 5, 0},  {RangeType(123), 6, 0},  {RangeType(125), 7, 0},
    {RangeType(126), 8, 0},  {RangeType(128), 9, 0},  {RangeType(129), 0, 1},  {RangeType(130), 10, 0},
    {RangeType(131), 1, 1},  {RangeType(132), 11, 0}, {RangeType(134), 2, 1},  {RangeType(135), 12, 0},
    {RangeType(136), 3, 1},  {RangeType(137), 4, 1},  {RangeType(139), 5, 1},  {RangeType(141), 6, 1},
    {RangeType(143), 7, 1},  {RangeType(145), 8, 1},  {RangeType(147), 9, 1},  {RangeType(148), 0, 2},
    {RangeType(149), 10, 1}, {RangeType(151), 1, 2},  {RangeType(152), 11, 1}, {RangeType(154), 2, 2},
    {RangeType(155), 12, 1}, {RangeType(156), 3, 2},  {RangeType(158), 4, 2},  {RangeType(160), 5, 2},
    {RangeType(162), 6, 2},  {RangeType(164), 7, 2},  {RangeType(166), 8, 2},  {RangeType(168), 9, 2},
    {RangeType(169), 0, 3},  {RangeType(170), 10, 2}, {RangeType(171), 1, 3},  {RangeType(172), 11, 2},
    {RangeType(174), 2, 3},  {RangeType(175), 12, 2}, {RangeType(176), 3, 3},  {RangeType(177), 4, 3},
    {RangeType(179), 5, 3},  {RangeType(181), 6, 3},  {RangeType(182), 7, 3},  {RangeType(184), 8, 3},
    {RangeType(186), 9, 3},  {RangeType(187), 10, 3}, {RangeType(188), 11, 3}, {RangeType(190), 12, 3},
};
constexpr std::array<FLOAT, 4> kIagGains = {1.0f, 10.0f, 100.0f, 1000.0f};
constexpr std::array<FLOAT, 13> kPgaGains = {1.0f,  1.28f, 1.65f, 2.11f,  2.71f,  3.48f, 4.47f,
                                             5.74f, 7.37f, 9.46f, 12.14f, 15.58f, 20.0f};

HRESULT ReportTqm16(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm16Channel, ITqm16Channel::iid, text);
}

// ---- Tqm18 ----

constexpr NamedRange kTqm18Ranges[] = {
    {u"-25.0 to 25.0V", 25.0f, rtBipolar25, 8},     {u"-5.0 to 5.0V", 5.0f, rtBipolar5, 0},
    {u"-2.5 to 2.5V", 2.5f, rtBipolar2_5, 1},       {u"-1.0 to 1.0V", 1.0f, rtBipolar1, 2},
    {u"-0.5 to 0.5V", 0.5f, rtBipolar0_5, 3},       {u"-0.2 to 0.2V", 0.2f, rtBipolar0_25, 4},
    {u"-0.1 to 0.1V", 0.1f, rtBipolar0_1, 5},       {u"-0.05 to 0.05V", 0.05f, rtBipolar0_05, 6},
    {u"-0.025 to 0.025V", 0.025f, rtBipolar0_025, 7},
};
constexpr std::array<FLOAT, 9> kTqm18Gains = {1, 2, 5, 10, 20, 50, 100, 200, 0.2f};

HRESULT ReportTqm18Channel(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm18Channel, ITqm18Channel::iid, text);
}

// The gain factor of a module channel: the table's entry at its gain code,
// doubled except on a Tremolux/512.
HRESULT DoubledGain(std::span<const FLOAT> gains, LONG code, DeviceType device, FLOAT* gain) noexcept {
  if (!GainFromTable(gains, code, gain)) return VYX_E_INVALID_VALUE;
  if (device != dtTremolux512) *gain *= 2.0f;
  return S_OK;
}

}  // namespace

// ======================= Tqm14 =======================

HRESULT Tqm14Channel::Init() {
  sourceLevel_ = wsl2mA;
  filterHPCutoff_ = wfc100mHz;
  filterLP_ = wfmBypass;
  filterLPCutoff_ = 100000.0f;
  RETURN_IF_FAILED(InitInputChannel());
  return AddNamedRanges(Input().RangeList(), kTqm14Ranges, 0, this);
}

HRESULT Tqm14Channel::get_FilterLP(Tqm14FilterMode* mode) {
  return Deliver(mode, static_cast<Tqm14FilterMode>(filterLP_.load()));
}
HRESULT Tqm14Channel::put_FilterLP(Tqm14FilterMode mode) {
  if (mode < wfmOn || mode > wfmExternal) return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of FilterLP property");
  filterLP_ = mode;
  return S_OK;
}
HRESULT Tqm14Channel::get_FilterLPCutoff(FLOAT* hertz) {
  return Deliver(hertz, filterLPCutoff_);
}
HRESULT Tqm14Channel::put_FilterLPCutoff(FLOAT hertz) {
  filterLPCutoff_ = Clamp(hertz, 30.0f, 100000.0f);
  return S_OK;
}
HRESULT Tqm14Channel::get_FilterHPCutoff(Tqm14FilterCutoff* cutoff) {
  return Deliver(cutoff, static_cast<Tqm14FilterCutoff>(filterHPCutoff_.load()));
}
HRESULT Tqm14Channel::put_FilterHPCutoff(Tqm14FilterCutoff cutoff) {
  if (cutoff != wfc10Hz && cutoff != wfc100mHz)
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of FilterHPCutoff property.");
  filterHPCutoff_ = cutoff;
  return S_OK;
}
HRESULT Tqm14Channel::get_SourceLevel(Tqm14SourceLevel* level) {
  return Deliver(level, static_cast<Tqm14SourceLevel>(sourceLevel_.load()));
}

HRESULT Tqm14Channel::Partner(CComPtr<_IIntTqm14Channel>& partner) {
  LONG number = 0;
  RETURN_IF_FAILED(Core().GetChannelNumber(&number));
  const LONG other = number % 2 == 1 ? number + 1 : number - 1;
  const CComPtr<IAnalogInput> module = ParentAs<IAnalogInput>();
  if (!module) return VYX_E_NULL_POINTER;
  CComPtr<IInputChannels> channels;
  RETURN_IF_FAILED(module->get_Channels(&channels));
  CComPtr<IInputChannel> channel;
  RETURN_IF_FAILED(channels->get_Item(other, &channel));
  return channel.QueryInterface(&partner);
}

HRESULT Tqm14Channel::put_SourceLevel(Tqm14SourceLevel level) {
  if (level < wslOff || level > wsl4mA)
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property.");
  if (level == sourceLevel_) return S_OK;
  // The pair shares one source: off turns both off, on turns an idle partner on.
  CComPtr<_IIntTqm14Channel> partner;
  RETURN_IF_FAILED(Partner(partner));
  Tqm14SourceLevel partnerLevel = wslOff;
  RETURN_IF_FAILED(partner->get_SourceLevel(&partnerLevel));
  if (level == wslOff) RETURN_IF_FAILED(partner->SetSourceLevel(wslOff));
  if (level != wslOff && partnerLevel == wslOff) RETURN_IF_FAILED(partner->SetSourceLevel(level));
  sourceLevel_ = level;
  return S_OK;
}

HRESULT Tqm14Channel::FetchGainCode(LONG* code) {
  return Deliver(code, GainCodeOf(kTqm14Ranges, Input().SelectedType()));
}

HRESULT Tqm14Channel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  return DoubledGain(kDecadeGains, code, Core().FetchDeviceType(), gain);
}

HRESULT Tqm14Channel::VqxSetOptions(LONG handle) {
  FLOAT lp = 0.0f;
  switch (filterLP_) {
    case wfmOn: lp = 1.0f; break;
    case wfmExternal: lp = 2.0f; break;
    case wfmBypass: lp = 0.0f; break;
    default: return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of FilterLP property.");
  }
  const FLOAT cutoff = filterLPCutoff_;
  if (!(cutoff >= 30.0f && cutoff <= 100000.0f))
    return ReportTqm14(VYX_E_OUT_OF_RANGE, "Invalid value of FilterLPCutoff property.");
  const LONG hp = filterHPCutoff_;
  if (hp != wfc10Hz && hp != wfc100mHz) return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of FilterHPCutoff property.");
  FLOAT level = 0.0f;
  if (!SourceLevelValue(sourceLevel_, &level))
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property.");
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  const ChannelOption options[] = {
      {0, lp, "Failed to set FilterLP property."},
      {1, cutoff, "Failed to set FilterLPCutoff property."},
      {2, hp == wfc10Hz ? 1.0f : 0.0f, "Failed to set FilterHPCutoff property."},
      {3, level, "Failed to set SourceLevel property."},
  };
  RETURN_IF_FAILED(SendOptions(handle, hw, options, CLSID_Tqm14Channel, ITqm14Channel::iid));
  // The partner's level goes out too: the pair's source takes the last one sent.
  CComPtr<_IIntTqm14Channel> partner;
  Tqm14SourceLevel partnerLevel = wslOff;
  if (FAILED(Partner(partner)) || FAILED(partner->get_SourceLevel(&partnerLevel))) {
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  FLOAT value = 0.0f;
  if (!SourceLevelValue(partnerLevel, &value))
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property.");
  LONG number = 0;
  RETURN_IF_FAILED(Core().GetChannelNumber(&number));
  const LONG partnerHw = number % 2 == 1 ? hw + 1 : hw - 1;
  if (Hardware().vyxSetOption(handle, partnerHw, 0, 3, value) != VYX_ERROR_NONE)
    return ReportTqm14(VYX_E_SETUP_FAILED, "Failed to set SourceLevel property.");
  return S_OK;
}

HRESULT Tqm14Channel::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(Input().WriteNode(document, node));
  return WriteAttributes(node, {{pkFilterLP, CComVariant(filterLP_.load())},
                                {pkFilterLPCutoff, CComVariant(filterLPCutoff_.load())},
                                {pkFilterHPCutoff, CComVariant(filterHPCutoff_.load())},
                                {pkSourceLevel, CComVariant(sourceLevel_.load())}});
}

HRESULT Tqm14Channel::ConsumeOwnNode(IUnknown* node) {
  RETURN_IF_FAILED(Input().ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Each setting through its put: one it refuses refuses the file.
  const SavedElement saved(own, CLSID_Tqm14Channel, IQvnPersist::iid);
  const SavedDomain any = SavedDomain::Any();
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterLP, any, [&](LONG v) { return put_FilterLP(static_cast<Tqm14FilterMode>(v)); }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkFilterLPCutoff, any, [&](FLOAT hertz) {
    return KeptAsRead<FLOAT>(put_FilterLPCutoff(hertz), filterLPCutoff_, hertz);
  }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterHPCutoff, any,
                                     [&](LONG v) { return put_FilterHPCutoff(static_cast<Tqm14FilterCutoff>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkSourceLevel, any,
                                     [&](LONG v) { return put_SourceLevel(static_cast<Tqm14SourceLevel>(v)); }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ======================= Tqm16 =======================

bool Tqm16Codes(RangeType type, LONG* pgaCode, LONG* iagCode) noexcept {
  for (const Tqm16Range& range : kTqm16Ranges) {
    if (range.type != type) continue;
    *pgaCode = range.pga;
    *iagCode = range.iag;
    return true;
  }
  return false;
}

FLOAT Tqm16IagGain(LONG code) noexcept {
  return code >= 0 && code < static_cast<LONG>(kIagGains.size()) ? kIagGains[static_cast<std::size_t>(code)] : 0.0f;
}
FLOAT Tqm16PgaGain(LONG code) noexcept {
  return code >= 0 && code < static_cast<LONG>(kPgaGains.size()) ? kPgaGains[static_cast<std::size_t>(code)] : 0.0f;
}

HRESULT Tqm16Channel::Init() {
  const HRESULT common = InitInputChannel();
  bridge_ = wbtFullBridge;
  coupling_ = wcDC;
  excitation_ = wev10V;
  lpfMode_ = wlmBypassed;
  inverter_ = 0;
  ssh_ = 0;
  offset_ = 0.0f;
  RETURN_IF_FAILED(common);
  std::vector<RangeType> types;
  for (const Tqm16Range& range : kTqm16Ranges) types.push_back(range.type);
  return AddRanges(types);
}

HRESULT Tqm16Channel::PutChoice(std::atomic<LONG>& field, LONG value, LONG last, const char* refusal) {
  if (value == field) return S_OK;
  if (value < 0 || value > last) return ReportTqm16(VYX_E_INVALID_VALUE, refusal);
  field = value;
  return S_OK;
}

#define QUENDO_TQM16_GET(Name, Type, field)                 \
  HRESULT Tqm16Channel::get_##Name(Type* value) {           \
    return Deliver(value, static_cast<Type>(field.load())); \
  }
QUENDO_TQM16_GET(BridgeTypeSetting, Tqm16BridgeType, bridge_)
QUENDO_TQM16_GET(CouplingSetting, Tqm16Coupling, coupling_)
QUENDO_TQM16_GET(ExcitationVoltageSetting, Tqm16ExcitationVoltage, excitation_)
QUENDO_TQM16_GET(LPFModeSetting, Tqm16LPFMode, lpfMode_)
QUENDO_TQM16_GET(InverterEnabledSetting, VARIANT_BOOL, inverter_)
QUENDO_TQM16_GET(SSHEnabledSetting, VARIANT_BOOL, ssh_)
QUENDO_TQM16_GET(OffsetVoltageSetting, FLOAT, offset_)
#undef QUENDO_TQM16_GET

HRESULT Tqm16Channel::put_BridgeTypeSetting(Tqm16BridgeType type) {
  return PutChoice(bridge_, type, wbtQuarterBridge,
                   "Invalid BridgeTypeSetting: please select FullBridge, HalfBridge, or QuarterBridge.");
}
HRESULT Tqm16Channel::put_CouplingSetting(Tqm16Coupling coupling) {
  return PutChoice(coupling_, coupling, wcAC, "Invalid CouplingSetting: please select either AC or DC.");
}
HRESULT Tqm16Channel::put_ExcitationVoltageSetting(Tqm16ExcitationVoltage voltage) {
  return PutChoice(excitation_, voltage, wev10V, "Invalid setting of ExcitationVoltage in Tqm16Channel.");
}
HRESULT Tqm16Channel::put_LPFModeSetting(Tqm16LPFMode mode) {
  return PutChoice(lpfMode_, mode, wlm1Khz, "Invalid setting of LPFMode: please select either Bypassed, 10Hz, or 1khz..");
}
HRESULT Tqm16Channel::put_InverterEnabledSetting(VARIANT_BOOL enabled) {
  inverter_ = enabled ? 1 : 0;
  return S_OK;
}
HRESULT Tqm16Channel::put_SSHEnabledSetting(VARIANT_BOOL enabled) {
  ssh_ = enabled ? 1 : 0;
  return S_OK;
}
HRESULT Tqm16Channel::put_OffsetVoltageSetting(FLOAT volts) {
  offset_ = Clamp(volts, -3.0f, 3.0f);
  return S_OK;
}

HRESULT Tqm16Channel::FetchGainCode(LONG* code) {
  return Deliver(code, 0);
}

HRESULT Tqm16Channel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  LONG pga = 0;
  LONG iag = 0;
  *gain = Tqm16Codes(Input().SelectedType(), &pga, &iag) ? Tqm16PgaGain(pga) * Tqm16IagGain(iag) : 1.0f;
  return S_OK;
}

HRESULT Tqm16Channel::VqxSetOptions(LONG handle) {
  // Every stored value is checked before anything is sent.
  LONG pga = 0;
  LONG iag = 0;
  if (!Tqm16Codes(Input().SelectedType(), &pga, &iag))
    return ReportTqm16(VYX_E_INVALID_VALUE, "Invalid value of SelectedRange property");
  const LONG lpf = lpfMode_;
  const LONG excitation = excitation_;
  const LONG coupling = coupling_;
  const LONG bridge = bridge_;
  if (lpf < wlmBypassed || lpf > wlm1Khz) return ReportTqm16(VYX_E_INVALID_VALUE, "Invalid value of LPFModeSetting property");
  if (excitation < wev0V || excitation > wev10V)
    return ReportTqm16(VYX_E_INVALID_VALUE, "Invalid value of ExcitationVoltageSetting property");
  if (coupling != wcDC && coupling != wcAC) return ReportTqm16(VYX_E_INVALID_VALUE, "Invalid value of CouplingSetting property");
  if (bridge < wbtFullBridge || bridge > wbtQuarterBridge)
    return ReportTqm16(VYX_E_INVALID_VALUE, "Invalid value of BridgeTypeSetting property");
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  const ChannelOption options[] = {
      {11, static_cast<FLOAT>(pga), "Failed to set PGA gain"},
      {10, static_cast<FLOAT>(iag), "Failed to set IAG gain"},
      {4, 0.0f, "Failed to set OutSource"},
      {6, static_cast<FLOAT>(lpf), "Failed to set LPFModeSetting"},
      {9, static_cast<FLOAT>(excitation) * 4096.0f, "Failed to set ExcitationVoltageSetting"},
      {7, static_cast<FLOAT>(coupling), "Failed to set CouplingSetting"},
      {2, 0.0f, "Failed to set Input Diagnostics"},
      {1, 0.0f, "Failed to set ShuntCalibration"},
      {0, bridge == wbtFullBridge ? 0.0f : 1.0f, "Failed to set BridgeTypeSetting"},
      {5, inverter_ ? 1.0f : 0.0f, "Failed to set InverterEnabledSetting"},
      {8, ssh_ ? 1.0f : 0.0f, "Failed to set SSHEnabledSetting"},
      {3, (offset_.load() + 3.0f) * 682.5f, "Failed to set OffsetVoltageSetting"},
  };
  return SendOptions(handle, hw, options, CLSID_Tqm16Channel, ITqm16Channel::iid);
}

HRESULT Tqm16Channel::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(Input().WriteNode(document, node));
  return WriteAttributes(node, {{pkBridgeTypeSetting, CComVariant(bridge_.load())},
                                {pkCouplingSetting, CComVariant(coupling_.load())},
                                {pkExcitationVoltageSetting, CComVariant(excitation_.load())},
                                {pkLPFModeSetting, CComVariant(lpfMode_.load())},
                                {pkOffsetVoltageSetting, CComVariant(offset_.load())},
                                {pkInverterEnabledSetting, CComVariant(static_cast<SHORT>(inverter_.load()))},
                                {pkSSHEnabledSetting, CComVariant(static_cast<SHORT>(ssh_.load()))}});
}

HRESULT Tqm16Channel::ConsumeOwnNode(IUnknown* node) {
  RETURN_IF_FAILED(Input().ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, CLSID_Tqm16Channel, IQvnPersist::iid);
  const SavedDomain any = SavedDomain::Any();
  RETURN_IF_FAILED(saved.Apply<LONG>(pkBridgeTypeSetting, any,
                                     [&](LONG v) { return put_BridgeTypeSetting(static_cast<Tqm16BridgeType>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkCouplingSetting, any,
                                     [&](LONG v) { return put_CouplingSetting(static_cast<Tqm16Coupling>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkExcitationVoltageSetting, any, [&](LONG v) {
    return put_ExcitationVoltageSetting(static_cast<Tqm16ExcitationVoltage>(v));
  }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkLPFModeSetting, any,
                                     [&](LONG v) { return put_LPFModeSetting(static_cast<Tqm16LPFMode>(v)); }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkOffsetVoltageSetting, any, [&](FLOAT v) { return put_OffsetVoltageSetting(v); }));
  // The two flags are written as 1 or 0.
  RETURN_IF_FAILED(saved.Apply<LONG>(pkInverterEnabledSetting, kSavedOneFlag,
                                     [&](LONG v) { return put_InverterEnabledSetting(static_cast<VARIANT_BOOL>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkSSHEnabledSetting, kSavedOneFlag,
                                     [&](LONG v) { return put_SSHEnabledSetting(static_cast<VARIANT_BOOL>(v)); }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ======================= Tqm18 =======================

HRESULT Tqm18Channel::Init() {
  RETURN_IF_FAILED(InitInputChannel());
  // The ±5 V range (the second) is selected.
  return AddNamedRanges(Input().RangeList(), kTqm18Ranges, 1, this);
}

#define QUENDO_TQM18_CHOICE(Name, Type, field, last, code)                                  \
  HRESULT Tqm18Channel::get_##Name(Type* value) {                                                  \
    return Deliver(value, static_cast<Type>(field.load()));                                        \
  }                                                                                                \
  HRESULT Tqm18Channel::put_##Name(Type value) {                                                   \
    if (value < 0 || value > (last)) return code;                                                  \
    field = value;                                                                                 \
    return S_OK;                                                                                   \
  }
QUENDO_TQM18_CHOICE(FilterLP, Tqm18LPFfilterMode, filterLP_, 2,
                    ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of FilterLP property"))
QUENDO_TQM18_CHOICE(FilterLPCutoff, Tqm18LPFfilterCutoff, filterLPCutoff_, 11,
                    ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of FilterLPCutoff property."))
QUENDO_TQM18_CHOICE(FilterHPCutoff, Tqm18HPFfilterCutoff, filterHPCutoff_, 2,
                    ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of FilterHPCutoff property."))
QUENDO_TQM18_CHOICE(SourceLevel, Tqm18ICPCurrent, sourceLevel_, 1,
                    ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property."))
QUENDO_TQM18_CHOICE(OverRangeEnable, Tqm18OverRangeEnable, overRange_, 1,
                    ReportModelError(VYX_E_INVALID_VALUE, CLSID_Tqm18, ITqm18::iid, "Invalid Over-Range property"))
#undef QUENDO_TQM18_CHOICE

HRESULT Tqm18Channel::get_ICPcurrentSource(LONG* source) {
  return Deliver(source, icpSource_);
}

HRESULT Tqm18Channel::put_ICPcurrentSource(LONG source) {
  icpSource_ = source;
  const CComPtr<IVyxBase> module = ParentAs<IVyxBase>();
  if (!module) return ReportModelError(VYX_E_PRECONDITION, CLSID_Tqm18, ITqm18::iid, "Could not set ICP current. (3)");
  UnitHandle unit(module);
  if (!unit.Found()) return ReportModelError(VYX_E_PRECONDITION, CLSID_Tqm18, ITqm18::iid, "Could not set ICP current. (3)");
  // Applied at once only while the device is locked; otherwise at the next arm.
  if (!unit.Locked()) return S_OK;
  RETURN_IF_FAILED(unit.Acquire());
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  if (Hardware().vyxSetOption(unit.Handle(), hw, 0, 14, source ? 1.0f : 0.0f) != VYX_ERROR_NONE)
    return ReportModelError(VYX_E_SETUP_FAILED, CLSID_Tqm18, ITqm18::iid, "Could not set ICP current. (3)");
  return S_OK;
}

HRESULT Tqm18Channel::ReadStatus(LONG info, LONG* status) {
  if (!status) return VYX_E_NULL_POINTER;
  *status = 0;
  const CComPtr<IVyxBase> module = ParentAs<IVyxBase>();
  if (!module) return S_OK;
  UnitHandle unit(module);
  // A unit that cannot be opened says so: its silence is no "no alert".
  RETURN_IF_FAILED(unit.Acquire());
  LONG hw = 0;
  DWORD value = 0;
  if (FAILED(FetchVqxChannel(&hw)) || Hardware().vyxGetInfo(unit.Handle(), hw, info, &value) != VYX_ERROR_NONE) {
    // A status the unit does not report reads as no alert.
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  *status = static_cast<LONG>(value);
  return S_OK;
}

HRESULT Tqm18Channel::get_PositiveOverRangeStatus(LONG* status) { return ReadStatus(69, status); }
HRESULT Tqm18Channel::get_NegativeOverRangeStatus(LONG* status) { return ReadStatus(70, status); }
HRESULT Tqm18Channel::get_OpenSensorStatus(LONG* status) { return ReadStatus(68, status); }

HRESULT Tqm18Channel::FetchGainCode(LONG* code) {
  return Deliver(code, GainCodeOf(kTqm18Ranges, Input().SelectedType()));
}

HRESULT Tqm18Channel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  return DoubledGain(kTqm18Gains, code, Core().FetchDeviceType(), gain);
}

HRESULT Tqm18Channel::VqxSetOptions(LONG handle) {
  FLOAT lp = 0.0f;
  switch (filterLP_) {
    case tqm18fmBypass: lp = 0.0f; break;
    case tqm18fm2Pole: lp = 2.0f; break;
    case tqm18fm8Pole: lp = 1.0f; break;
    default: return ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of FilterLP property.");
  }
  const LONG cutoff = filterLPCutoff_;
  if (cutoff < 0 || cutoff > 11) return ReportTqm18Channel(VYX_E_OUT_OF_RANGE, "Invalid value of FilterLPCutoff property.");
  const LONG hp = filterHPCutoff_;
  if (hp < 0 || hp > 2) return ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of FilterHPCutoff property.");
  const LONG level = sourceLevel_;
  if (level < 0 || level > 1) return ReportTqm18Channel(VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property.");
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  // The over-range option's result is examined too: a refusal is a failure.
  const ChannelOption options[] = {
      {0, lp, "Failed to set FilterLP property."},
      {1, static_cast<FLOAT>(cutoff), "Failed to set FilterLPCutoff property."},
      {2, static_cast<FLOAT>(hp), "Failed to set FilterHPCutoff property."},
      {3, static_cast<FLOAT>(level), "Failed to set SourceLevel property."},
      {4, overRange_ ? 1.0f : 0.0f, "Failed to set OverRangeEnable property."},
  };
  return SendOptions(handle, hw, options, CLSID_Tqm18Channel, ITqm18Channel::iid);
}

HRESULT Tqm18Channel::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(Input().WriteNode(document, node));
  return WriteAttributes(node, {{pkFilterLP, CComVariant(filterLP_.load())},
                                {pkFilterLPCutoff, CComVariant(filterLPCutoff_.load())},
                                {pkFilterHPCutoff, CComVariant(filterHPCutoff_.load())},
                                {pkSourceLevel, CComVariant(sourceLevel_.load())},
                                {pkOverRangeEnable, CComVariant(overRange_.load())}});
}

HRESULT Tqm18Channel::ConsumeOwnNode(IUnknown* node) {
  RETURN_IF_FAILED(Input().ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, CLSID_Tqm18Channel, IQvnPersist::iid);
  const SavedDomain any = SavedDomain::Any();
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterLP, any,
                                     [&](LONG v) { return put_FilterLP(static_cast<Tqm18LPFfilterMode>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterLPCutoff, any,
                                     [&](LONG v) { return put_FilterLPCutoff(static_cast<Tqm18LPFfilterCutoff>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterHPCutoff, any,
                                     [&](LONG v) { return put_FilterHPCutoff(static_cast<Tqm18HPFfilterCutoff>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkSourceLevel, any, [&](LONG v) {
    RETURN_IF_FAILED(put_SourceLevel(static_cast<Tqm18ICPCurrent>(v)));
    // The unit takes it at the next arm when it is not locked now.
    IgnoreFailure(put_ICPcurrentSource(v));
    return S_OK;
  }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkOverRangeEnable, any,
                                     [&](LONG v) { return put_OverRangeEnable(static_cast<Tqm18OverRangeEnable>(v)); }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ======================= the unit's handle =======================

UnitHandle::UnitHandle(IVyxBase* module) noexcept {
  CComPtr<IVyxBase> parent;
  if (!module || FAILED(module->get_Parent(&parent)) || !parent) return;
  if (FAILED(parent.QueryInterface(&device_)) || FAILED(parent.QueryInterface(&inner_))) {
    device_.Release();
    inner_.Release();
  }
}

UnitHandle::~UnitHandle() {
  if (held_) inner_->ReleaseVqxHandle();
}

bool UnitHandle::Locked() const noexcept {
  VARIANT_BOOL locked = 0;
  return device_ && SUCCEEDED(device_->get_ManualLock(&locked)) && locked;
}

HRESULT UnitHandle::Acquire() noexcept {
  if (!inner_) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(inner_->GetVqxHandle(&handle_));
  held_ = true;
  return S_OK;
}

}  // namespace quendo
