/*
 * Sets up, saves, loads and scans the channels of a Tqm17 module: eight pairs of a voltage and a
 * counter channel, a detection byte and a digital output. Properties are checked and stored first;
 * they reach the unit later, when BuildScanArrays is given a handle and calls VqxSetOptions on the
 * scanned channels. A counter passes on the options of the voltage channel of its input, then its
 * own, then those of its detection setpoints. ConvertScans later walks the same scanned entries,
 * using the column widths BuildScanArrays kept for the run. Loading goes through the same property
 * setters as a caller would, so a saved value meets the same checks.
 */
#include "modules/tqm17.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/create.h"
#include "base/deliver.h"
#include "channels/expansion_device.h"
#include "channels/scannable_ops.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "devices/hardware_api.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

// The limit holds for each detection word on its own, so one counter can carry 16 low-word and 16
// high-word setpoints, 32 together.
constexpr LONG kSetpointsPerWord = 16;

// The three report helpers fix the class and interface an error is filed under, so the checks
// below pass just a code and a text.
HRESULT ReportSetpoint(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_DetectionSetpoint, IDetectionSetpoint::iid, text);
}
HRESULT ReportCounter(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm17ChannelCounter, ITqm17ChannelCounter::iid, text);
}
HRESULT ReportVoltage(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm17ChannelVoltage, ITqm17ChannelVoltage::iid, text);
}

// A failed write drops the node the caller would get.
HRESULT DropOnFailure(HRESULT hr, IQvnPersistNode** node) noexcept {
  // Passing hr through lets a write be wrapped inside RETURN_IF_FAILED. Clearing the pointer after
  // the release keeps the caller from releasing the node a second time.
  if (FAILED(hr) && *node) {
    (*node)->Release();
    *node = nullptr;
  }
  return hr;
}

// ---- the counter's settings ----

struct CounterField {
  UINT key;           // saved under this attribute
  bool flag;          // any value; nonzero stores 1
  LONG first;         // the accepted values otherwise
  LONG last;
  // Null in the flag rows: PutField stores a flag and returns before it would read the text or the
  // bounds.
  const char* refusal;
  // Copied as it is by Init, apart from the mapped channel, which Init then replaces by the
  // channel's own input.
  LONG initial;
};
// By Tqm17ChannelCounter::Field.
constexpr CounterField kCounterFields[] = {
    {pkDebounceTime, false, 0, 16, "Invalid debounce time setting.", wdtNone},
    {pkDebounceEdgeDetection, false, 0, 1,
     "Invalid debounce edge detection: Please select either before or after stable.", dedAfterStable},
    {pkEdgeDetection, false, 0, 1, "Invalid Tqm17 edge detection: Please select either rising or falling edge.",
     wedRisingEdge},
    {pkCounterType, false, 2, 3, "Invalid counter type: Please select either Expansion16bit or Expansion32bit.",
     dctExpansion32bit},
    {pkMappedChannel, false, 0, 15, "Invalid selection of mapped channel.", 0},
    {pkChannelMode, false, 0, 4, "Invalid channel mode: Please select from the enumeration Tqm17ChannelMode.",
     wcmCounter},
    {pkMappedChannelGatingEnabled, true, 0, 0, nullptr, 0},
    {pkTickSize, false, 0, 3, "Invalid setting on tick size.", wts20ns},
    {pkClearOnRead, true, 0, 0, nullptr, 1},
    {pkLatchSignal, false, 0, 1, "Invalid latch signal: please select either MappedChannel or StartofScan.",
     clsStartofScan},
    {pkMappedChannelDecrementOn, true, 0, 0, nullptr, 0},
    {pkCounterChannel, false, 0, 1, "Invalid counter input: please select either MappedChannel or ThisChannel.",
     wciThisChannel},
    {pkTimingInterval, false, 0, 3, "Invalid timing interval.", wti1Period},
    {pkEncoderMode, false, 0, 2, "Invalid encoder mode: Please select either X1, X2, or X4.", wemX1},
    {pkClearOnZ, true, 0, 0, nullptr, 0},
    {pkRollover, true, 0, 0, nullptr, 1},
};
// Rows are found by their Field index, but this checks just their number. A row in the wrong place
// still compiles and gives a field another one's key, range and start value.
static_assert(std::size(kCounterFields) == Tqm17ChannelCounter::kFieldCount);

using C = Tqm17ChannelCounter;
// The saved order around the level and the setpoints' element.
constexpr std::size_t kSavedBeforeSetpoints[] = {C::kDebounceTime, C::kDebounceEdge, C::kEdge, C::kCounterType,
                                                 C::kMappedChannel};
// With the five fields above, these eleven make up all sixteen. A field added to the table must
// also join one of the two lists, or it is neither saved nor loaded; nothing checks this at
// compile time.
constexpr std::size_t kSavedAfterSetpoints[] = {C::kChannelMode,   C::kGating,    C::kTickSize,
                                                C::kRollover,      C::kClearOnRead, C::kLatchSignal,
                                                C::kDecrement,     C::kCounterInput, C::kTimingInterval,
                                                C::kEncoderMode,   C::kClearOnZ};

// The tick length in seconds by TickSize.
constexpr FLOAT kTicks[] = {2e-8f, 2e-7f, 2e-6f, 2e-5f};

// A value of a stored setting sent as it is, checked against its set.
struct CheckedOption {
  // Option number given to vyxSetOption.
  LONG code;
  LONG value;
  // Both bounds are accepted values.
  LONG first;
  LONG last;
  // Reported when the stored value is outside its bounds, before any option in the list is sent.
  const char* invalid;
  // Reported when the unit refuses the option.
  const char* failure;
};

}  // namespace

// ======================= detection setpoints =======================

HRESULT DetectionSetpoint::Init() {
  SetObjectType(otUnknown);
  return SetName(u"Detection Setpoint");
}

// Generates the eight plain getters. Each one casts the stored value to the property's own type
// and leaves the handling of the out pointer to Deliver.
#define QUENDO_SETPOINT_GET(Name, Type, field)              \
  HRESULT DetectionSetpoint::get_##Name(Type* value) {      \
    return Deliver(value, static_cast<Type>(field.load())); \
  }
QUENDO_SETPOINT_GET(DetectionType, DetectionType, type_)
QUENDO_SETPOINT_GET(LowLimit, LONG, low_)
QUENDO_SETPOINT_GET(HighLimit, LONG, high_)
QUENDO_SETPOINT_GET(DetectionWord, DetectionWord, word_)
QUENDO_SETPOINT_GET(UpdateDigitalOnDetections, VARIANT_BOOL, update_)
QUENDO_SETPOINT_GET(DigitalMask, BYTE, mask_)
QUENDO_SETPOINT_GET(DigitalOutput, BYTE, output_)
QUENDO_SETPOINT_GET(DigitalComparator, BYTE, comparator_)
#undef QUENDO_SETPOINT_GET

