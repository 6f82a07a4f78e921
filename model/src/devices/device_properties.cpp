// The device's client settings, the rate limits it reports and the checks
// its collections run before they attach something to it.
#include <bit>
#include <cstdint>
#include <string_view>

#include "base/deliver.h"
#include "com/guarded.h"
#include "counters/counters.h"
#include "devices/device.h"
#include "devices/device_text.h"
#include "devices/hardware_api.h"
#include "devices/pacing_limits.h"
#include "devices/place_filter_scope.h"
#include "digital_io/digital_ios.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "quendo/analog_io.h"
#include "quendo/direct_inputs.h"

namespace quendo {

namespace {

// Both parameters take part in deducing T, so the value must already have the exact type that
// `out` points to; a field of another type is cast first, as get_BufferSize does.
template <class T>
HRESULT Answer(T* out, T value) {
  return Deliver(out, value);
}

// Reduces a VARIANT_BOOL to 0 or 1. Callers may pass VARIANT_TRUE, which is -1, while the fields
// hold 1; comparing both sides through this function keeps -1 and 1 from counting as a change.
VARIANT_BOOL AsFlag(VARIANT_BOOL value) { return value ? 1 : 0; }

// The type filter of each catalogue of free places, for one question.
PlaceFilterScope<IAvailableBaseAddresses, DigitalIOType> FilterOf(IAvailableBaseAddresses* places) {
  return {places, &IAvailableBaseAddresses::get_DigitalIOType, &IAvailableBaseAddresses::put_DigitalIOType};
}
PlaceFilterScope<IAvailableBaseChannels, AnalogIOType> FilterOf(IAvailableBaseChannels* places) {
  return {places, &IAvailableBaseChannels::get_AnalogIOType, &IAvailableBaseChannels::put_AnalogIOType};
}
PlaceFilterScope<IAvailableCounterPositions, DeviceCounterType> FilterOf(IAvailableCounterPositions* places) {
  return {places, &IAvailableCounterPositions::get_CounterType, &IAvailableCounterPositions::put_CounterType};
}

// The lowest rates of the families, as the hardware states them.
float RateFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The largest driver buffer (scans) and device data buffer (floats).
constexpr LONG kMaxDriverBuffer = 5000000;
// Shared by put_BufferSize and put_DriverBufferSize, which test against the same bound.
constexpr std::string_view kDataBufferTooLarge = "Data buffer must be <= 5 million.";
constexpr LONG kMaxIdleInterval = 300000;
constexpr LONG kMaxClockDivisor = 65535;
constexpr UINT kTremolux512ClockText = 108;
constexpr UINT kClockDividerText = 116;

// The first channel of an analog input as `Face`; null (and S_OK) when the
// channel does not answer it.
template <class Face>
HRESULT FirstChannelAs(IAnalogInput* input, CComPtr<Face>& face) {
  // Cleared first, so that an early return leaves the caller with null and not with an interface
  // from before the call.
  face.Release();
  CComPtr<IInputChannels> channels;
  RETURN_IF_FAILED(input->get_Channels(&channels));
  if (!channels) return S_OK;
  CComPtr<IInputChannel> channel;
  // Items count from 1. A failed lookup is returned as an error, whereas a null channel leaves
  // `face` null and the call succeeds.
  RETURN_IF_FAILED(channels->get_Item(1, &channel));
  if (channel) face = channel.As<Face>();
  return S_OK;
}

// Whether a direct input's channel is wired differentially: the channel
// holds the mode, whether the device or the channel itself set it.
HRESULT FirstChannelDifferential(IAnalogInput* input, bool* differential) {
  *differential = false;
  CComPtr<IDirectAIChannel> channel;
  RETURN_IF_FAILED(FirstChannelAs(input, channel));
  // Without a direct channel there is no mode to read: the answer stays false and the call
  // succeeds, so callers need no special case for such an input.
  if (!channel) return S_OK;
  VARIANT_BOOL mode = 0;
  RETURN_IF_FAILED(channel->get_DifferentialMode(&mode));
  *differential = mode != 0;
  return S_OK;
}

}  // namespace

// Anything but a clear idle answer counts as armed: a status call that returns something other
// than S_OK gives true as well. The setters that ask here therefore refuse a change when the state
// cannot be determined.
bool Device::IsArmed() {
  AcqState state = asIdle;
  return get_Status(&state) != S_OK || state != asIdle;
}


// ---- clock source ----

HRESULT Device::get_ClockSource(DeviceClockSource* source) { return Answer(source, clockSource_); }

HRESULT Device::put_ClockSource(DeviceClockSource source) {
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    // The armed test comes before the equality test, so writing even the present value fails on an
    // armed device. put_DriverBufferSize and put_AutoSizeBuffers do it the other way round.
    if (IsArmed()) return ReportDeviceError(VYX_E_ARMED);
    // An unchanged source returns before the checks by device type, which run just for a real
    // change.
    if (source == clockSource_) return S_OK;
    const LONG type = deviceType_;
    switch (source) {
      case dcsInternal:
        break;
      case dcsExternal:
        if (type == dtTremolux512) return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE, MessageText(kTremolux512ClockText));
        if (IsVyxPcCard(type)) {
          return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE, "PCCards only support an Internal clock source.");
        }
        break;
      case dcsMaster:
        // Being master asks less of a device than being slave: a Series 2000 device passes here
        // without supporting a slave clock, while dcsSlave insists on SupportsSlaveClock.
        if (!IsSeries2000Device(type) && !SupportsSlaveClock(type)) {
          return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE,
                                   "This device does not support being the Master clock source.  Use Internal or "
                                   "External.");
        }
        break;
      case dcsSlave:
        if (!SupportsSlaveClock(type)) {
          return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE, "This device does not support this mode.");
        }
        break;
      default:
        return ReportDeviceError(VYX_E_INVALID_VALUE, "Invalid value of ClockSource property.");
    }
    // Reached when a case ended in `break`; the refusals above return and leave the old source in
    // place.
    clockSource_ = source;
    return S_OK;
  });
}

