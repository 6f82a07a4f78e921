#include "conditions/trigger_values.h"

#include <algorithm>
#include <array>

#include "errors/report.h"
#include "quendo/channels.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

using P = ConditionProperty;

// What fills the channel outputs.
enum class Channel : BYTE {
  Untouched,  // left as the caller set them
  Zeros,      // written as 0
  Watched,    // the watched channel's numbers
};

// Which condition values become value 1 and value 2.
enum class Values : BYTE { None, Level, LevelAndHysteresis, Window, PatternAndMask };

struct SingleRow {
  LONG kind;
  LONG source;
  LONG sense;
  Channel channel;
  Values values;
};

// Trigger sources and senses of the hardware API library.
constexpr LONG kImmediate = 0, kSoftware = 1, kTTL = 4, kFirstChannel = 5, kAnalog = 6, kPattern = 8, kScans = 10;
constexpr LONG kRising = 0, kFalling = 1, kAbove = 2, kBelow = 3, kLatchedRising = 4, kLatchedFalling = 5,
               kLatchedAbove = 6, kLatchedBelow = 7, kInside = 8, kOutside = 9;

// clang-format off
constexpr SingleRow kStartSingle[] = {
  {sttImmediate,          kImmediate,    0,               Channel::Untouched, Values::None},
  {sttManual,             kSoftware,     0,               Channel::Zeros,     Values::None},
  {sttTTLRising,          kTTL,          kRising,         Channel::Untouched, Values::None},
  {sttTTLFalling,         kTTL,          kFalling,        Channel::Untouched, Values::None},
  {sttTTLHigh,            kTTL,          kAbove,          Channel::Untouched, Values::None},
  {sttTTLLow,             kTTL,          kBelow,          Channel::Untouched, Values::None},
  {sttLevelAbove,         kAnalog,       kAbove,          Channel::Watched,   Values::Level},
  {sttLevelBelow,         kAnalog,       kBelow,          Channel::Watched,   Values::Level},
  {sttEdgeRising,         kAnalog,       kRising,         Channel::Watched,   Values::LevelAndHysteresis},
  {sttEdgeFalling,        kAnalog,       kFalling,        Channel::Watched,   Values::LevelAndHysteresis},
  // Only Tremolux channels offer the latched kinds, and those units use the
  // multi form; here they answer with the latched senses all the same.
  {sttLatchedLevelAbove,  kAnalog,       kLatchedAbove,   Channel::Watched,   Values::Level},
  {sttLatchedLevelBelow,  kAnalog,       kLatchedBelow,   Channel::Watched,   Values::Level},
  {sttLatchedEdgeRising,  kAnalog,       kLatchedRising,  Channel::Watched,   Values::LevelAndHysteresis},
  {sttLatchedEdgeFalling, kAnalog,       kLatchedFalling, Channel::Watched,   Values::LevelAndHysteresis},
  {sttWindowInside,       kAnalog,       kInside,         Channel::Watched,   Values::Window},
  {sttWindowOutside,      kAnalog,       kOutside,        Channel::Watched,   Values::Window},
  {sttDigitalPatternEQ,   kPattern,      kInside,         Channel::Watched,   Values::PatternAndMask},
  {sttDigitalPatternNE,   kPattern,      kOutside,        Channel::Watched,   Values::PatternAndMask},
  {sttDigitalPatternGT,   kPattern,      kAbove,          Channel::Watched,   Values::PatternAndMask},
  {sttDigitalPatternLT,   kPattern,      kBelow,          Channel::Watched,   Values::PatternAndMask},
  {sttHWLevelAbove,       kFirstChannel, kAbove,          Channel::Watched,   Values::Level},
  {sttHWLevelBelow,       kFirstChannel, kBelow,          Channel::Watched,   Values::Level},
  {sttHWEdgeRising,       kFirstChannel, kRising,         Channel::Watched,   Values::LevelAndHysteresis},
  {sttHWEdgeFalling,      kFirstChannel, kFalling,        Channel::Watched,   Values::LevelAndHysteresis},
};

