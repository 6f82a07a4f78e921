/*
 * Settings of the Tqm14, Tqm16 and Tqm18 modules live in member fields that the puts check or
 * clamp, and reach the unit as numbered module options. SetVqxConfig sends them on a handle its
 * caller already holds, after the base class has sent its own part. Update, the Tqm18 excitation
 * calls, its current sources and its status reads instead take a handle through UnitHandle for the
 * length of one call. CreateOwnNode and ConsumeOwnNode save and restore the same fields, with the
 * values read back passing through the puts except for the Tqm18 current source mask.
 */
#include "modules/module_classes.h"

#include <cmath>

#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "conditions/condition_persist.h"
#include "devices/hardware_api.h"
#include "errors/report.h"
#include "modules/module_channels.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

// A value clamped to [low, high]; a NaN takes the low end.
FLOAT Clamp(FLOAT value, FLOAT low, FLOAT high) noexcept {
  // Written as a negated comparison so that a NaN, for which every ordered comparison is false,
  // leaves here with the low end instead of passing through.
  if (!(value > low)) return low;
  // With the bounds 20 and 100000, a value of 5 becomes 20, 440 stays 440 and 200000 becomes
  // 100000.
  return value >= high ? high : value;
}

// One module option (target 1, the module) at the module's first channel.
struct ModuleOption {
  // The option number, as vyxSetOption takes it.
  LONG code;
  // A float even for modes and switches, because vyxSetOption is given the value in that form;
  // callers cast their LONG settings.
  FLOAT value;
  // The text reported when this one option is refused, so the error can name the setting that
  // failed.
  const char* failure;
};
// Sends the options strictly in list order, so a list is also a sequence: the same code may appear
// twice with different values. The first refusal ends the loop and is reported under the given
// class and interface; options sent before it stay sent, as nothing is rolled back. The target
// comes from the caller: the Tqm14 and Tqm18 pass 1, the Tqm16 passes 0.
HRESULT SendModuleOptions(LONG handle, LONG channel, LONG target, std::initializer_list<ModuleOption> options,
                          const CLSID& identity, const IID& iid) noexcept {
  for (const ModuleOption& option : options) {
    if (Hardware().vyxSetOption(handle, channel, target, option.code, option.value) != VYX_ERROR_NONE)
      return ReportModelError(VYX_E_SETUP_FAILED, identity, iid, option.failure);
  }
  return S_OK;
}

// For use after a base class has created the node and a later write may have failed. On failure
// the node is released and the caller's pointer nulled, so no half-written node gets out and none
// is leaked; on success the node is left with the caller. The code passes through unchanged, and
// node itself must not be null.
HRESULT DropNodeOnFailure(HRESULT hr, IQvnPersistNode** node) noexcept {
  if (FAILED(hr) && *node) {
    (*node)->Release();
    *node = nullptr;
  }
  return hr;
}

// ---- Tqm14 ----

HRESULT ReportTqm14(HRESULT code, std::string_view text) noexcept {
  // Binds the error to the Tqm14 class and interface, so callers supply just the code and the
  // text.
  return ReportModelError(code, CLSID_Tqm14, ITqm14::iid, text);
}

// ---- Tqm18 ----

HRESULT ReportTqm18(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm18, ITqm18::iid, text);
}
// Shared by the puts of the start frequency, end frequency, sweep time and buffer size, so the
// text alone does not tell which of the four refused.
constexpr const char* kFrequencyText = "Invalid value of Excitation Frequency property";

}  // namespace

// ======================= Tqm14 =======================