// ---- buffers ----

HRESULT Device::get_BufferSize(LONG* scans) {
  // The same lock that put_BufferSize holds while it changes the size, so a reader on another
  // thread gets either the old value or the new one.
  const std::lock_guard lock(ObjectLock());
  return Answer(scans, static_cast<LONG>(bufferSize_));
}

// Accepts 1 to 5000000 scans on a device that is idle and whose run has no active thread. A
// refused value changes neither the field nor the run's buffer.
HRESULT Device::put_BufferSize(LONG scans) {
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    if (IsArmed()) return ReportDeviceError(VYX_E_ARMED);
    const std::lock_guard lock(ObjectLock());
    if (scans == bufferSize_) return S_OK;
    // An idle status does not by itself show that the run's thread has ended, so the run is asked
    // too. An active thread is refused with the same code as a size below 1.
    if (scans < 1 || run_.ThreadActive()) return ReportDeviceError(VYX_E_OUT_OF_RANGE);
    // Bounded as the driver's buffer is: a saved acquisition sets it too.
    if (scans > kMaxDriverBuffer) return ReportDeviceError(VYX_E_OUT_OF_RANGE, kDataBufferTooLarge);
    // The field and the run's buffer size change under one lock, so get_BufferSize cannot report a
    // size that the run has not been given yet.
    bufferSize_ = scans;
    // The next run allocates the buffer at its arm.
    run_.ResetBuffer(static_cast<std::size_t>(scans));
    return S_OK;
  });
}

HRESULT Device::get_DriverBufferSize(LONG* scans) { return Answer(scans, driverBufferSize_); }

// Writing the present value succeeds even while armed, because equality is tested first. A real
// change needs a device that is neither armed nor acquiring, and a size from 1 to 5000000 scans.
HRESULT Device::put_DriverBufferSize(LONG scans) {
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    if (scans == driverBufferSize_) return S_OK;
    if (IsArmed() || IsAcquisitionActive()) return ReportDeviceError(VYX_E_ARMED);
    if (scans < 1) return ReportDeviceError(VYX_E_OUT_OF_RANGE, "Data buffer must be >= 0.");
    if (scans > kMaxDriverBuffer) return ReportDeviceError(VYX_E_OUT_OF_RANGE, kDataBufferTooLarge);
    driverBufferSize_ = scans;
    return S_OK;
  });
}

HRESULT Device::get_AutoSizeBuffers(VARIANT_BOOL* autoSize) { return Answer(autoSize, autoSizeBuffers_); }

HRESULT Device::put_AutoSizeBuffers(VARIANT_BOOL autoSize) {
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    // Compared as flags: with 1 stored, a caller's VARIANT_TRUE (-1) is no change and is accepted
    // even while the device is armed.
    if (AsFlag(autoSize) == AsFlag(autoSizeBuffers_)) return S_OK;
    if (IsArmed() || IsAcquisitionActive()) return ReportDeviceError(VYX_E_ARMED);
    autoSizeBuffers_ = AsFlag(autoSize);
    return S_OK;
  });
}

// Answers how many whole scans fit into the device's own buffer. A device outside the Tremolux516
// family gets -1 with S_OK, so callers have to test for -1 and not just for failure.
HRESULT Device::get_DeviceBufferSize(LONG* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  *scans = -1;
  if (!IsTremolux516Family(deviceType_)) return S_OK;
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    LONG handle = VYX_INVALID_HANDLE;
    // The handle taken here has to be given back on both ways out, after a failed query as well as
    // after a good one.
    RETURN_IF_FAILED(GetVqxHandle(&handle));
    DWORD size = 0;
    constexpr LONG kFifoSize = 51;
    if (Hardware().vyxGetInfo(handle, 1, kFifoSize, &size) != VYX_ERROR_NONE) {
      ReleaseVqxHandle();
      return ReportDeviceError(VYX_E_DEVICE_LOCKED);
    }
    // The hardware states the size in samples, and the integer division drops a partial scan: 1000
    // samples at 3 per scan give 333. Below 2 samples per scan the size is returned undivided,
    // which also keeps an empty scan list (0) from dividing by zero.
    const LONG fifo = static_cast<LONG>(size);
    *scans = samplesPerScan_ < 2 ? fifo : fifo / samplesPerScan_;
    return ReleaseVqxHandle();
  });
}