constexpr SingleRow kStopSingle[] = {
  {sptScanCount,          kScans,        0,               Channel::Zeros,     Values::None},
  {sptManual,             kSoftware,     0,               Channel::Zeros,     Values::None},
  {sptLevelAbove,         kAnalog,       kAbove,          Channel::Watched,   Values::Level},
  {sptLevelBelow,         kAnalog,       kBelow,          Channel::Watched,   Values::Level},
  {sptEdgeRising,         kAnalog,       kRising,         Channel::Watched,   Values::LevelAndHysteresis},
  {sptEdgeFalling,        kAnalog,       kFalling,        Channel::Watched,   Values::LevelAndHysteresis},
  {sptWindowInside,       kAnalog,       kInside,         Channel::Watched,   Values::Window},
  {sptWindowOutside,      kAnalog,       kOutside,        Channel::Watched,   Values::Window},
  {sptDigitalPatternEQ,   kPattern,      kInside,         Channel::Watched,   Values::PatternAndMask},
  {sptDigitalPatternNE,   kPattern,      kOutside,        Channel::Watched,   Values::PatternAndMask},
  {sptDigitalPatternGT,   kPattern,      kAbove,          Channel::Watched,   Values::PatternAndMask},
  {sptDigitalPatternLT,   kPattern,      kBelow,          Channel::Watched,   Values::PatternAndMask},
};

// The multi form: Channel::Zeros means gains 0 and ranges 1 (the acquisition
// kinds), Channel::Untouched all zeros.
constexpr SingleRow kStartMulti[] = {
  {sttImmediate,          kImmediate,    0,               Channel::Zeros,     Values::None},
  {sttManual,             kSoftware,     0,               Channel::Zeros,     Values::None},
  {sttTTLRising,          kTTL,          kRising,         Channel::Untouched, Values::None},
  {sttTTLFalling,         kTTL,          kFalling,        Channel::Untouched, Values::None},
  {sttLevelAbove,         kAnalog,       kAbove,          Channel::Watched,   Values::Level},
  {sttLevelBelow,         kAnalog,       kBelow,          Channel::Watched,   Values::Level},
  {sttEdgeRising,         kAnalog,       kRising,         Channel::Watched,   Values::LevelAndHysteresis},
  {sttEdgeFalling,        kAnalog,       kFalling,        Channel::Watched,   Values::LevelAndHysteresis},
  {sttLatchedEdgeRising,  kAnalog,       kLatchedRising,  Channel::Watched,   Values::LevelAndHysteresis},
  {sttLatchedEdgeFalling, kAnalog,       kLatchedFalling, Channel::Watched,   Values::LevelAndHysteresis},
  {sttLatchedLevelAbove,  kAnalog,       kLatchedAbove,   Channel::Watched,   Values::Level},
  {sttLatchedLevelBelow,  kAnalog,       kLatchedBelow,   Channel::Watched,   Values::Level},
  {sttHWEdgeRising,       kFirstChannel, kRising,         Channel::Watched,   Values::LevelAndHysteresis},
  {sttHWEdgeFalling,      kFirstChannel, kFalling,        Channel::Watched,   Values::LevelAndHysteresis},
  {sttDigitalPatternEQ,   kPattern,      kInside,         Channel::Watched,   Values::PatternAndMask},
  {sttDigitalPatternNE,   kPattern,      kOutside,        Channel::Watched,   Values::PatternAndMask},
};
// clang-format on

constexpr auto kFirstChannelStarts = std::to_array<LONG>({sttHWLevelAbove, sttHWLevelBelow, sttHWEdgeRising,
                                                          sttHWEdgeFalling});

const SingleRow* FindRow(std::span<const SingleRow> rows, LONG kind) noexcept {
  const auto row = std::ranges::find(rows, kind, &SingleRow::kind);
  return row == rows.end() ? nullptr : &*row;
}

HRESULT NotSupported(std::string_view text) {
  return ReportModelError(VYX_E_NOT_SUPPORTED_BY_DEVICE, CLSID_Start, IStart::iid, text);
}