HRESULT DetectionSetpoint::put_DetectionType(DetectionType type) {
  if (type == type_) return S_OK;
  // The accepted types must stay in step with kControls in DetectionSetpoints::Send, which uses
  // the type as an index.
  if (type < dtBelowLowLimit || type > dtDigitalEQ) return ReportSetpoint(VYX_E_INVALID_VALUE, "Invalid detection setpoint type.");
  type_ = type;
  return S_OK;
}
// Each limit is checked alone and not against the other, so a caller may set the two in either
// order.
HRESULT DetectionSetpoint::put_LowLimit(LONG limit) {
  if (limit < 0 || limit > 65535)
    return ReportSetpoint(VYX_E_OUT_OF_RANGE, "The setpoint's low limit is out of range (0 to 65535).");
  low_ = limit;
  return S_OK;
}
HRESULT DetectionSetpoint::put_HighLimit(LONG limit) {
  if (limit < 0 || limit > 65535)
    return ReportSetpoint(VYX_E_OUT_OF_RANGE, "The setpoint's high limit is out of range (0 to 65535).");
  high_ = limit;
  return S_OK;
}
// Changes the word after asking the counter's collection whether there is room. The way there is
// setpoint, parent counter, collection, internal interface, so the setpoint needs its parent
// before this call.
HRESULT DetectionSetpoint::put_DetectionWord(DetectionWord word) {
  if (word != dwLowWord && word != dwHighWord)
    return ReportSetpoint(VYX_E_INVALID_VALUE, "A setpoint's detection word must be set to either low or high.");
  // At most sixteen setpoints of one counter watch each word.
  const CComPtr<ITqm17ChannelCounter> counter = ParentAs<ITqm17ChannelCounter>();
  if (!counter) return VYX_E_NULL_POINTER;
  CComPtr<IDetectionSetpoints> setpoints;
  RETURN_IF_FAILED(counter->get_DetectionSetpoints(&setpoints));
  CComPtr<_IIntDetectionSetpoints> inner;
  RETURN_IF_FAILED(setpoints.QueryInterface(&inner));
  BOOL remain = FALSE;
  RETURN_IF_FAILED(inner->VerifySetpointsRemain(word, &remain));
  // A setpoint that is already in the collection is counted too. Once sixteen watch a word, even
  // one of those sixteen is refused when it is given the same word again.
  if (!remain) return ReportSetpoint(VYX_E_PRECONDITION, "No setpoints remain for this word (low or high).");
  word_ = word;
  return S_OK;
}
HRESULT DetectionSetpoint::put_UpdateDigitalOnDetections(VARIANT_BOOL update) {
  // Stored as 0 or 1, so VARIANT_TRUE, which is -1, becomes 1. That is also the form that gets
  // saved.
  update_ = update ? 1 : 0;
  return S_OK;
}
HRESULT DetectionSetpoint::put_DigitalMask(BYTE mask) {
  mask_ = mask;
  return S_OK;
}
HRESULT DetectionSetpoint::put_DigitalOutput(BYTE output) {
  output_ = output;
  return S_OK;
}
HRESULT DetectionSetpoint::put_DigitalComparator(BYTE comparator) {
  comparator_ = comparator;
  return S_OK;
}

HRESULT DetectionSetpoint::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  // The node exists from here on, so each later failure has to go through DropOnFailure; the
  // caller then gets either a complete element or null.
  RETURN_IF_FAILED(CreateKeyNode(document, pkDetectionSetpoint, node));
  const std::pair<UINT, CComVariant> attributes[] = {
      {pkDetectionType, CComVariant(type_.load())},
      {pkLowLimit, CComVariant(low_.load())},
      {pkHighLimit, CComVariant(high_.load())},
      {pkDetectionWord, CComVariant(word_.load())},
      {pkUpdateDigitalOnDetections, CComVariant(static_cast<SHORT>(update_.load()))},
      {pkDigitalMask, CComVariant(static_cast<BYTE>(mask_.load()))},
      {pkDigitalOutput, CComVariant(static_cast<BYTE>(output_.load()))},
      {pkDigitalComparator, CComVariant(static_cast<BYTE>(comparator_.load()))},
  };
  // The first failing write releases the node and ends the loop through the return, so no later
  // write meets the cleared pointer.
  for (const auto& [key, value] : attributes) RETURN_IF_FAILED(DropOnFailure(WriteKeyProperty(*node, key, value), node));
  return S_OK;
}