// ---- idle interval ----

HRESULT Device::get_IdleInterval(LONG* milliseconds) { return Answer(milliseconds, idleInterval_); }

// Accepts 0 to 300000 ms, both ends included. The armed state is not consulted, so the interval
// can be changed during a run.
HRESULT Device::put_IdleInterval(LONG milliseconds) {
  if (milliseconds < 0) return ReportDeviceError(VYX_E_OUT_OF_RANGE, "Idle Interval must be greater than zero.");
  if (milliseconds > kMaxIdleInterval) {
    return ReportDeviceError(VYX_E_OUT_OF_RANGE, "Idle Interval must be less than 300000 ms.");
  }
  idleInterval_ = milliseconds;
  return S_OK;
}

// ---- model members ----

HRESULT Device::get_BipolarJumperSetting(VARIANT_BOOL* bipolar) { return Answer(bipolar, bipolarJumper_); }

// Stored as 0 or 1 whatever non-zero value the caller passes. No armed check applies here.
HRESULT Device::put_BipolarJumperSetting(VARIANT_BOOL bipolar) {
  bipolarJumper_ = AsFlag(bipolar);
  return S_OK;
}

// Tremolux models keep their divisor in a field of their own, so this getter and the setter below
// must choose by the same test; otherwise a value written would not be the one read back.
HRESULT Device::get_ExternalClockDivisor(LONG* divisor) {
  return Answer(divisor, IsTremoluxModel() ? unitClockDivisor_ : externalClockDivisor_);
}

// For a Tremolux model PutUnitClockDivisor decides what is valid. The range 1 to 65535 tested here
// applies to the other devices.
HRESULT Device::put_ExternalClockDivisor(LONG divisor) {
  if (IsTremoluxModel()) return PutUnitClockDivisor(divisor);
  if (divisor < 1 || divisor > kMaxClockDivisor) {
    return ReportDeviceError(VYX_E_OUT_OF_RANGE, MessageText(kClockDividerText));
  }
  externalClockDivisor_ = divisor;
  return S_OK;
}

// ---- differential mode ----

HRESULT Device::get_DiffMode(VARIANT_BOOL* on) { return Answer(on, diffMode_); }

HRESULT Device::put_DiffMode(VARIANT_BOOL on) {
  // Everything that can refuse the change is checked before the first channel is touched: the
  // model, then the base channels 8 to 15, then the type of each input. After that the channels
  // are switched, the flag is stored and the catalogue of free channels is updated.
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    // By model: the Pelmora112 shares its type bit with a Tremolux unit.
    if (IsTremoluxModel() || IsSeries2000Device(deviceType_)) {
      return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE,
                               "Cannot set input mode at the device-level for this device.");
    }
    if (AsFlag(on) == AsFlag(diffMode_)) return S_OK;
    // The inputs are collected once and held by reference, so the type check and the later
    // switching work on the same list.
    std::vector<CComPtr<IAnalogInput>> inputs;
    LONG count = 0;
    RETURN_IF_FAILED(analogInputs_->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogInput> input;
      RETURN_IF_FAILED(analogInputs_->get_Item(i, &input));
      inputs.push_back(input);
    }
    // Turning the mode off frees channels and cannot conflict with anything, so the two checks
    // apply just to turning it on.
    if (on) {
      // The upper eight channels pair with the lower ones.
      for (LONG channel = 8; channel <= 15; ++channel) {
        BOOL occupied = FALSE;
        RETURN_IF_FAILED(IsBaseChannelOccupied(static_cast<DeviceBaseChannel>(channel), &occupied));
        if (occupied) {
          return ReportFormattedError(VYX_E_SETUP_FAILED, ClassId(), IDevice::iid,
                                      "To set this device in differential mode, remove conflicting object on base "
                                      "channel %u",
                                      static_cast<unsigned>(channel));
        }
      }
      for (const CComPtr<IAnalogInput>& input : inputs) {
        AnalogInputType type = aitUnknown;
        RETURN_IF_FAILED(input->get_AnalogInputType(&type));
        // A single input that is not direct refuses the mode for the whole device. Its name and
        // base channel are fetched for the error text alone.
        if (type != aitDirect) {
          CComBSTR name;
          DeviceBaseChannel channel = dbcUnknown;
          RETURN_IF_FAILED(input->get_Name(&name));
          RETURN_IF_FAILED(input->get_BaseChannel(&channel));
          return ReportFormattedError(VYX_E_NOT_SUPPORTED_BY_DEVICE, ClassId(), IDevice::iid,
                                      "AnalogInput %s on base channel %u cannot be set in differential mode.  Only "
                                      "Direct Analog Inputs (aitDirect) may be set to differential mode.",
                                      name.ToUtf8().c_str(), static_cast<unsigned>(channel));
        }
      }
    }
    // The direct channels built so far follow the device's mode; those added
    // later take it from the device as they are built.
    for (const CComPtr<IAnalogInput>& input : inputs) {
      CComPtr<_IIntDirectAIChannel> channel;
      RETURN_IF_FAILED(FirstChannelAs(input.Get(), channel));
      // An input whose first channel does not answer the direct interface is passed over, which
      // matters when the mode is turned off, since no type check ran then.
      if (channel) RETURN_IF_FAILED(channel->SetDiffMode(on ? VARIANT_TRUE : VARIANT_FALSE));
    }
    // The flag is stored before the catalogue updates, so that code run by the update reads the
    // new mode from the device.
    diffMode_ = AsFlag(on);
    CComPtr<_IIntAvailableBaseChannels> places;
    RETURN_IF_FAILED(availableBaseChannels_.QueryInterface(&places));
    return places->Update();
  });
}