HRESULT Tqm14::get_ExcitationWaveform(Tqm14ExcitationWaveform* waveform) {
  return Deliver(waveform, static_cast<Tqm14ExcitationWaveform>(waveform_.load()));
}
HRESULT Tqm14::put_ExcitationWaveform(Tqm14ExcitationWaveform waveform) {
  // Storing the value already held succeeds at once, before the check of the two allowed
  // waveforms.
  if (waveform == waveform_) return S_OK;
  if (waveform != wewRandom && waveform != wewSine)
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property.");
  waveform_ = waveform;
  return S_OK;
}
HRESULT Tqm14::get_ExcitationFreq(FLOAT* hertz) {
  return Deliver(hertz, frequency_);
}
HRESULT Tqm14::put_ExcitationFreq(FLOAT hertz) {
  // Out-of-range input is not refused but moved to the nearest bound, so a caller that needs the
  // value in force has to read it back.
  frequency_ = Clamp(hertz, 20.0f, 100000.0f);
  return S_OK;
}
HRESULT Tqm14::get_ExcitationAmplitude(FLOAT* volts) {
  return Deliver(volts, amplitude_);
}
HRESULT Tqm14::put_ExcitationAmplitude(FLOAT volts) {
  // The bound is the waveform's: a random signal stays lower than a sine.
  const LONG waveform = waveform_;
  // Without a known waveform there is no bound to choose, so the put refuses and the stored
  // amplitude stays as it was.
  if (waveform != wewRandom && waveform != wewSine)
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property");
  // A request for 5 V is stored as 5 under a sine but as 1.7 under a random signal. The waveform
  // therefore has to be set before the amplitude.
  amplitude_ = Clamp(volts, 0.0f, waveform == wewSine ? 10.0f : 1.7f);
  return S_OK;
}
HRESULT Tqm14::get_ExcitationOffset(FLOAT* volts) {
  return Deliver(volts, offset_);
}
HRESULT Tqm14::put_ExcitationOffset(FLOAT volts) {
  // The offset may be negative: -7 becomes -5, and a NaN also becomes -5.
  offset_ = Clamp(volts, -5.0f, 5.0f);
  return S_OK;
}

// Sends the module's excitation after the base configuration. The waveform is checked before the
// first module option goes out, so an unknown one leaves these options untouched. Code 9, which
// applies the source, comes last so that waveform, frequency, amplitude and offset are already in
// place.
HRESULT Tqm14::SetVqxConfig(LONG handle) {
  RETURN_IF_FAILED(AnalogInput::SetVqxConfig(handle));
  LONG channel = 0;
  RETURN_IF_FAILED(FetchFirstVqxChannel(&channel));
  const LONG waveform = waveform_;
  if (waveform != wewRandom && waveform != wewSine)
    return ReportTqm14(VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property.");
  FLOAT amplitude = 0.0f;
  RETURN_IF_FAILED(get_ExcitationAmplitude(&amplitude));
  return SendModuleOptions(handle, channel, 1,
                           {{5, waveform == wewSine ? 1.0f : 0.0f, "Failed to set Waveform."},
                            {6, frequency_.load(), "Failed to set ExcitationFreq."},
                            {7, amplitude, "Failed to set ExcitationAmplitude."},
                            {8, offset_.load(), "Failed to set ExcitationOffset."},
                            {9, 1.0f, "Failed to apply excitation source."}},
                           CLSID_Tqm14, ITqm14::iid);
}

// Pushes the current settings of all eight channels and of the module to the unit outside a run.
// It needs a manually locked device and refuses otherwise.
HRESULT Tqm14::Update() {
  CComPtr<IVyxBase> self;
  RETURN_IF_FAILED(QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&self)));
  // Lives until the method returns, so the handle taken below is given back on each early return
  // as well.
  UnitHandle unit(self);
  if (!unit.Locked()) {
    return ReportTqm14(VYX_E_PRECONDITION,
                       "Tqm14 Update: You must first Manually Lock the Tremolux before calling this method.");
  }
  RETURN_IF_FAILED(unit.Acquire());
  CComPtr<IInputChannels> channels;
  RETURN_IF_FAILED(get_Channels(&channels));
  // Channel items are counted from 1. The channels' own options go out first, then the module's
  // through SetVqxConfig; a failure stops the sequence with the earlier channels already updated.
  for (LONG i = 1; i <= 8; ++i) {
    CComPtr<IInputChannel> channel;
    RETURN_IF_FAILED(channels->get_Item(i, &channel));
    CComPtr<_IIntScannable> scannable;
    RETURN_IF_FAILED(channel.QueryInterface(&scannable));
    RETURN_IF_FAILED(scannable->VqxSetOptions(unit.Handle()));
  }
  // Goes through the same path as a normal configuration, so a setting added there is sent by
  // Update too.
  RETURN_IF_FAILED(SetVqxConfig(unit.Handle()));
  // Arming and disarming makes the unit take up the settings without a run.
  RETURN_IF_FAILED(ReportHardwareError(Hardware().vyxArm(unit.Handle()), CLSID_Tqm14, ITqm14::iid));
  return ReportHardwareError(Hardware().vyxDisarm(unit.Handle()), CLSID_Tqm14, ITqm14::iid);
}