// A stored value as a float (integers become their float).
HRESULT Quantity(const ConditionCore& core, P property, FLOAT* value) {
  if (property == P::Pattern || property == P::Mask) {
    LONG whole = 0;
    RETURN_IF_FAILED(core.GetInteger(property, &whole));
    *value = static_cast<FLOAT>(whole);
    return S_OK;
  }
  return core.GetReal(property, value);
}

// The two values of a row in the condition's own terms.
HRESULT UserValues(const ConditionCore& core, Values values, FLOAT* first, FLOAT* second) {
  *first = *second = 0.0f;
  switch (values) {
    case Values::None:
      return S_OK;
    case Values::Level:
      return Quantity(core, P::Level, first);
    case Values::LevelAndHysteresis:
      RETURN_IF_FAILED(Quantity(core, P::Level, first));
      return Quantity(core, P::Hysteresis, second);
    case Values::Window: {
      FLOAT high = 0.0f;
      FLOAT low = 0.0f;
      RETURN_IF_FAILED(Quantity(core, P::LevelHigh, &high));
      RETURN_IF_FAILED(Quantity(core, P::LevelLow, &low));
      *first = low + (high - low) * 0.5f;
      *second = (high - low) * 0.5f;
      return S_OK;
    }
    case Values::PatternAndMask:
      RETURN_IF_FAILED(Quantity(core, P::Pattern, first));
      return Quantity(core, P::Mask, second);
  }
  return E_UNEXPECTED;
}

// Value 1 and 2 of a row in hardware units; zero and untranslated for None.
HRESULT HardwareValues(const ConditionCore& core, IUnknown* channel, Values values, FLOAT* first, FLOAT* second) {
  RETURN_IF_FAILED(UserValues(core, values, first, second));
  if (values == Values::None) return S_OK;
  RETURN_IF_FAILED(ToHardwareUnits(channel, *first, 1, first));
  if (values == Values::Level) return S_OK;  // value 2 stays 0
  return ToHardwareUnits(channel, *second, 2, second);
}

HRESULT WatchedChannel(IUnknown* parent, _IIntConditionChannel** channel) {
  if (!parent) return VYX_E_NULL_POINTER;
  return parent->QueryInterface(_IIntConditionChannel::iid, reinterpret_cast<void**>(channel));
}

template <class T>
HRESULT AllocateArray(std::size_t count, T** out) {
  *out = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * std::max<std::size_t>(count, 1)));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT ToHardwareUnits(IUnknown* channel, FLOAT value, LONG parameter, FLOAT* result) noexcept {
  if (!channel || !result) return VYX_E_NULL_POINTER;
  CComPtr<_IIntScannable> scannable;
  RETURN_IF_FAILED(channel->QueryInterface(_IIntScannable::iid, reinterpret_cast<void**>(&scannable)));
  FLOAT v = value;
  if (parameter == 1) {
    RETURN_IF_FAILED(scannable->ConvertFromUserScale(v, &v));
    RETURN_IF_FAILED(scannable->ConvertFromOutputUnits(v, &v));
  } else {
    // A width scales but does not move: UserB (and any unit offset) stays out.
    CComPtr<IScannable> user;
    RETURN_IF_FAILED(channel->QueryInterface(IScannable::iid, reinterpret_cast<void**>(&user)));
    VARIANT_BOOL scaled = VARIANT_FALSE;
    RETURN_IF_FAILED(user->get_EnableUserScaling(&scaled));
    if (scaled) {
      FLOAT m = 1.0f;
      RETURN_IF_FAILED(user->get_UserM(&m));
      if (m != 0.0f) v /= m;
    }
    FLOAT origin = 0.0f;
    RETURN_IF_FAILED(scannable->ConvertFromOutputUnits(0.0f, &origin));
    RETURN_IF_FAILED(scannable->ConvertFromOutputUnits(v, &v));
    v -= origin;
  }
  RETURN_IF_FAILED(scannable->ConvertFromHardwareSettings(v, parameter, &v));
  *result = v;
  return S_OK;
}