// ---- rates ----

HRESULT Device::FetchRates(FLOAT desired, FLOAT* actual, FLOAT* minimum, FLOAT* maximum) {
  if (!actual || !minimum || !maximum) return VYX_E_NULL_POINTER;
  // The rates follow from the shortest period per scan that the device can keep. The desired rate
  // is turned into a period, raised to that minimum if it is shorter, and turned back into a rate;
  // the maximum is the rate of the minimum period itself.
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    const LONG type = deviceType_;
    double minPeriod = 0;  // µs per scan
    float minRate = 0;
    // On these devices the shortest period depends on what has been added through AddToVector,
    // because the sampling intervals are summed over expansions_. Other devices take it from
    // ScanPacingLimits.
    if (IsOstrane2000Board(type) || IsPelmora2000Device(type)) {
      LONG five = 0;
      LONG ten = 0;
      for (IExpansion* expansion : expansions_) {
        CComPtr<_IIntExpansion> inner;
        RETURN_IF_FAILED(expansion->QueryInterface(_IIntExpansion::iid, reinterpret_cast<void**>(&inner)));
        LONG f = 0;
        LONG t = 0;
        RETURN_IF_FAILED(inner->FetchSamplingIntervals(&f, &t));
        five += f;
        ten += t;
      }
      // The two sums count intervals of 5 µs and 10 µs. With three of the first and one of the
      // second, a scan needs 15 + 10 = 25 µs, which makes the maximum 40000 scans per second.
      minPeriod = 5.0 * five + 10.0 * ten;
      // Given as a bit pattern so that the float is exact and does not depend on rounding a
      // decimal constant.
      minRate = RateFromBits(0x38437BE5);
    } else {
      // Has to succeed before samplesPerScan_ is handed to the pacing limits below.
      RETURN_IF_FAILED(CountScanEntries());
      const PacingLimits limits = ScanPacingLimits(type, IsTremoluxModel(), samplesPerScan_);
      minPeriod = limits.shortestUs;
      minRate = LowestPacedRate(limits.longestUs);
    }
    double period = 1e6 / desired;
    // With a minimum of 25 µs, a desired 50000 scans per second asks for 20 µs, is raised to 25 µs
    // and comes back as 40000. A desired 10000 needs 100 µs and stays as it is.
    if (period < minPeriod) period = minPeriod;
    *actual = static_cast<FLOAT>(1e6 / period);
    {
      // The driver said what its pacer made of this rate at the last arm.
      const std::lock_guard lock(ObjectLock());
      // The driver's figure holds just for the request it was given. Both the desired rate,
      // compared exactly, and the samples per scan must match; after a change in either, the
      // computed rate stands.
      if (paced_ && paced_->desired == desired && paced_->samplesPerScan == samplesPerScan_) *actual = paced_->rate;
    }
    *minimum = minRate;
    *maximum = static_cast<FLOAT>(1e6 / minPeriod);
    return S_OK;
  });
}

// ---- validation ----

HRESULT Device::ValidateAIParameters(AnalogInputType type, DeviceBaseChannel baseChannel, DeviceModulePosition) {
  // The model's own rules come first, so an input that a Tremolux cannot have is refused for that
  // reason and not as an occupied position. The module position plays no part in this check.
  if (IsTremoluxModel()) RETURN_IF_FAILED(ValidateTremoluxInput(type, baseChannel));
  BOOL occupied = FALSE;
  RETURN_IF_FAILED(IsBaseChannelOccupied(baseChannel, &occupied));
  return occupied ? ReportDeviceError(VYX_E_POSITION_OCCUPIED) : S_OK;
}