HRESULT Tqm14::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(AnalogInput::CreateOwnNode(document, node));
  // Each write runs only if the one before succeeded, so hr keeps the first failure for
  // DropNodeOnFailure.
  HRESULT hr = WriteKeyProperty(*node, pkExcitationAmplitude, CComVariant(amplitude_.load()));
  if (SUCCEEDED(hr)) hr = WriteKeyProperty(*node, pkExcitationFreq, CComVariant(frequency_.load()));
  if (SUCCEEDED(hr)) hr = WriteKeyProperty(*node, pkExcitationOffset, CComVariant(offset_.load()));
  if (SUCCEEDED(hr)) hr = WriteKeyProperty(*node, pkExcitationWaveform, CComVariant(waveform_.load()));
  return DropNodeOnFailure(hr, node);
}

// Restores the base part first, then the excitation. The waveform comes before the amplitude
// because it sets the amplitude's bound: a saved sine of 8 V applied while the field still says
// random would be clamped to 1.7 and no longer match what was read.
HRESULT Tqm14::ConsumeOwnNode(IUnknown* node) {
  RETURN_IF_FAILED(AnalogInput::ConsumeOwnNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Each setting through its put: one it refuses refuses the file.
  const SavedElement saved(own, CLSID_Tqm14, IQvnPersist::iid);
  const SavedDomain any = SavedDomain::Any();
  RETURN_IF_FAILED(saved.Apply<LONG>(pkExcitationWaveform, any, [&](LONG v) {
    return put_ExcitationWaveform(static_cast<Tqm14ExcitationWaveform>(v));
  }));
  // The puts clamp: a value they would change this system never wrote.
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkExcitationAmplitude, any, [&](FLOAT v) {
    // The put itself succeeds even when it clamps, so the field is compared with the value read to
    // notice a change.
    return KeptAsRead<FLOAT>(put_ExcitationAmplitude(v), amplitude_, v);
  }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkExcitationFreq, any, [&](FLOAT v) {
    return KeptAsRead<FLOAT>(put_ExcitationFreq(v), frequency_, v);
  }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkExcitationOffset, any, [&](FLOAT v) {
    return KeptAsRead<FLOAT>(put_ExcitationOffset(v), offset_, v);
  }));
  // Clears the thread's COM error object, so a successful load does not leave behind an error set
  // along the way.
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ======================= Tqm16 =======================

HRESULT Tqm16::SetVqxConfig(LONG handle) {
  RETURN_IF_FAILED(AnalogInput::SetVqxConfig(handle));
  LONG channel = 0;
  RETURN_IF_FAILED(FetchFirstVqxChannel(&channel));
  // Code 12 is sent twice on purpose, with 0 and then with 3: the value selects the action, as the
  // two failure texts show. The entries are separate commands and cannot be merged into one.
  return SendModuleOptions(handle, channel, 0,
                           {{12, 0.0f, "Error setting Tqm16 Immediate mode: Apply Excitation Source"},
                            {12, 3.0f, "Error setting Tqm16 Immediate mode: Fan On"}},
                           CLSID_Tqm16, ITqm16::iid);
}

// ======================= Tqm18 =======================