bool NeedsFirstChannel(LONG startKind) noexcept {
  return std::ranges::find(kFirstChannelStarts, startKind) != kFirstChannelStarts.end();
}

HRESULT FetchSingleTrigger(const ConditionCore& core, IUnknown* parent, SingleTrigger* trigger) noexcept {
  if (!trigger) return VYX_E_NULL_POINTER;
  const bool start = core.Family().objectType == otStart;
  if (start && core.Kind() == sttMultipleChannel) {
    return NotSupported("This device does not support a multiple-channels start condition.");
  }
  const SingleRow* row = FindRow(start ? std::span<const SingleRow>(kStartSingle) : kStopSingle, core.Kind());
  if (!row) return E_UNEXPECTED;
  SingleTrigger result = *trigger;
  if (row->channel == Channel::Watched) {
    CComPtr<_IIntConditionChannel> channel;
    RETURN_IF_FAILED(WatchedChannel(parent, &channel));
    RETURN_IF_FAILED(channel->FetchVqxChannel(&result.channel));
    RETURN_IF_FAILED(channel->FetchGainCode(&result.gain));
    RETURN_IF_FAILED(channel->FetchScanFlags(&result.flags));
    RETURN_IF_FAILED(channel->get_ChannelWord(&result.channelType));
  } else if (row->channel == Channel::Zeros) {
    result.channel = result.gain = result.flags = result.channelType = 0;
  }
  result.source = row->source;
  result.sense = row->sense;
  RETURN_IF_FAILED(HardwareValues(core, parent, row->values, &result.value1, &result.value2));
  *trigger = result;
  return S_OK;
}

HRESULT FetchTriggerMember(const ConditionCore& core, IUnknown* parent, TriggerMember* member) noexcept {
  if (!member) return VYX_E_NULL_POINTER;
  const SingleRow* row = FindRow(kStartMulti, core.Kind());
  if (!row) return NotSupported("This device does not support this start condition.");
  TriggerMember result;
  result.source = row->source;
  result.sense = row->sense;
  if (row->channel == Channel::Watched) {
    CComPtr<_IIntConditionChannel> channel;
    RETURN_IF_FAILED(WatchedChannel(parent, &channel));
    RETURN_IF_FAILED(channel->FetchVqxChannel(&result.channel));
    RETURN_IF_FAILED(channel->FetchGainCode(&result.gain));
    result.range = 1;
  } else if (row->channel == Channel::Zeros) {
    result.range = 1;
  }
  RETURN_IF_FAILED(HardwareValues(core, parent, row->values, &result.value1, &result.value2));
  *member = result;
  return S_OK;
}

HRESULT HandOutMembers(const std::vector<TriggerMember>& members, LONG* count, LONG** sources, LONG** gains,
                       LONG** ranges, LONG** senses, FLOAT** values1, FLOAT** values2, LONG** channels,
                       LONG** operators) noexcept {
  if (!count || !sources || !gains || !ranges || !senses || !values1 || !values2 || !channels || !operators)
    return VYX_E_NULL_POINTER;
  const std::size_t n = members.size();
  *count = 0;
  LONG** longs[] = {sources, gains, ranges, senses, channels, operators};
  FLOAT** floats[] = {values1, values2};
  for (LONG** array : longs) *array = nullptr;
  for (FLOAT** array : floats) *array = nullptr;
  // Arrays handed out so far stay with the caller, who frees what is not null.
  for (LONG** array : longs) RETURN_IF_FAILED(AllocateArray(n, array));
  for (FLOAT** array : floats) RETURN_IF_FAILED(AllocateArray(n, array));
  for (std::size_t i = 0; i < n; ++i) {
    (*sources)[i] = members[i].source;
    (*gains)[i] = members[i].gain;
    (*ranges)[i] = members[i].range;
    (*senses)[i] = members[i].sense;
    (*values1)[i] = members[i].value1;
    (*values2)[i] = members[i].value2;
    (*channels)[i] = members[i].channel;
    (*operators)[i] = members[i].op;
  }
  *count = static_cast<LONG>(n);
  return S_OK;
}

}  // namespace quendo