// The type decides which range of base channels is valid: direct outputs need one of the four
// direct output channels, the two expansion types a channel from 0 to 15. Occupancy is asked after
// the range has passed.
HRESULT Device::ValidateAO(AnalogOutputType type, DeviceBaseChannel baseChannel, DeviceModulePosition) {
  switch (type) {
    case aotDirect:
      if (baseChannel < dbcVyxDirectOutput0 || baseChannel > dbcVyxDirectOutput3) {
        return ReportDeviceError(VYX_E_INVALID_VALUE, "Must add direct AO to a VyxDirectOutput channel.");
      }
      break;
    case aotPxm2:
    case aotPxm5:
      if (baseChannel < 0 || baseChannel > 15) {
        return ReportDeviceError(VYX_E_INVALID_VALUE, "Must add expansion AO to a VyxBaseChannels.");
      }
      break;
    default:
      return ReportDeviceError(VYX_E_INVALID_VALUE, "Invalid analog output type.");
  }
  BOOL occupied = FALSE;
  RETURN_IF_FAILED(IsBaseChannelOccupied(baseChannel, &occupied));
  return occupied ? ReportDeviceError(VYX_E_POSITION_OCCUPIED) : S_OK;
}

// The device is judged before the counter type, so a device without counter support gives the same
// refusal for any type. The position is not consulted; IsCounterPositionOccupied answers for that.
HRESULT Device::ValidateCounter(DeviceCounterType type, DeviceCounterPosition) {
  const LONG device = deviceType_;
  if (IsTremoluxDevice(device)) {
    // The Tremolux516 family, as the counter catalogue offers them.
    if (!IsTremolux516Family(device)) {
      return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE, "The Tremolux512 does not support counters.");
    }
    // Within the Tremolux516 family just the 32-bit direct counter passes. The 16-bit one is a
    // valid type elsewhere, so it is refused as unsupported by the device, whereas an unknown type
    // is an invalid value.
    if (type == dctDirect32bit) return S_OK;
    if (type == dctDirect16bit) {
      return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE,
                               "The Tremolux516 only supports one Direct32bit counter and Tqm17 counter expansion "
                               "modules.");
    }
    return ReportDeviceError(VYX_E_INVALID_VALUE, "Invalid counter type -- must be Direct16bit, or Direct32bit.");
  }
  if (IsOstrane2000Board(device) || IsPelmora2000Device(device)) {
    if (type == dctDirect16bit || type == dctDirect32bit) return S_OK;
    return ReportDeviceError(VYX_E_INVALID_VALUE, "Invalid counter type -- must be Direct16bit or Direct32bit.");
  }
  return ReportDeviceError(VYX_E_NOT_SUPPORTED, "Quendo does not currently support this feature.");
}

// Compares the channel with the base channel of the analog inputs and ends at the first match.
// ValidateAIParameters, ValidateAO and put_DiffMode rely on it.
HRESULT Device::IsBaseChannelOccupied(DeviceBaseChannel channel, BOOL* occupied) {
  if (!occupied) return VYX_E_NULL_POINTER;
  *occupied = FALSE;
  LONG count = 0;
  RETURN_IF_FAILED(analogInputs_->get_Count(&count));
  HRESULT hr = S_OK;
  for (LONG i = 1; i <= count && !*occupied; ++i) {
    CComPtr<IAnalogInput> input;
    hr = analogInputs_->get_Item(i, &input);
    if (FAILED(hr)) return hr;
    // Set afresh on each pass, so that a channel read from the previous input is never compared
    // again.
    DeviceBaseChannel base = dbcUnknown;
    hr = input->get_BaseChannel(&base);
    if (SUCCEEDED(hr) && base == channel) *occupied = TRUE;
  }
  return hr;
}

// Occupancy through the catalogues of free places: the filter is set to the
// type asked about and put back afterwards, whatever happens.
HRESULT Device::IsBaseAddressOccupied(DeviceBaseAddress address, DigitalIOType type, BOOL* occupied) {
  if (!occupied) return VYX_E_NULL_POINTER;
  *occupied = FALSE;
  auto filter = FilterOf(availableBaseAddresses_.Get());
  // The lookup below answers for the type the filter holds, so the filter must be set before it
  // and put back after it.
  RETURN_IF_FAILED(filter.Set(type));
  CComPtr<_IIntAvailableBaseAddresses> places;
  RETURN_IF_FAILED(availableBaseAddresses_.QueryInterface(&places));
  CComPtr<IBaseAddress> item;
  const HRESULT found = places->GetByDba(address, &item);
  // S_FALSE is the catalogue's answer for a place that exists but is taken, hence the test for
  // that exact code and not for failure.
  if (found == S_FALSE) *occupied = TRUE;
  // Restored by an explicit call, so that the caller learns of an error in putting the filter
  // back, which a destructor could not return.
  return filter.Restore();
}