template <class Operation>
HRESULT Tqm18::OnFirstChannel(Operation&& operation) {
  // Runs an operation with a fresh device handle and the number of the module's first channel, and
  // returns its result. The handle is valid only inside the operation, since unit gives it back on
  // return; it must not be kept. If the handle or the channel cannot be had, the operation never
  // runs.
  CComPtr<IVyxBase> self;
  RETURN_IF_FAILED(QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&self)));
  UnitHandle unit(self);
  RETURN_IF_FAILED(unit.Acquire());
  LONG channel = 0;
  RETURN_IF_FAILED(FetchFirstVqxChannel(&channel));
  return operation(unit.Handle(), channel);
}

// Generates a getter that loads the field once and casts it to the property's type, so
// enumerations can be held as plain numbers.
#define QUENDO_TQM18_GET(Name, Type, field)                 \
  HRESULT Tqm18::get_##Name(Type* value) {                  \
    return Deliver(value, static_cast<Type>(field.load())); \
  }
QUENDO_TQM18_GET(ExcitationMode, Tqm18ExcitationMode, mode_)
QUENDO_TQM18_GET(ExcitationFreq, FLOAT, frequency_)
QUENDO_TQM18_GET(ExcitationEndFreq, FLOAT, endFrequency_)
QUENDO_TQM18_GET(ExcitationSweepTime, FLOAT, sweepTime_)
QUENDO_TQM18_GET(ExcitationBufferSize, LONG, bufferSize_)
QUENDO_TQM18_GET(OverRangeLevel, FLOAT, overRangeLevel_)
QUENDO_TQM18_GET(ExcitationAmplitude, Tqm18Amplitude, amplitude_)
QUENDO_TQM18_GET(ExcitationBufferPosition, LONG, bufferPosition_)
QUENDO_TQM18_GET(ICPsourceControl, LONG, icpMask_)
#undef QUENDO_TQM18_GET

// A put that stores the value only inside [low, high] (a NaN is outside).
#define QUENDO_TQM18_PUT(Name, Type, field, low, high, text)                                   \
  HRESULT Tqm18::put_##Name(Type value) {                                                      \
    if (!(value >= (low) && value <= (high))) return ReportTqm18(VYX_E_INVALID_VALUE, text);   \
    field = value;                                                                             \
    return S_OK;                                                                               \
  }
QUENDO_TQM18_PUT(ExcitationMode, Tqm18ExcitationMode, mode_, 0, 1, "Invalid value of ExcitationWaveform property.")
QUENDO_TQM18_PUT(ExcitationFreq, FLOAT, frequency_, 1.0f, 5000.0f, kFrequencyText)
QUENDO_TQM18_PUT(ExcitationEndFreq, FLOAT, endFrequency_, 1.0f, 5000.0f, kFrequencyText)
QUENDO_TQM18_PUT(ExcitationSweepTime, FLOAT, sweepTime_, 1.0f, 5000.0f, kFrequencyText)
QUENDO_TQM18_PUT(ExcitationBufferSize, LONG, bufferSize_, 1, 1280, kFrequencyText)
QUENDO_TQM18_PUT(OverRangeLevel, FLOAT, overRangeLevel_, 1.0f, 100.0f, "Invalid Over-Range level property")
QUENDO_TQM18_PUT(ExcitationAmplitude, Tqm18Amplitude, amplitude_, 0, 7, "Invalid value of Excitation Amplitude property")
#undef QUENDO_TQM18_PUT

HRESULT Tqm18::put_ICPsourceControl(LONG mask) {
  // Stored before the unit is contacted, so the new mask remains the property's value even if
  // sending it fails.
  icpMask_ = mask;
  return OnFirstChannel([mask](LONG handle, LONG channel) -> HRESULT {
    // One source per channel: bit k is channel k + 1's.
    for (LONG k = 0; k < 8; ++k) {
      // A mask of 5, binary 101, turns on the sources of channels 1 and 3 and turns the other six
      // off. Both states are sent, so a source that was on before is switched off when its bit is
      // clear.
      const FLOAT on = (mask >> k) & 1 ? 1.0f : 0.0f;
      // Channel numbers are counted on from the module's first one, so the eight channels have to
      // be consecutive on the unit. A refusal ends the loop with the lower channels already
      // switched.
      if (Hardware().vyxSetOption(handle, channel + k, 0, 14, on) != VYX_ERROR_NONE)
        return ReportTqm18(VYX_E_SETUP_FAILED, "Could not set ICP current.");
    }
    return S_OK;
  });
}