HRESULT DetectionSetpoint::ConsumeOwnNode(IUnknown* node) {
  if (!node) return VYX_E_NULL_POINTER;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Each setting through its put: one it refuses refuses the file.
  const SavedElement saved(own, CLSID_DetectionSetpoint, IQvnPersist::iid);
  // No range is set here because the put methods check these values themselves and report their
  // own texts.
  const SavedDomain any = SavedDomain::Any();
  // The byte settings need their range checked before the cast: their put methods take a BYTE, and
  // 256 would arrive there as 0.
  const SavedDomain byte = SavedDomain::Between(0, 255);
  RETURN_IF_FAILED(saved.Apply<LONG>(pkDetectionType, any,
                                     [&](LONG v) { return put_DetectionType(static_cast<DetectionType>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkLowLimit, any, [&](LONG v) { return put_LowLimit(v); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkHighLimit, any, [&](LONG v) { return put_HighLimit(v); }));
  // An unchanged word skips the put. The setpoint is already in the collection while it loads, so
  // with sixteen on its word the put would count it as well and refuse a valid file.
  RETURN_IF_FAILED(saved.Apply<LONG>(pkDetectionWord, any, [&](LONG v) {
    return v == word_ ? S_OK : put_DetectionWord(static_cast<DetectionWord>(v));
  }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkUpdateDigitalOnDetections, kSavedOneFlag,
                                     [&](LONG v) { return put_UpdateDigitalOnDetections(v); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkDigitalMask, byte, [&](LONG v) { return put_DigitalMask(static_cast<BYTE>(v)); }));
  RETURN_IF_FAILED(
      saved.Apply<LONG>(pkDigitalOutput, byte, [&](LONG v) { return put_DigitalOutput(static_cast<BYTE>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkDigitalComparator, byte,
                                     [&](LONG v) { return put_DigitalComparator(static_cast<BYTE>(v)); }));
  // Clears the thread's COM error object, so that a successful load leaves no error text behind
  // from an earlier step.
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT DetectionSetpoints::Init() {
  return SetName(u"Detection Setpoints Collection");
}

// Makes a setpoint, configures it and appends it. The out pointer is filled last, so a caller sees
// a setpoint just when every step has succeeded.
HRESULT DetectionSetpoints::Add(DetectionType type, DetectionWord word, IDetectionSetpoint** setpoint) {
  if (!setpoint) return VYX_E_NULL_POINTER;
  *setpoint = nullptr;
  return com::Guarded(CLSID_DetectionSetpoints, IDetectionSetpoints::iid, [&]() -> HRESULT {
    // The setpoint's parent is the counter, which is the collection's.
    CComPtr<IUnknown> counter = GetParent();
    CComPtr<DetectionSetpoint> made;
    RETURN_IF_FAILED(CreateChild<DetectionSetpoint>(counter, &made));
    RETURN_IF_FAILED(made->put_DetectionType(type));
    // Done before the append, so the new setpoint is not in the count: with 15 on the word it is
    // accepted as the sixteenth, with 16 it is refused and released without having joined the
    // collection.
    RETURN_IF_FAILED(made->put_DetectionWord(word));
    RETURN_IF_FAILED(AppendItem(static_cast<IDetectionSetpoint*>(made.Get())));
    RETURN_IF_FAILED(RenumberItems());
    *setpoint = made.Detach();
    return S_OK;
  });
}

// Answers whether one more setpoint may watch the given word, by counting those in the collection
// that do.
HRESULT DetectionSetpoints::VerifySetpointsRemain(DetectionWord word, BOOL* remain) {
  if (!remain) return VYX_E_NULL_POINTER;
  *remain = TRUE;
  // With fewer than sixteen setpoints in total neither word can be full, so the items need not be
  // read.
  if (Count() < kSetpointsPerWord) return S_OK;
  LONG watching = 0;
  for (LONG i = 1; i <= Count(); ++i) {
    const CComPtr<IDetectionSetpoint> setpoint = ItemAs<IDetectionSetpoint>(i);
    if (!setpoint) return VYX_E_INDEX_OUT_OF_RANGE;
    DetectionWord watched = dwLowWord;
    RETURN_IF_FAILED(setpoint->get_DetectionWord(&watched));
    // For example, with 10 low and 8 high setpoints the low word counts 10, which is below 16, so
    // room remains although the collection holds 18.
    if (watched == word) ++watching;
  }
  *remain = watching < kSetpointsPerWord ? TRUE : FALSE;
  return S_OK;
}

HRESULT DetectionSetpoints::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return CreateItemsNode(document, pkDetectionSetpoints, Items(), node);
}

// Rebuilds the setpoints from their saved elements. They are appended to what the collection
// holds, which is nothing for a counter that has just been initialised.
HRESULT DetectionSetpoints::ConsumeOwnNode(IUnknown* node) {
  if (!node) return VYX_E_NULL_POINTER;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  std::vector<CComPtr<IQvnPersistNode>> elements;
  RETURN_IF_FAILED(
      SavedElement(own, CLSID_DetectionSetpoints, IQvnPersist::iid).ReadItems(pkDetectionSetpoint, &elements));
  for (const CComPtr<IQvnPersistNode>& child : elements) {
    const SavedElement saved(child, CLSID_DetectionSetpoints, IQvnPersist::iid);
    // Type and word are read ahead of the other settings because Add needs both to make the
    // setpoint.
    LONG type = 0;
    LONG word = 0;
    RETURN_IF_FAILED(saved.Read(pkDetectionType, SavedDomain::Between(dtBelowLowLimit, dtDigitalEQ), &type));
    RETURN_IF_FAILED(saved.Read(pkDetectionWord, SavedDomain::Between(dwLowWord, dwHighWord), &word));
    CComPtr<IDetectionSetpoint> setpoint;
    // A failure here, such as a seventeenth setpoint for one word, is reported as a refusal of the
    // file that names the two attributes behind it.
    if (FAILED(Add(static_cast<DetectionType>(type), static_cast<DetectionWord>(word), &setpoint)))
      return saved.RefuseReference({pkDetectionType, pkDetectionWord});
    // The setpoint now reads its whole element. Type and word come up again but match what Add
    // stored, so they pass without another count.
    RETURN_IF_FAILED(setpoint.As<IQvnPersist>()->ConsumeOwnNode(child));
  }
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// Sends each setpoint's options to the counter's hardware channel. The first error ends the loop,
// and setpoints sent before it stay sent.
HRESULT DetectionSetpoints::Send(LONG handle, LONG hw) {
  // Each word numbers its own setpoints from 1, in collection order.
  LONG low = 0;
  LONG high = 0;
  for (LONG i = 1; i <= Count(); ++i) {
    const CComPtr<IDetectionSetpoint> setpoint = ItemAs<IDetectionSetpoint>(i);
    if (!setpoint) return VYX_E_INDEX_OUT_OF_RANGE;
    DetectionWord word = dwLowWord;
    DetectionType type = dtBelowLowLimit;
    BYTE mask = 0;
    BYTE output = 0;
    BYTE comparator = 0;
    VARIANT_BOOL update = 0;
    LONG lowLimit = 0;
    LONG highLimit = 0;
    RETURN_IF_FAILED(setpoint->get_DetectionWord(&word));
    RETURN_IF_FAILED(setpoint->get_DetectionType(&type));
    RETURN_IF_FAILED(setpoint->get_DigitalMask(&mask));
    RETURN_IF_FAILED(setpoint->get_DigitalOutput(&output));
    RETURN_IF_FAILED(setpoint->get_DigitalComparator(&comparator));
    RETURN_IF_FAILED(setpoint->get_UpdateDigitalOnDetections(&update));
    RETURN_IF_FAILED(setpoint->get_LowLimit(&lowLimit));
    RETURN_IF_FAILED(setpoint->get_HighLimit(&highLimit));
    LONG selector = 0;
    if (word == dwLowWord) {
      // The selector joins the number within the word to a bit for the word. Setpoints watching
      // low, high, low get 0x1001, 0x2001 and 0x1002.
      selector = ++low | 0x1000;
    } else if (word == dwHighWord) {
      selector = ++high | 0x2000;
    } else {
      return ReportSetpoint(VYX_E_INVALID_VALUE, "Invalid value of DetectionWord on a DetectionSetpoint.");
    }
    // Every value is checked before any option of this setpoint is sent.
    if (lowLimit < 0 || lowLimit > 65535)
      return ReportSetpoint(VYX_E_INVALID_VALUE, "Invalid value of LowLimit on a DetectionSetpoint.");
    if (highLimit < 0 || highLimit > 65535)
      return ReportSetpoint(VYX_E_OUT_OF_RANGE, "Invalid value of HighLimit on a DetectionSetpoint.");
    // Indexed by detection type, so its order must follow the enumeration. The codes are not
    // consecutive: the fifth is 8.
    constexpr LONG kControls[] = {1, 2, 3, 4, 8};
    if (type < dtBelowLowLimit || type > dtDigitalEQ)
      return ReportSetpoint(VYX_E_INVALID_VALUE, "Invalid value of DetectionType on a DetectionSetpoint.");
    // The update flag is bit 0x10 on top of the type's code: the fifth type with updates on gives
    // 8 + 0x10 = 0x18.
    const LONG control = kControls[type] + (update ? 0x10 : 0);
    // The control option stands last, so the detection type goes out after the limits and the
    // digital settings; if one of those fails, the control of this setpoint is not sent.
    const struct {
      LONG code;
      LONG value;
      const char* failure;
    } options[] = {
        {22, lowLimit, "Failed to set LowLimit of a DetectionSetpoint."},
        {23, highLimit, "Failed to set HighLimit of a DetectionSetpoint."},
        {24, comparator, "Failed to set DigitalComparator of a DetectionSetpoint."},
        {25, mask, "Failed to set DigitalMask of a DetectionSetpoint."},
        {26, output, "Failed to set DigitalOutput of a DetectionSetpoint."},
        {21, control, "Failed to set DetectControl of a DetectionSetpoint."},
    };
    for (const auto& option : options) {
      // Options travel as FLOAT. The largest limit, 65535, is well within the 24 bits a FLOAT
      // holds exactly.
      if (Hardware().vyxSetOption(handle, hw, selector, option.code, static_cast<FLOAT>(option.value)) != VYX_ERROR_NONE)
        return ReportSetpoint(VYX_E_SETUP_FAILED, option.failure);
    }
  }
  return S_OK;
}

// ======================= channels =======================

template <class Identity, Tqm17ChannelType kind, const CLSID& identity, class... More>
HRESULT Tqm17ChannelOf<Identity, kind, identity, More...>::FetchScanFlags(LONG* flags) {
  if (!flags) return VYX_E_NULL_POINTER;
  // The first entry alone carries bit 0x002, which ConvertScans tests to decide whether a voltage
  // sample needs an offset.
  constexpr LONG kFlags[] = {0x002, 0x401, 0x101, 0x001};  // by Tqm17ChannelType
  *flags = kFlags[kind];
  return S_OK;
}

// The start all Tqm17 channels share: base initialisation, name, and a range list cut down to a
// single range.
template <class Identity, Tqm17ChannelType kind, const CLSID& identity, class... More>
HRESULT Tqm17ChannelOf<Identity, kind, identity, More...>::InitTqm17(std::u16string_view name, RangeType range) {
  RETURN_IF_FAILED(this->InitInputChannel());
  RETURN_IF_FAILED(this->SetName(name));
  Ranges* ranges = this->Input().RangeList();
  if (!ranges) return VYX_E_NULL_POINTER;
  // Whatever ranges the base initialisation brought are removed first, so the range added next is
  // the one choice a user has.
  RETURN_IF_FAILED(ranges->RemoveAll());
  CComPtr<IRange> only;
  RETURN_IF_FAILED(ranges->AddRangeOfType(range, &only));
  // Selected last, because the range has to be in the list before it can be the selected one.
  return this->put_SelectedRange(only);
}

// ---- voltage ----

HRESULT Tqm17ChannelVoltage::Init() {
  coupling_ = wcmDC;
  filter_ = wftBypass;
  // The name takes one digit, which suffices for the positions 1 to 8 the collection hands out:
  // position 3 gives "Voltage Channel 3".
  return InitTqm17(u"Voltage Channel " + std::u16string(1, static_cast<char16_t>(u'0' + Position())), rtBipolar75_6);
}

HRESULT Tqm17ChannelVoltage::get_CouplingMode(Tqm17CouplingMode* mode) {
  return Deliver(mode, static_cast<Tqm17CouplingMode>(coupling_.load()));
}
HRESULT Tqm17ChannelVoltage::put_CouplingMode(Tqm17CouplingMode mode) {
  if (mode == coupling_) return S_OK;
  if (mode < wcmOff || mode > wcmDC)
    return ReportVoltage(VYX_E_INVALID_VALUE, "Invalid coupling mode: Please select either AC, DC, or Off.");
  coupling_ = mode;
  return S_OK;
}
HRESULT Tqm17ChannelVoltage::get_FilterType(Tqm17FilterType* type) {
  return Deliver(type, static_cast<Tqm17FilterType>(filter_.load()));
}
HRESULT Tqm17ChannelVoltage::put_FilterType(Tqm17FilterType type) {
  if (type == filter_) return S_OK;
  // The accepted span matches the four entries of kFilterValues, which VqxSetOptions indexes with
  // the stored type.
  if (type < wftBypass || type > wft30Hz)
    return ReportVoltage(VYX_E_INVALID_VALUE, "Invalid filter type: Please select either 30Hz, 20kHz, 100kHz, or Bypassed.");
  filter_ = type;
  return S_OK;
}

HRESULT Tqm17ChannelVoltage::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  // 10 V over this factor is the ±75.6 V of the channel's range.
  *gain = 0.132275f;
  return S_OK;
}

HRESULT Tqm17ChannelVoltage::VqxSetOptions(LONG handle) {
  // Both settings are copied once, so the values checked below are the values sent even if another
  // thread changes a property meanwhile.
  const LONG coupling = coupling_;
  const LONG filter = filter_;
  if (coupling < wcmOff || coupling > wcmDC) return ReportVoltage(VYX_E_INVALID_VALUE, "Invalid value of CouplingMode property.");
  if (filter < wftBypass || filter > wft30Hz) return ReportVoltage(VYX_E_INVALID_VALUE, "Invalid value of FilterType property.");
  constexpr FLOAT kFilterValues[] = {0.0f, 1.0f, 2.0f, 4.0f};  // 30 Hz goes out as 4
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  // Selector 0 addresses the channel itself; option 1 is the coupling and option 2 the filter.
  // Both values were checked above, so a bad filter stops the call before the coupling is sent.
  if (Hardware().vyxSetOption(handle, hw, 0, 1, static_cast<FLOAT>(coupling)) != VYX_ERROR_NONE)
    return ReportVoltage(VYX_E_SETUP_FAILED, "Failed to set CouplingMode property.");
  if (Hardware().vyxSetOption(handle, hw, 0, 2, kFilterValues[filter]) != VYX_ERROR_NONE)
    return ReportVoltage(VYX_E_SETUP_FAILED, "Failed to set FilterType property.");
  return S_OK;
}

HRESULT Tqm17ChannelVoltage::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  // The input channel's part creates the element; the two settings of this class are then added to
  // it.
  RETURN_IF_FAILED(Input().WriteNode(document, node));
  RETURN_IF_FAILED(DropOnFailure(WriteKeyProperty(*node, pkCouplingMode, CComVariant(coupling_.load())), node));
  return DropOnFailure(WriteKeyProperty(*node, pkFilterType, CComVariant(filter_.load())), node);
}

HRESULT Tqm17ChannelVoltage::ConsumeOwnNode(IUnknown* node) {
  // The common channel settings come first, then the class's own, each through its put so that a
  // value outside the enumeration refuses the file.
  RETURN_IF_FAILED(Input().ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, CLSID_Tqm17ChannelVoltage, IQvnPersist::iid);
  RETURN_IF_FAILED(saved.Apply<LONG>(pkCouplingMode, SavedDomain::Any(),
                                     [&](LONG v) { return put_CouplingMode(static_cast<Tqm17CouplingMode>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterType, SavedDomain::Any(),
                                     [&](LONG v) { return put_FilterType(static_cast<Tqm17FilterType>(v)); }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ---- counter ----

HRESULT Tqm17ChannelCounter::Init() {
  level_ = 1.5f;
  // Written straight into the fields and not through PutField, so the channel mode does not bring
  // its units here; they are set at the end of this method.
  for (std::size_t i = 0; i < kFieldCount; ++i) fields_[i] = kCounterFields[i].initial;
  // Kept from 0 although positions start at 1: the counter at position 3 stores 2, and
  // VqxSetOptions adds the 1 back.
  fields_[kMappedChannel] = Position() - 1;  // its own input
  RETURN_IF_FAILED(InitTqm17(u"Counter Channel " + std::u16string(1, static_cast<char16_t>(u'0' + Position())),
                             rtUserDefined));
  // The counter is the collection's parent. Add passes that parent on to each setpoint, which
  // finds its way back to this collection through it.
  RETURN_IF_FAILED(CreateChild<DetectionSetpoints>(GetUnknown(), &setpoints_));
  SupportedUnits* units = Core().Units();
  // Raw data and counts fit the initial counter mode. They must match what PutField sets for that
  // mode, since storing the same mode again changes nothing.
  RETURN_IF_FAILED(units->RemoveAll());
  RETURN_IF_FAILED(units->Add(utRawData));
  RETURN_IF_FAILED(units->Add(utCounts));
  Core().SetEngrUnitsUnchecked(utCounts);
  return S_OK;
}

void Tqm17ChannelCounter::FinalRelease() noexcept {
  // The collection goes first, while the channel that is its parent is still whole.
  setpoints_.Release();
  Tqm17ChannelOf::FinalRelease();
}

HRESULT Tqm17ChannelCounter::get_Level(FLOAT* volts) {
  return Deliver(volts, level_);
}

HRESULT Tqm17ChannelCounter::put_Level(FLOAT volts) {
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  if (!(volts >= -12.5f && volts <= 12.5f))
    return ReportCounter(VYX_E_OUT_OF_RANGE, "Channel level out of bounds: -12.5 to 12.5 volts.");
  level_ = volts;
  return S_OK;
}

HRESULT Tqm17ChannelCounter::get_DetectionSetpoints(IDetectionSetpoints** setpoints) {
  if (!setpoints) return VYX_E_NULL_POINTER;
  *setpoints = nullptr;
  if (!setpoints_) return VYX_E_NULL_POINTER;
  return setpoints_->QueryInterface(IDetectionSetpoints::iid, reinterpret_cast<void**>(setpoints));
}

// The one way a table field changes after Init, for property setters and for loading. The row
// decides whether the value is a flag or must lie within bounds.
HRESULT Tqm17ChannelCounter::PutField(std::size_t field, LONG value) {
  const CounterField& row = kCounterFields[field];
  if (row.flag) {
    fields_[field] = value ? 1 : 0;
    return S_OK;
  }
  // Storing the present value changes nothing. For the channel mode this matters: the units are
  // not reset, so a unit chosen by the user survives.
  if (value == fields_[field]) return S_OK;
  // The counter type also takes "unknown", which the options then refuse.
  const bool unknownType = field == kCounterType && value == dctUnknown;
  if (!unknownType && (value < row.first || value > row.last)) return ReportCounter(VYX_E_INVALID_VALUE, row.refusal);
  fields_[field] = value;
  if (field != kChannelMode) return S_OK;
  // The mode brings its units: counts, or a time in milliseconds.
  const bool counts = value == wcmCounter || value == wcmEncoder;
  // The second unit of the pair becomes the selected one. Going from counter to period mode, for
  // example, replaces raw data and counts by seconds and milliseconds and selects milliseconds.
  const UnitType units[] = {counts ? utRawData : utSeconds, counts ? utCounts : utMilliseconds};
  Core().SetEngrUnitsUnchecked(counts ? utCounts : utMilliseconds);
  SupportedUnits* supported = Core().Units();
  RETURN_IF_FAILED(supported->RemoveAll());
  for (UnitType unit : units) RETURN_IF_FAILED(supported->Add(unit));
  return S_OK;
}

HRESULT Tqm17ChannelCounter::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  const LONG mode = fields_[kChannelMode];
  const LONG tick = fields_[kTickSize];
  // In the timed modes the raw value is a number of ticks, so the gain is the tick length in
  // seconds: 50000 ticks of 20 ns give 0.001 s. In the other modes the gain is 1 and counts stay
  // counts.
  const bool timed = mode == wcmPeriod || mode == wcmPulseWidth || mode == wcmTiming;
  *gain = timed ? (tick >= 0 && tick <= 3 ? kTicks[tick] : 1.0f) : 1.0f;
  return S_OK;
}

HRESULT Tqm17ChannelCounter::ConvertToOutputUnits(FLOAT value, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  // The value arrives with the gain applied, so timed modes deliver seconds. Just milliseconds
  // need a factor: 0.001 s becomes 1 ms.
  switch (Core().EngrUnits()) {
    case utRawData:
    case utCounts:
    case utSeconds: *result = value; return S_OK;
    case utMilliseconds: *result = value * 1000.0f; return S_OK;
    default: return ReportCounter(VYX_E_INVALID_VALUE, "Cannot convert to desired output units.");
  }
}

HRESULT Tqm17ChannelCounter::ConvertFromOutputUnits(FLOAT value, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  // The inverse of ConvertToOutputUnits; the two must keep the same units and reciprocal factors.
  switch (Core().EngrUnits()) {
    case utRawData:
    case utCounts:
    case utSeconds: *result = value; return S_OK;
    case utMilliseconds: *result = value * 0.001f; return S_OK;
    default: return ReportCounter(VYX_E_INVALID_VALUE, "Cannot convert from desired output units.");
  }
}

// Packs mode and flags into the one value sent as MeasurementMode. The hundreds digit in hex is
// the mode, the low bits are its options. The initial settings give 0x100 for counter mode, 0x01
// for clear on read and 0x04 for 32 bits, so 0x105. The output is written just on success.
HRESULT Tqm17ChannelCounter::MeasurementWord(LONG* word) const {
  const auto invalid = [](const char* text) { return ReportCounter(VYX_E_INVALID_VALUE, text); };
  const LONG latch = fields_[kLatchSignal];
  const LONG input = fields_[kCounterInput];
  // Latch and input are checked in every mode, also in timing mode, which uses neither.
  if (latch != clsMappedChannel && latch != clsStartofScan) return invalid("Invalid value of LatchSignal property.");
  if (input != wciMappedChannel && input != wciThisChannel) return invalid("Invalid value of CounterInput property.");
  const LONG latchBits = latch == clsMappedChannel ? 0x08 : 0;
  const LONG inputBits = input == wciMappedChannel ? 0x40 : 0;
  LONG w = 0;
  switch (fields_[kChannelMode]) {
    case wcmCounter:
      // The rollover bit is inverted: 0x02 is set when rollover is off.
      w = 0x100 + (fields_[kClearOnRead] ? 0x01 : 0) + (fields_[kRollover] ? 0 : 0x02) + latchBits +
          (fields_[kDecrement] ? 0x20 : 0) + inputBits;
      break;
    case wcmPeriod: {
      const LONG interval = fields_[kTimingInterval];
      if (interval < 0 || interval > 3) return invalid("Invalid value of TimingInterval property.");
      // The interval fills the two lowest bits, so its limit of 3 keeps it clear of 0x04, which
      // marks a 32-bit counter.
      w = 0x200 + interval + inputBits;
      break;
    }
    case wcmPulseWidth: w = 0x300 + inputBits; break;
    case wcmTiming: w = 0x400; break;
    case wcmEncoder: {
      const LONG mode = fields_[kEncoderMode];
      if (mode < wemX1 || mode > wemX4) return invalid("Invalid value of EncoderMode property.");
      // Bit 0x20 means clear on Z here, while in counter mode it means counting down; the bits
      // depend on the mode.
      w = 0x500 + mode + latchBits + (fields_[kClearOnZ] ? 0x20 : 0);
      break;
    }
    default: return invalid("Invalid value of ChannelMode property.");
  }
  const LONG type = fields_[kCounterType];
  // The point where an "unknown" counter type, which PutField lets through, is refused.
  if (type != dctExpansion16bit && type != dctExpansion32bit) return invalid("Invalid value of CounterType property.");
  *word = w + (type == dctExpansion32bit ? 0x04 : 0) + (fields_[kGating] ? 0x10 : 0);
  return S_OK;
}

HRESULT Tqm17ChannelCounter::VqxSetOptions(LONG handle) {
  // The voltage channel of the same input goes first.
  const CComPtr<ITqm17> module = ParentAs<ITqm17>();
  CComPtr<ITqm17Channels> channels;
  CComPtr<ITqm17Channel> voltage;
  CComPtr<_IIntScannable> voltageOptions;
  // The collection alternates voltage and counter channels, so the voltage channel of position 3
  // is item 2 * 3 - 1 = 5 and this counter item 6. Changing the order in Tqm17Channels::Init
  // breaks this lookup. The voltage options are sent whether or not that channel is scanned
  // itself.
  if (!module || FAILED(module->get_Channels(&channels)) || FAILED(channels->get_Item(2 * Position() - 1, &voltage)) ||
      FAILED(voltage.QueryInterface(&voltageOptions)) || FAILED(voltageOptions->VqxSetOptions(handle))) {
    return ReportCounter(VYX_E_SETUP_FAILED, "SetVqxOptions: Failed to set options of corresponding voltage channel.");
  }
  // Every stored value is checked before the counter's own options go out.
  LONG word = 0;
  RETURN_IF_FAILED(MeasurementWord(&word));
  const FLOAT level = level_;
  if (!(level >= -12.5f && level <= 12.5f)) return ReportCounter(VYX_E_OUT_OF_RANGE, "Invalid value of Level property.");
  // The order is the sending order, with the measurement mode after the settings it works with.
  // The mapped channel goes out from 1, so stored 0 to 15 becomes 1 to 16. The mode's bounds are
  // its own value because MeasurementWord has already checked it.
  const CheckedOption options[] = {
      {3, fields_[kDebounceTime], 0, 16, "Invalid value of DebounceTime property.", "Failed to set DebounceTime."},
      {4, fields_[kDebounceEdge], 0, 1, "Invalid value of DebounceEdgeDetection property.",
       "Failed to set DebounceEdgeDetection."},
      {5, fields_[kEdge], 0, 1, "Invalid value of EdgeDetection property.", "Failed to set EdgeDetection."},
      {8, fields_[kMappedChannel] + 1, 1, 16, "Invalid value of MappedChannel property.", "Failed to set MappedChannel."},
      {7, fields_[kTickSize], 0, 3, "Invalid value of TickSize property.", "Failed to set TickSize."},
      {6, word, word, word, "", "Failed to set MeasurementMode."},
  };
  // A loop of its own, apart from the sending: a bad value in the last row still stops the call
  // before the first of these options goes out.
  for (const CheckedOption& option : options)
    if (option.value < option.first || option.value > option.last) return ReportCounter(VYX_E_INVALID_VALUE, option.invalid);
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  // The level is option 0 and a FLOAT, which is why it is sent apart from the list of LONG values.
  if (Hardware().vyxSetOption(handle, hw, 0, 0, level) != VYX_ERROR_NONE)
    return ReportCounter(VYX_E_SETUP_FAILED, "Failed to set Level.");
  for (const CheckedOption& option : options) {
    if (Hardware().vyxSetOption(handle, hw, 0, option.code, static_cast<FLOAT>(option.value)) != VYX_ERROR_NONE)
      return ReportCounter(VYX_E_SETUP_FAILED, option.failure);
  }
  // Setpoints go last, to the same hardware channel. Their nonzero selectors keep them apart from
  // the channel's own options, which use selector 0.
  return setpoints_->Send(handle, hw);
}

HRESULT Tqm17ChannelCounter::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(Input().WriteNode(document, node));
  // Writes one table field under its key: flags as SHORT, the other values as LONG.
  const auto write = [&](std::size_t field) {
    const CounterField& row = kCounterFields[field];
    const LONG value = fields_[field];
    return WriteKeyProperty(*node, row.key, row.flag ? CComVariant(static_cast<SHORT>(value)) : CComVariant(value));
  };
  RETURN_IF_FAILED(DropOnFailure(WriteKeyProperty(*node, pkLevel, CComVariant(level_.load())), node));
  for (std::size_t field : kSavedBeforeSetpoints) RETURN_IF_FAILED(DropOnFailure(write(field), node));
  CComPtr<IQvnPersistNode> setpoints;
  // The setpoints form a child element, placed between the two groups of attributes. If it cannot
  // be made or appended, the whole counter element is dropped.
  RETURN_IF_FAILED(DropOnFailure(setpoints_->CreateOwnNode(document, &setpoints), node));
  RETURN_IF_FAILED(DropOnFailure((*node)->AppendNode(setpoints), node));
  for (std::size_t field : kSavedAfterSetpoints) RETURN_IF_FAILED(DropOnFailure(write(field), node));
  return S_OK;
}

HRESULT Tqm17ChannelCounter::ConsumeOwnNode(IUnknown* node) {
  CComPtr<IQvnPersistNode> own;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, CLSID_Tqm17ChannelCounter, IQvnPersist::iid);
  // Loads one table field through PutField. Flags are limited by their saved domain here, since
  // PutField would take any value for them; the other fields are left to its bounds.
  const auto read = [&](std::size_t field) {
    const CounterField& row = kCounterFields[field];
    return saved.Apply<LONG>(row.key, row.flag ? kSavedOneFlag : SavedDomain::Any(),
                             [&](LONG value) { return PutField(field, value); });
  };
  // The mode first: it brings the units the channel's own element names.
  RETURN_IF_FAILED(read(kChannelMode));
  // Must follow the mode: a counter saved in milliseconds would otherwise meet a list holding just
  // raw data and counts.
  RETURN_IF_FAILED(Input().ReadNode(node));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkLevel, SavedDomain::Any(), [&](FLOAT level) { return put_Level(level); }));
  for (std::size_t field : kSavedBeforeSetpoints) RETURN_IF_FAILED(read(field));
  CComPtr<IQvnPersistNode> setpoints;
  RETURN_IF_FAILED(saved.ReadChild(pkDetectionSetpoints, &setpoints));
  RETURN_IF_FAILED(setpoints_->ConsumeOwnNode(setpoints));
  // The mode is read a second time here, but it equals the stored one and PutField returns at
  // once, so the unit restored by ReadNode is kept.
  for (std::size_t field : kSavedAfterSetpoints) RETURN_IF_FAILED(read(field));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ---- the byte channels ----

HRESULT Tqm17ChannelDetector::Init() {
  RETURN_IF_FAILED(InitTqm17(u"Detection Byte Channel", rtUserDefined));
  // The byte is delivered unscaled, so raw data replaces whatever units the common initialisation
  // offered.
  RETURN_IF_FAILED(Core().Units()->RemoveAll());
  RETURN_IF_FAILED(Core().Units()->Add(utRawData));
  Core().SetEngrUnitsUnchecked(utRawData);
  return S_OK;
}

HRESULT Tqm17ChannelDigitalOut::Init() {
  writeValue_ = 0;
  RETURN_IF_FAILED(InitTqm17(u"Digital Output Channel", rtUserDefined));
  // As for the detection byte: raw data is the one unit.
  RETURN_IF_FAILED(Core().Units()->RemoveAll());
  RETURN_IF_FAILED(Core().Units()->Add(utRawData));
  Core().SetEngrUnitsUnchecked(utRawData);
  return S_OK;
}

HRESULT Tqm17ChannelDigitalOut::get_WriteValue(BYTE* value) {
  return Deliver(value, static_cast<BYTE>(writeValue_.load()));
}

HRESULT Tqm17ChannelDigitalOut::put_WriteValue(BYTE value) {
  // Stores the value and sends nothing; Write is what reaches the unit.
  writeValue_ = value;
  return S_OK;
}

// Sends a byte to the module's output port at once. The stored WriteValue is neither used nor
// changed.
HRESULT Tqm17ChannelDigitalOut::Write(BYTE value) {
  LONG hw = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&hw));
  // The handle belongs to the device, two steps up: channel, module, device.
  const CComPtr<IVyxBase> module = ParentAs<IVyxBase>();
  if (!module) return VYX_E_NULL_POINTER;
  CComPtr<IVyxBase> device;
  RETURN_IF_FAILED(module->get_Parent(&device));
  CComPtr<_IIntDevice> owner;
  if (!device || FAILED(device.QueryInterface(&owner))) return VYX_E_NULL_POINTER;
  LONG handle = -1;
  // From here to ReleaseVqxHandle there must be no early return, or the handle taken would not be
  // given back.
  RETURN_IF_FAILED(owner->GetVqxHandle(&handle));
  constexpr LONG kModuleIo = 13;
  constexpr LONG kDigitalOutputPort = 33;
  const LONG e = Hardware().vyxWriteIO(handle, kModuleIo, kDigitalOutputPort, hw, 0, value);
  // Released before the result is looked at, so a refused write gives the handle back too.
  owner->ReleaseVqxHandle();
  // The unit's refusal is the caller's to hear of.
  return ReportHardwareError(e, CLSID_Tqm17ChannelDigitalOut, ITqm17ChannelDigitalOut::iid);
}

HRESULT Tqm17ChannelDigitalOut::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(Input().WriteNode(document, node));
  return DropOnFailure(WriteKeyProperty(*node, pkWriteValue, CComVariant(static_cast<BYTE>(writeValue_.load()))), node);
}

HRESULT Tqm17ChannelDigitalOut::ConsumeOwnNode(IUnknown* node) {
  RETURN_IF_FAILED(Input().ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, CLSID_Tqm17ChannelDigitalOut, IQvnPersist::iid);
  // The range is checked before the cast, which would turn 300 into 44.
  RETURN_IF_FAILED(saved.Apply<LONG>(pkWriteValue, SavedDomain::Between(0, 255),
                                     [&](LONG v) { return put_WriteValue(static_cast<BYTE>(v)); }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ---- the collection ----

namespace {

template <class T>
HRESULT MakeTqm17Channel(IUnknown* module, LONG position, CComPtr<IInputChannel>& channel) {
  CComPtr<T> object(new T());
  RETURN_IF_FAILED(object->FinalConstruct());
  // Parent and number must be in place before Init, which builds the channel's name, and a
  // counter's mapped input, from its position.
  RETURN_IF_FAILED(object->SetParent(module));
  RETURN_IF_FAILED(object->put_ChannelNumber(position));
  RETURN_IF_FAILED(object->Init());
  return object->QueryInterface(IInputChannel::iid, reinterpret_cast<void**>(&channel));
}

}  // namespace

HRESULT Tqm17Channels::Init() {
  SetCollectionType(ctChannels);
  RETURN_IF_FAILED(SetName(u"Tqm17 Channels Collection"));
  const CComPtr<IUnknown> module = GetParent();
  // Each channel's Index is its place in this collection (the module has no
  // collection to ask while this one is being made).
  const auto appendNumbered = [this](const CComPtr<IInputChannel>& channel) -> HRESULT {
    CComPtr<_IIntBase> numbered;
    RETURN_IF_FAILED(channel.QueryInterface(&numbered));
    // Numbered just before the append, so the numbers have no gaps. With every channel made, the
    // pairs take 1 to 16, the detection byte 17 and the digital output 18.
    RETURN_IF_FAILED(numbered->put_ID(Count() + 1));
    return this->AppendItem(channel);
  };
  // Voltage before counter at each position; the counter's VqxSetOptions computes its partner's
  // index from this order.
  for (LONG position = 1; position <= 8; ++position) {
    // A voltage channel that cannot be made is left out; a counter channel may not be.
    CComPtr<IInputChannel> voltage;
    if (SUCCEEDED(MakeTqm17Channel<Tqm17ChannelVoltage>(module, position, voltage))) {
      RETURN_IF_FAILED(appendNumbered(voltage));
    } else {
      // The failure is tolerated, so its error text must not remain for the caller to find.
      SetErrorInfo(0, nullptr);
    }
    CComPtr<IInputChannel> counter;
    RETURN_IF_FAILED(MakeTqm17Channel<Tqm17ChannelCounter>(module, position, counter));
    RETURN_IF_FAILED(appendNumbered(counter));
  }
  CComPtr<IInputChannel> detector;
  // The module has one detection byte and one digital output, so both take position 1 of their
  // kind.
  RETURN_IF_FAILED(MakeTqm17Channel<Tqm17ChannelDetector>(module, 1, detector));
  RETURN_IF_FAILED(appendNumbered(detector));
  CComPtr<IInputChannel> output;
  RETURN_IF_FAILED(MakeTqm17Channel<Tqm17ChannelDigitalOut>(module, 1, output));
  return appendNumbered(output);
}

// ======================= the module =======================

HRESULT Tqm17::BuildScanArrays(LONG handle, bool run, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                               std::vector<DWORD>& flags) {
  // Appends one entry per raw 16-bit column to three arrays that stay in step. A voltage channel
  // followed by a 32-bit counter gives three entries and the widths 1 and 2.
  return com::Guarded(CLSID_Tqm17, ITqm17::iid, [&]() -> HRESULT {
    std::vector<LONG> widths;
    for (const ScannedChannels::Entry& entry : Core().ScannedEntries()) {
      CComPtr<_IIntScannableOps> ops;
      RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
      LONG hw = 0;
      LONG bits = 0;
      RETURN_IF_FAILED(ops->FetchVqxChannel(&hw));
      RETURN_IF_FAILED(ops->FetchScanFlags(&bits));
      channels.push_back(static_cast<DWORD>(hw));
      // The gain entry is 0 for every channel; scaling happens in ConvertScans with FetchGain.
      gains.push_back(0);
      flags.push_back(static_cast<DWORD>(bits));
      // A negative handle asks for the arrays alone; with a real one each scanned channel also
      // sends its options now.
      if (handle >= 0) {
        CComPtr<_IIntScannable> scannable;
        RETURN_IF_FAILED(entry.channel.QueryInterface(&scannable));
        RETURN_IF_FAILED(scannable->VqxSetOptions(handle));
      }
      // A 32-bit counter reads its high word in a second entry.
      CComPtr<ITqm17ChannelCounter> counter;
      DeviceCounterType type = dctExpansion16bit;
      // Channels that are not counters fail the query, which is expected, and count as one column
      // wide.
      if (SUCCEEDED(entry.channel.QueryInterface(&counter))) RETURN_IF_FAILED(counter->get_CounterType(&type));
      const bool wide = counter && type == dctExpansion32bit;
      if (wide) {
        // The same hardware channel again, directly after the low word: ConvertScans expects the
        // high word in the next column.
        channels.push_back(static_cast<DWORD>(hw));
        gains.push_back(0);
        flags.push_back(0x801);
      }
      widths.push_back(wide ? 2 : 1);
    }
    // Just a real run replaces the stored layout. It then stays fixed, so a counter type changed
    // during the run does not shift the columns being converted.
    if (run) {
      const std::lock_guard lock(widthsMutex_);
      runWidths_ = std::move(widths);
    }
    return S_OK;
  });
}

HRESULT Tqm17::ConvertScans(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut) {
  // Null buffers are accepted when there are no scans, so an empty block can still move the two
  // column positions on.
  if (!rawColumnInOut || !columnInOut || (block.scans > 0 && (!block.out || !block.raw))) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_Tqm17, ITqm17::iid, [&]() -> HRESULT {
    const std::vector<ScannedChannels::Entry> entries = Core().ScannedEntries();
    std::vector<LONG> widths;
    {
      // Copied under the lock, so the conversion itself does not hold up BuildScanArrays.
      const std::lock_guard lock(widthsMutex_);
      widths = runWidths_;
    }
    // Without a run's layout (a conversion outside a run) the counters' types now.
    if (widths.size() != entries.size()) {
      widths.clear();
      for (const ScannedChannels::Entry& entry : entries) {
        CComPtr<ITqm17ChannelCounter> counter;
        DeviceCounterType type = dctExpansion16bit;
        if (SUCCEEDED(entry.channel.QueryInterface(&counter))) counter->get_CounterType(&type);
        widths.push_back(counter && type == dctExpansion32bit ? 2 : 1);
      }
    }
    // The caller's positions move past this module before anything is converted. With widths 1, 2
    // and 1 the raw position advances by 4 and the output position by 3.
    LONG raw = *rawColumnInOut;
    LONG total = 0;
    for (LONG width : widths) total += width;
    *rawColumnInOut = raw + total;
    *columnInOut += static_cast<LONG>(entries.size());
    const FLOAT fullScale = IsTenVoltDevice(FetchExpansionDeviceType(*this)) ? 10.0f : 5.0f;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const LONG p = entries[i].position;
      const LONG width = widths[i];
      // Checked per channel before any sample is touched: all its raw columns and its output
      // column must lie inside one row of their buffers.
      if (raw < 0 || raw + width > block.rawStride || p < 0 || p >= block.outStride) return VYX_E_INVALID_VALUE;
      CComPtr<ITqm17Channel> channel;
      CComPtr<_IIntScannable> scaling;
      CComPtr<_IIntScannableOps> ops;
      RETURN_IF_FAILED(entries[i].channel.QueryInterface(&channel));
      RETURN_IF_FAILED(entries[i].channel.QueryInterface(&scaling));
      RETURN_IF_FAILED(entries[i].channel.QueryInterface(&ops));
      Tqm17ChannelType kind = wctVoltage;
      UnitType units = utUnknown;
      FLOAT gain = 1.0f;
      LONG flags = 0;
      // Type, unit, gain and flags are fetched once per channel, so all scans of a block use the
      // same type, gain and flags.
      RETURN_IF_FAILED(channel->get_ChannelType(&kind));
      RETURN_IF_FAILED(channel->get_EngrUnits(&units));
      RETURN_IF_FAILED(ops->FetchGain(&gain));
      RETURN_IF_FAILED(ops->FetchScanFlags(&flags));
      for (LONG k = 0; k < block.scans; ++k) {
        // Raw data is stored scan by scan; this is the channel's first column in scan k.
        const std::int16_t* scan = block.raw + k * block.rawStride + raw;
        FLOAT value = 0.0f;
        bool engineering = true;
        switch (kind) {
          case wctCounter:
            // Low word first, high word second: words 1 and 2 give 2 * 65536 + 1 = 131073. The
            // unsigned casts keep a word above 32767 from turning negative. The sum is made in
            // double, but as a FLOAT counts above 16777216 lose their lowest bits.
            value = width == 2 ? static_cast<FLOAT>(static_cast<std::uint16_t>(scan[1]) * 65536.0 +
                                                    static_cast<std::uint16_t>(scan[0]))
                               : static_cast<FLOAT>(scan[0]);
            value *= gain;
            break;
          case wctDetectionByte:
            // The detection byte is the upper half of the sample: 0x5A03 gives 0x5A, which is 90.
            value = static_cast<FLOAT>((static_cast<std::uint16_t>(scan[0]) >> 8) & 0xFF);
            engineering = false;
            break;
          case wctDigitalOut:
            // The digital output is the lower half: 0x5A03 gives 3.
            value = static_cast<FLOAT>(static_cast<std::uint16_t>(scan[0]) & 0xFF);
            engineering = false;
            break;
          // Full scale over gain is the voltage at sample 32767. On a 10 V unit with gain
          // 0.132275, sample 16384 gives about 37.8 V. Without flag bit 2 the same amount is
          // added, which moves the span to start near zero.
          default:
            // A voltage in raw units is the sample itself.
            value = units == utRawData ? static_cast<FLOAT>(scan[0])
                                       : scan[0] * fullScale / (gain * 32767.0f) + ((flags & 2) ? 0.0f : fullScale / gain);
            break;
        }
        HRESULT step = S_OK;
        // The byte channels and raw units skip the unit conversion, but the user scale in the next
        // step applies to every kind.
        if (engineering && units != utRawData) step = scaling->ConvertToOutputUnits(value, &value);
        if (SUCCEEDED(step)) step = scaling->ConvertToUserScale(value, &value);
        block.out[p + k * block.outStride] = value;
        RETURN_IF_FAILED(step);
      }
      // Moves on by the channel's width, which keeps the raw column right for the channels after a
      // 32-bit counter.
      raw += width;
    }
    return S_OK;
  });
}

}  // namespace quendo