HRESULT Device::IsCounterPositionOccupied(DeviceCounterPosition position, DeviceCounterType type, BOOL* occupied) {
  if (!occupied) return VYX_E_NULL_POINTER;
  *occupied = FALSE;
  auto filter = FilterOf(availableCounterPositions_.Get());
  RETURN_IF_FAILED(filter.Set(type));
  CComPtr<_IIntAvailableCounterPositions> places;
  RETURN_IF_FAILED(availableCounterPositions_.QueryInterface(&places));
  CComPtr<ICounterPosition> item;
  // Works as IsBaseAddressOccupied does, with S_FALSE again meaning taken.
  if (places->GetByDcp(position, &item) == S_FALSE) *occupied = TRUE;
  return filter.Restore();
}

namespace {

// Whether `position` is taken on the place a lookup answered: a place that
// is taken itself (S_FALSE) takes all its positions.
template <class Place>
BOOL ModulePositionTaken(HRESULT found, Place* place, DeviceModulePosition position) {
  if (found == S_FALSE) return TRUE;
  // From here on the base place itself is free. If the lookup gave no place, or the place cannot
  // list its module positions, nothing shows the position to be taken and the answer is FALSE.
  if (!place) return FALSE;
  CComPtr<IAvailableModulePositions> modules;
  if (FAILED(place->get_AvailableModulePositions(&modules)) || !modules) return FALSE;
  CComPtr<_IIntAvailableModulePositions> inner;
  CComPtr<IModulePosition> item;
  return SUCCEEDED(modules.QueryInterface(&inner)) && inner->GetByDmp(position, &item) == S_FALSE ? TRUE : FALSE;
}

}  // namespace

HRESULT Device::IsAnalogModulePositionOccupied(DeviceBaseChannel channel, DeviceModulePosition position,
                                               AnalogIOType type, BOOL* occupied) {
  if (!occupied) return VYX_E_NULL_POINTER;
  *occupied = FALSE;
  auto filter = FilterOf(availableBaseChannels_.Get());
  RETURN_IF_FAILED(filter.Set(type));
  CComPtr<_IIntAvailableBaseChannels> places;
  RETURN_IF_FAILED(availableBaseChannels_.QueryInterface(&places));
  CComPtr<IBaseChannel> base;
  // The code and the place are both passed on, because ModulePositionTaken needs the code to tell
  // a taken base channel from one whose module positions must still be searched.
  const HRESULT found = places->GetByDbc(channel, &base);
  *occupied = ModulePositionTaken(found, base.Get(), position);
  return filter.Restore();
}

HRESULT Device::IsDigitalModulePositionOccupied(DeviceBaseAddress address, DeviceModulePosition position,
                                                DigitalIOType type, BOOL* occupied) {
  if (!occupied) return VYX_E_NULL_POINTER;
  *occupied = FALSE;
  auto filter = FilterOf(availableBaseAddresses_.Get());
  RETURN_IF_FAILED(filter.Set(type));
  CComPtr<_IIntAvailableBaseAddresses> places;
  RETURN_IF_FAILED(availableBaseAddresses_.QueryInterface(&places));
  CComPtr<IBaseAddress> base;
  // The base address is looked up while the filter holds the caller's type; the place it gives
  // then answers for the module position.
  const HRESULT found = places->GetByDba(address, &base);
  *occupied = ModulePositionTaken(found, base.Get(), position);
  return filter.Restore();
}

HRESULT Device::IsTimerPositionOccupied(DeviceTimerPosition position, BOOL* occupied) {
  if (!occupied) return VYX_E_NULL_POINTER;
  *occupied = FALSE;
  CComPtr<_IIntAvailableTimerPositions> places;
  RETURN_IF_FAILED(availableTimerPositions_.QueryInterface(&places));
  CComPtr<ITimerPosition> item;
  const HRESULT found = places->GetByDtp(position, &item);
  if (found == S_FALSE) *occupied = TRUE;
  // Timer positions have no type filter, so there is nothing to restore and a failed lookup can be
  // returned directly. S_FALSE is turned into S_OK, since *occupied already carries that answer.
  return FAILED(found) ? found : S_OK;
}