// Reads one status value from the unit, addressed at the module's first channel. Two kinds of
// failure differ: a unit that cannot be opened returns its error, while a value that cannot be
// read gives 0 and success. In both cases status has been zeroed first.
HRESULT Tqm18::ReadStatus(LONG info, LONG* status) {
  if (!status) return VYX_E_NULL_POINTER;
  *status = 0;
  CComPtr<IVyxBase> self;
  RETURN_IF_FAILED(QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&self)));
  UnitHandle unit(self);
  // A unit that cannot be opened says so: its silence is no "no alert".
  RETURN_IF_FAILED(unit.Acquire());
  LONG channel = 0;
  DWORD value = 0;
  if (FAILED(FetchFirstVqxChannel(&channel)) ||
      Hardware().vyxGetInfo(unit.Handle(), channel, info, &value) != VYX_ERROR_NONE) {
    // A status the unit does not report reads as no alert.
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  *status = static_cast<LONG>(value);
  return S_OK;
}

// The three status getters differ only in the information code they ask for; the unit's number is
// handed on as it is.
HRESULT Tqm18::get_PositiveOverRangeStatus(LONG* status) { return ReadStatus(85, status); }
HRESULT Tqm18::get_NegativeOverRangeStatus(LONG* status) { return ReadStatus(86, status); }
HRESULT Tqm18::get_OpenSensorStatus(LONG* status) { return ReadStatus(84, status); }

// Loads a table of frequencies into the module one at a time and then starts it. All arguments and
// the amplitude are checked before the first option is sent, so a refused call leaves the unit as
// it was. The caller must hold the handle for the whole loop.
HRESULT Tqm18::Sweep(LONG handle, LONG channel, FLOAT begin, FLOAT end, FLOAT seconds) {
  // The ranges are tested as "inside" and then negated, so a NaN is refused too.
  if (!(begin >= 1.0f && begin <= 5000.0f && end >= 1.0f && end <= 5000.0f))
    return ReportTqm18(VYX_E_INVALID_VALUE, "Invalid value of Excitation Frequency parameter");
  if (!(seconds >= 0.1f && seconds <= 86.0f))
    return ReportTqm18(VYX_E_INVALID_VALUE, "Invalid value of Excitation Time parameter");
  // Equal ends would make the step 0 and every table entry the same.
  if (begin == end) return ReportTqm18(VYX_E_INVALID_VALUE, "Frequency parameters can not be equal!");
  const LONG amplitude = amplitude_;
  if (amplitude < tqm18amp10v || amplitude > tqm18amp0_0v)
    return ReportTqm18(VYX_E_INVALID_VALUE, "Invalid value of Excitation Sweep Frequencies parameter (amplitude)");
  // Copied once, so a put from another thread cannot change the number of steps midway. The put
  // accepts 1 to 1280, which keeps zero out of the divisions below.
  const LONG steps = bufferSize_;
  // From 100 to 1100 Hz in 10 steps the step is 100, and the entries are 100, 200 and so on up to
  // 1000: the table starts at begin and stops one step short of end. The step is kept positive;
  // the loop picks the direction.
  const FLOAT step = std::fabs(begin - end) / static_cast<FLOAT>(steps);
  // Both times go out in microseconds: 2 seconds in 10 steps sends 2000000 for the whole sweep and
  // 200000 for each step.
  const FLOAT micros = seconds * 1000000.0f;
  constexpr const char* kFailure = "Failed to set Excitation Sweep Frequencies.";
  RETURN_IF_FAILED(SendModuleOptions(handle, channel, 1,
                                     {{5, 1.0f, kFailure},
                                      {12, 4.0f, kFailure},
                                      {8, micros, kFailure},
                                      {9, micros / static_cast<FLOAT>(steps), kFailure},
                                      {13, 1.0f, kFailure},
                                      {7, static_cast<FLOAT>(amplitude), kFailure}},
                                     CLSID_Tqm18, ITqm18::iid));
  // Counts the entries sent so far. ExcitationBufferPosition reads it, so it shows progress during
  // the loop and, after a failure, how many entries got through.
  bufferPosition_ = 0;
  FLOAT f = begin;
  for (LONG i = 0; i < steps; ++i) {
    // Each frequency is followed at once by code 12 with 3, as a pair; sending all the frequencies
    // first would leave just the last one standing when that command arrives.
    RETURN_IF_FAILED(SendModuleOptions(handle, channel, 1, {{6, f, kFailure}, {12, 3.0f, kFailure}}, CLSID_Tqm18,
                                       ITqm18::iid));
    ++bufferPosition_;
    f = begin < end ? f + step : f - step;
  }
  // Sent only when the whole table is loaded.
  RETURN_IF_FAILED(SendModuleOptions(handle, channel, 1, {{12, 1.0f, kFailure}}, CLSID_Tqm18, ITqm18::iid));
  // Set last, so a failed sweep leaves the mode alone. From here on, switching the excitation on
  // runs a sweep, using the stored frequencies and time.
  mode_ = tqm18esSwept;
  return S_OK;
}