HRESULT Device::VerifyExpansionType(ObjectType kind, LONG type, BOOL* supported) {
  if (!supported) return VYX_E_NULL_POINTER;
  *supported = FALSE;
  HRESULT hr = S_OK;
  // One lookup for the five catalogues, which differ in item and type. The item type is taken from
  // the catalogue's own ItemType, and support needs both S_OK and an item.
  auto check = [&](auto* catalogue, auto typed) {
    using Item = typename std::remove_pointer_t<std::remove_pointer_t<decltype(catalogue)>>::ItemType;
    CComPtr<Item> item;
    hr = catalogue->get_ItemByType(typed, &item);
    *supported = hr == S_OK && item ? TRUE : FALSE;
    // The lookup's code is returned unchanged next to the flag, so a caller can tell a failed
    // lookup from a type that is simply not listed.
    return hr;
  };
  switch (kind) {
    case otAI:
      return check(supportedAnalogInputs_.Get(), static_cast<AnalogInputType>(type));
    case otAO:
      return check(supportedAnalogOutputs_.Get(), static_cast<AnalogOutputType>(type));
    case otDIO:
      return check(supportedDigitalIOs_.Get(), static_cast<DigitalIOType>(type));
    case otTimerOutput:
      return check(supportedTimerOutputs_.Get(), static_cast<DeviceTimerType>(type));
    case otCounter:
      return check(supportedCounters_.Get(), static_cast<DeviceCounterType>(type));
    // A kind without a catalogue here is answered as not supported, with S_OK.
    default:
      return S_OK;
  }
}

// ---- scan-list membership ----

HRESULT Device::AddToScanList() {
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    // Works for the three collections alike: items are fetched by an index from 1, and each
    // expansion enters its own channels. The first failure ends the call; what was added before it
    // stays in the list.
    auto addAll = [](auto* collection) -> HRESULT {
      LONG count = 0;
      RETURN_IF_FAILED(collection->get_Count(&count));
      for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        RETURN_IF_FAILED(collection->FetchItem(i, &item));
        CComPtr<IExpansion> expansion;
        RETURN_IF_FAILED(item.QueryInterface(&expansion));
        RETURN_IF_FAILED(expansion->AddToScanList());
      }
      return S_OK;
    };
    // Analog inputs go first, then digital I/Os, then counters, which fixes the order in which
    // they enter the scan list.
    RETURN_IF_FAILED(addAll(analogInputs_.Get()));
    RETURN_IF_FAILED(addAll(digitalIOs_.Get()));
    return addAll(counters_.Get());
  });
}

HRESULT Device::AddToVector(LONG, IExpansion* expansion, LONG channelIndex, LONG, IScannable* channel) {
  if (!expansion) return VYX_E_NULL_POINTER;
  // Gives a channel the next position in the scan and enters it with its expansion, which is noted
  // in expansions_ the first time it appears. Two channels of one input followed by one of a
  // counter get positions 0, 1 and 2 and leave two expansions listed.
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    ObjectType kind = otUnknown;
    LONG index = 0;
    RETURN_IF_FAILED(expansion->get_ObjectType(&kind));
    RETURN_IF_FAILED(expansion->get_Index(&index));
    IExpansion* known = nullptr;
    for (IExpansion* listed : expansions_) {
      ObjectType listedKind = otUnknown;
      LONG listedIndex = 0;
      // Matched by kind and index, not by pointer, so that a second object standing for the same
      // expansion does not create a second entry. A listed expansion that cannot answer is passed
      // over.
      if (SUCCEEDED(listed->get_ObjectType(&listedKind)) && SUCCEEDED(listed->get_Index(&listedIndex)) &&
          listedKind == kind && listedIndex == index) {
        known = listed;
        break;
      }
    }
    CComPtr<_IIntExpansion> inner;
    RETURN_IF_FAILED(expansion->QueryInterface(_IIntExpansion::iid, reinterpret_cast<void**>(&inner)));
    // An expansion met for the first time drops the channels of an earlier build; clearing it on
    // later calls would lose those just entered.
    if (!known) RETURN_IF_FAILED(inner->ClearVector());
    // The channel goes to the object already listed, so that one object holds the channels of an
    // expansion even if the caller came with another.
    if (known && known != expansion) {
      inner.Release();
      RETURN_IF_FAILED(known->QueryInterface(_IIntExpansion::iid, reinterpret_cast<void**>(&inner)));
    }
    RETURN_IF_FAILED(inner->AddToVector(channelIndex, nextChannelPosition_, channel));
    // Advanced after the channel has been accepted, so a refused channel leaves no gap in the
    // positions.
    ++nextChannelPosition_;
    if (!known) expansions_.push_back(expansion);
    return S_OK;
  });
}

// List and position are reset together: the next AddToVector starts at 0 and treats its expansion
// as new, which clears that expansion's own channels too.
HRESULT Device::ClearVector() {
  expansions_.clear();
  nextChannelPosition_ = 0;
  return S_OK;
}

// ---- transfer state kept for the engine ----