// Runs a sweep with the caller's figures without storing them: the frequency, end frequency and
// sweep time properties keep their values.
HRESULT Tqm18::ExcitationSweepFrequencies(FLOAT beginHertz, FLOAT endHertz, FLOAT sweepSeconds) {
  return OnFirstChannel([&](LONG handle, LONG channel) {
    return Sweep(handle, channel, beginHertz, endHertz, sweepSeconds);
  });
}

// Switches the excitation off, or on in the stored mode: a sweep with the stored figures, or a
// steady sine. The parameter is checked before a handle is taken.
HRESULT Tqm18::ExcitationControl(Tqm18ExcitationControl control) {
  if (control != tqm18esOn && control != tqm18esOff)
    return ReportTqm18(VYX_E_INVALID_VALUE, "Invalid value of Excitation Control parameter");
  return OnFirstChannel([&](LONG handle, LONG channel) -> HRESULT {
    constexpr const char* kFailure = "Failed to set Excitation Control.";
    // Switching off needs no valid amplitude or mode, so it comes ahead of those checks.
    if (control == tqm18esOff) return SendModuleOptions(handle, channel, 1, {{12, 0.0f, kFailure}}, CLSID_Tqm18, ITqm18::iid);
    if (mode_ == tqm18esSwept) return Sweep(handle, channel, frequency_, endFrequency_, sweepTime_);
    const LONG amplitude = amplitude_;
    if (amplitude < tqm18amp10v || amplitude > tqm18amp0_0v)
      return ReportTqm18(VYX_E_INVALID_VALUE, "Invalid value of Excitation Control parameter (amplitude)");
    return SendModuleOptions(handle, channel, 1,
                             {{5, 0.0f, kFailure},
                              {12, 1.0f, kFailure},
                              {6, frequency_.load(), kFailure},
                              {7, static_cast<FLOAT>(amplitude), kFailure},
                              {13, 1.0f, kFailure},
                              {12, 1.0f, kFailure}},
                             CLSID_Tqm18, ITqm18::iid);
  });
}

// Sends the stored mode, frequency, amplitude and over-range level. The end frequency, sweep time
// and buffer size are not sent here; Sweep uses them when it builds its table.
HRESULT Tqm18::SetVqxConfig(LONG handle) {
  RETURN_IF_FAILED(AnalogInput::SetVqxConfig(handle));
  LONG channel = 0;
  RETURN_IF_FAILED(FetchFirstVqxChannel(&channel));
  const LONG mode = mode_;
  if (mode != tqm18esSwept && mode != tqm18esSine)
    return ReportTqm18(VYX_E_INVALID_VALUE, "Invalid value of Excitation Mode property.");
  // Code 5 is 0 for a sine and 1 for a sweep here. The Tqm14 uses 1 for a sine under the same
  // code, so the two lists must not be shared.
  return SendModuleOptions(handle, channel, 1,
                           {{5, mode == tqm18esSine ? 0.0f : 1.0f, "Failed to set Excitation Mode."},
                            {6, frequency_.load(), "Failed to set Excitation Frequency."},
                            {7, static_cast<FLOAT>(amplitude_.load()), "Failed to set Excitation Amplitude."},
                            {10, overRangeLevel_.load(), "Failed to set Over-Range level."}},
                           CLSID_Tqm18, ITqm18::iid);
}

HRESULT Tqm18::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  RETURN_IF_FAILED(AnalogInput::CreateOwnNode(document, node));
  // Gathered in one table so that a new setting needs one more line here and a matching one in
  // ConsumeOwnNode. The buffer position is left out, being progress and not a setting.
  const std::pair<UINT, CComVariant> attributes[] = {
      {pkTqm18ExcitationAmplitude, CComVariant(amplitude_.load())},
      {pkTqm18ExcitationFrequency, CComVariant(frequency_.load())},
      {pkTqm18ExcitationSweepModeEndingFrequency, CComVariant(endFrequency_.load())},
      {pkTqm18ExcitationMode, CComVariant(mode_.load())},
      {pkTqm18OverRangeLevel, CComVariant(overRangeLevel_.load())},
      {pkTqm18ExcitationBufferSize, CComVariant(bufferSize_.load())},
      {pkTqm18SweepDuration, CComVariant(sweepTime_.load())},
      {pkCurrentSources, CComVariant(icpMask_.load())},
  };
  // The first failed write drops the node and leaves the method, so the caller gets either a
  // complete node or none.
  for (const auto& [key, value] : attributes) RETURN_IF_FAILED(DropNodeOnFailure(WriteKeyProperty(*node, key, value), node));
  return S_OK;
}

// Restores the base part, then each setting through its put. These puts refuse a value outside
// their range instead of clamping it, so no comparison with the value read is needed, and none of
// their ranges depends on another setting.
HRESULT Tqm18::ConsumeOwnNode(IUnknown* node) {
  RETURN_IF_FAILED(AnalogInput::ConsumeOwnNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, CLSID_Tqm18, IQvnPersist::iid);
  const SavedDomain any = SavedDomain::Any();
  RETURN_IF_FAILED(saved.Apply<LONG>(pkTqm18ExcitationMode, any,
                                     [&](LONG v) { return put_ExcitationMode(static_cast<Tqm18ExcitationMode>(v)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkTqm18ExcitationAmplitude, any,
                                     [&](LONG v) { return put_ExcitationAmplitude(static_cast<Tqm18Amplitude>(v)); }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkTqm18ExcitationFrequency, any, [&](FLOAT v) { return put_ExcitationFreq(v); }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkTqm18ExcitationSweepModeEndingFrequency, any,
                                      [&](FLOAT v) { return put_ExcitationEndFreq(v); }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkTqm18OverRangeLevel, any, [&](FLOAT v) { return put_OverRangeLevel(v); }));
  RETURN_IF_FAILED(
      saved.Apply<LONG>(pkTqm18ExcitationBufferSize, any, [&](LONG v) { return put_ExcitationBufferSize(v); }));
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkTqm18SweepDuration, any, [&](FLOAT v) { return put_ExcitationSweepTime(v); }));
  // The sources go to the unit when it is armed; its put sends them at once.
  RETURN_IF_FAILED(saved.Apply<LONG>(pkCurrentSources, any, [&](LONG v) {
    // Assigned directly, because put_ICPsourceControl would open the device and loading would then
    // fail without a reachable unit.
    icpMask_ = v;
    return S_OK;
  }));
  SetErrorInfo(0, nullptr);
  return S_OK;
}

}  // namespace quendo