HRESULT Device::get_ExitThread(VARIANT_BOOL* exit) {
  const std::lock_guard lock(ObjectLock());
  return Answer(exit, AsFlag(run_.ExitRequested()));
}
HRESULT Device::put_ExitThread(VARIANT_BOOL exit) {
  // A sleeping transfer thread wakes at once to end.
  const std::lock_guard lock(ObjectLock());
  run_.SetExit(exit != 0);
  return S_OK;
}
HRESULT Device::get_InternalError(HRESULT* error) {
  // The text is picked up under the lock but put on the thread after the lock is released, so no
  // COM call is made while holding it.
  CComPtr<IErrorInfo> text;
  HRESULT answered = S_OK;
  {
    const std::lock_guard lock(ObjectLock());
    answered = Answer(error, run_.InternalError());
    // Code and text are read under one lock, so a failure recorded meanwhile cannot pair its text
    // with the older code.
    if (SUCCEEDED(answered) && FAILED(run_.InternalError())) text = internalErrorText_;
  }
  // The run ended on another thread: its reader gets the failure's text too.
  if (text) SetErrorInfo(0, text.Get());
  return answered;
}
HRESULT Device::put_InternalError(HRESULT error) {
  // The text the failure left on this thread goes with it, and stays here.
  CComPtr<IErrorInfo> text;
  // GetErrorInfo takes the error object off the thread, so it is set again for the caller that is
  // still to report this failure.
  if (FAILED(error) && GetErrorInfo(0, &text) == S_OK && text) SetErrorInfo(0, text.Get());
  const std::lock_guard lock(ObjectLock());
  // The same failure recorded again from a thread that does not hold its
  // text (the transfer thread's report, carried to the device's apartment)
  // keeps the text it came with.
  if (!text && FAILED(error) && error == run_.InternalError()) return S_OK;
  // Code and text are replaced together. Recording a success code therefore also drops the old
  // text, since none was fetched for it.
  run_.SetInternalError(error);
  internalErrorText_ = text;
  return S_OK;
}
HRESULT Device::get_ThreadActive(VARIANT_BOOL* active) {
  // The run's flags are read and written under the object lock, because the transfer thread and
  // client calls may meet here.
  const std::lock_guard lock(ObjectLock());
  return Answer(active, AsFlag(run_.ThreadActive()));
}
HRESULT Device::put_ThreadActive(VARIANT_BOOL active) {
  const std::lock_guard lock(ObjectLock());
  run_.SetThreadActive(active != 0);
  return S_OK;
}
HRESULT Device::get_OpenByName(VARIANT_BOOL* byName) { return Answer(byName, openByName_); }
// BindToInstalledName sets this before it gives the device its installed name.
HRESULT Device::put_OpenByName(VARIANT_BOOL byName) {
  openByName_ = AsFlag(byName);
  return S_OK;
}


// ---- what the channels ask ----

HRESULT Device::GetPlacesTaken(PlacesTaken* places) {
  if (!places) return VYX_E_NULL_POINTER;
  // Takes a fresh picture of what is attached, so the caller need not walk the collections itself.
  // The result is reset first, and an error part way leaves it incomplete: it may be used just
  // after success.
  return com::Guarded(ClassId(), IDevice::iid, [&]() -> HRESULT {
    *places = PlacesTaken{};
    LONG count = 0;
    RETURN_IF_FAILED(analogInputs_->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogInput> input;
      RETURN_IF_FAILED(analogInputs_->get_Item(i, &input));
      AnalogPlaceTaken place;
      RETURN_IF_FAILED(input->get_BaseChannel(&place.baseChannel));
      RETURN_IF_FAILED(input->get_ModulePosition(&place.modulePosition));
      RETURN_IF_FAILED(input->get_ModuleLimit(&place.moduleLimit));
      RETURN_IF_FAILED(input->get_AnalogInputType(&place.inputType));
      // The wiring is asked of direct inputs alone; for other types the field keeps its initial
      // value.
      if (place.inputType == aitDirect)
        RETURN_IF_FAILED(FirstChannelDifferential(input.Get(), &place.firstChannelDifferential));
      places->analogInputs.push_back(place);
    }
    // Appended between inputs and outputs; `count` is read anew for each collection that follows.
    RETURN_IF_FAILED(ReadDigitalPlaces(digitalIOs_, places->digitalIOs));
    RETURN_IF_FAILED(AppendCounterPlaces(counters_, places));
    RETURN_IF_FAILED(analogOutputs_->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogOutput> output;
      RETURN_IF_FAILED(analogOutputs_->get_Item(i, &output));
      // For an output just the place is filled in; the input type and the differential flag keep
      // their initial values.
      AnalogPlaceTaken place;
      RETURN_IF_FAILED(output->get_BaseChannel(&place.baseChannel));
      RETURN_IF_FAILED(output->get_ModulePosition(&place.modulePosition));
      RETURN_IF_FAILED(output->get_ModuleLimit(&place.moduleLimit));
      places->analogOutputs.push_back(place);
    }
    RETURN_IF_FAILED(timerOutputs_->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<ITimerOutput> timer;
      RETURN_IF_FAILED(timerOutputs_->get_Item(i, &timer));
      DeviceTimerPosition position = dtpUnknown;
      RETURN_IF_FAILED(timer->get_TimerPosition(&position));
      places->timerOutputs.push_back(position);
    }
    return S_OK;
  });
}

}  // namespace quendo
