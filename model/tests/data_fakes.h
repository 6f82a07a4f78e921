// Stand-ins for the data side's tests: an acquisition with the real
// configuration, scan list, conditions and data store, and devices whose
// scans sit in a real DeviceDataBuffer. A test pushes scans into a device
// and makes it fire the events its transfer thread would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/create.h"
#include "base/vyx_base.h"
#include "com/ccombstr.h"
#include "com/event_source.h"
#include "com/safe_array.h"
#include "com/testing/error_text.h"
#include "conditions/condition_collections.h"
#include "config/config.h"
#include "fake_acq_core.h"
#include "data/data_store.h"
#include "data/device_data_buffer.h"
#include "quendo/acquisition.h"
#include "quendo/channels.h"
#include "quendo/errors.h"
#include "quendo/events.h"
#include "quendo/scan_list.h"

namespace data_test {

// All five fakes below return this one id from ClassId, so a class id can't tell them apart.
inline constexpr CLSID CLSID_Fake = com::Guid("8C2F1D47-3A90-4E6B-B5D1-6E7A0F92C3B8");

using com::testing::TakeErrorText;

inline VARIANT Missing() { return com::MissingArgument(); }

// VT_I4 keeps the count inside the VARIANT itself, so the result owns nothing and needs no
// VariantClear.
inline VARIANT Scans(LONG n) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Takes over the array, so the caller must not destroy it or use it afterwards. The accessor is
// declared after the holder and is therefore destroyed first, while the array still exists. The
// values are copied out before either goes. An array that can't be accessed as floats comes back
// as an empty vector, just like one with no elements.
inline std::vector<float> ValuesOf(SAFEARRAY* array) {
  com::SafeArray held = com::SafeArray::Adopt(array);
  const com::SafeArrayAccess<float> values(held.Get());
  return values ? std::vector<float>(values.begin(), values.end()) : std::vector<float>{};
}

class FakeRange final : public quendo::VyxBase<IRange> {
 public:
  FakeRange(FLOAT minimum, FLOAT maximum) : minimum_(minimum), maximum_(maximum) {}
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }
  HRESULT get_Minimum(FLOAT* v) override {
    *v = minimum_;
    return S_OK;
  }
  HRESULT get_Maximum(FLOAT* v) override {
    *v = maximum_;
    return S_OK;
  }
  HRESULT get_Units(UnitType* u) override {
    *u = utVolts;
    return S_OK;
  }
  // Members a fake doesn't model return E_NOTIMPL, so code that starts to depend on one gets a
  // failure rather than an invented value.
  HRESULT get_RangeType(RangeType*) override { return E_NOTIMPL; }
  HRESULT UseAsSelectedRange() override { return E_NOTIMPL; }
  HRESULT get_Index(LONG*) override { return E_NOTIMPL; }

 private:
  FLOAT minimum_, maximum_;
};

// A channel with user scaling, a delivered unit that is the measured unit
// times `unitFactor` (1000 for millivolts), a range and hardware numbers.
class FakeChannel final
    : public contract_stubs::ScannableStubs<
          quendo::VyxBase<IInputChannel, _IIntScannable, _IIntConditionChannel, _IIntScannableConditions>> {
 public:
  explicit FakeChannel(ObjectType type) { SetObjectType(type); }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }
  // Both collections get this channel as their parent. If the starts can't be created, the method
  // returns at once and the stops stay null.
  HRESULT Init() override {
    RETURN_IF_FAILED(quendo::CreateChild<quendo::Starts>(GetUnknown(), &starts));
    return quendo::CreateChild<quendo::Stops>(GetUnknown(), &stops);
  }

  bool userScaling = false;
  // ConvertFromUserScale undoes v * m + b: with m = 2 and b = 1, a user value of 5 becomes (5 - 1)
  // / 2 = 2. These apply only while userScaling is set, and m must then not be zero because it is
  // the divisor.
  FLOAT m = 1.0f, b = 0.0f;
  // Divisor in ConvertFromOutputUnits, so it must not be zero. At 1000, a delivered 2500 turns
  // back into 2.5.
  FLOAT unitFactor = 1.0f;
  LONG hardwareChannel = 7, gainCode = 2, scanFlags = 6, channelWord = 0;
  CComPtr<IRange> range;
  std::u16string units = u"Volts";
  CComPtr<quendo::Starts> starts;
  CComPtr<quendo::Stops> stops;

  void SetRange(FLOAT minimum, FLOAT maximum) {
    // The pointer is emptied before its address is passed as an out parameter, so a range set
    // earlier, such as the default from AddChannel, gives up its reference first.
    range.Release();
    EXPECT_EQ(quendo::CreateChild<FakeRange>(GetUnknown(), &range, minimum, maximum), S_OK);
  }

  // IScannable
  HRESULT get_Scannable(VARIANT_BOOL* s) override {
    *s = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  HRESULT get_EnableUserScaling(VARIANT_BOOL* on) override {
    *on = userScaling ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_UserM(FLOAT* v) override {
    *v = m;
    return S_OK;
  }
  HRESULT get_UserB(FLOAT* v) override {
    *v = b;
    return S_OK;
  }
  // The label is a fresh BSTR on each call, and the caller has to free it.
  HRESULT get_UnitsLabel(BSTR* label) override {
    *label = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    return S_OK;
  }
  HRESULT get_Starts(IStarts** out) override { return starts.As<IStarts>().CopyTo(out); }
  HRESULT get_Stops(IStops** out) override { return stops.As<IStops>().CopyTo(out); }
  // IInputChannel
  HRESULT get_SelectedRange(IRange** out) override { return range.CopyTo(out); }
  HRESULT put_SelectedRange(IRange*) override { return E_NOTIMPL; }
  HRESULT get_Ranges(IRanges**) override { return E_NOTIMPL; }
  // _IIntScannable
  HRESULT ConvertFromUserScale(FLOAT v, FLOAT* r) override {
    *r = userScaling ? (v - b) / m : v;
    return S_OK;
  }
  HRESULT ConvertFromOutputUnits(FLOAT v, FLOAT* r) override {
    *r = v / unitFactor;
    return S_OK;
  }
  HRESULT ConvertFromHardwareSettings(FLOAT v, LONG, FLOAT* r) override {
    *r = v;
    return S_OK;
  }
  // Only the conversions towards measured values are modelled; the opposite direction is refused.
  HRESULT get_ChannelNumber(LONG*) override { return E_NOTIMPL; }
  HRESULT put_ChannelNumber(LONG) override { return E_NOTIMPL; }
  HRESULT VqxSetOptions(LONG) override { return E_NOTIMPL; }
  HRESULT ConvertToOutputUnits(FLOAT, FLOAT*) override { return E_NOTIMPL; }
  HRESULT ConvertToUserScale(FLOAT, FLOAT*) override { return E_NOTIMPL; }
  HRESULT get_DeviceType(DeviceType*) override { return E_NOTIMPL; }
  // _IIntConditionChannel
  HRESULT FetchVqxChannel(LONG* v) override {
    *v = hardwareChannel;
    return S_OK;
  }
  HRESULT FetchGainCode(LONG* v) override {
    *v = gainCode;
    return S_OK;
  }
  HRESULT FetchScanFlags(LONG* v) override {
    *v = scanFlags;
    return S_OK;
  }
  HRESULT get_ChannelWord(LONG* v) override {
    *v = channelWord;
    return S_OK;
  }

 protected:
  // Gives up the children that were created with this channel as their parent.
  void FinalRelease() noexcept override {
    starts.Release();
    stops.Release();
    range.Release();
  }
};

class FakeExpansion final : public contract_stubs::ExpansionStubs<quendo::VyxBase<IExpansion>> {
 public:
  FakeExpansion() { SetObjectType(otAI); }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  // Kept as the concrete type so that AddChannel can number a new channel from the size of this
  // list.
  std::vector<CComPtr<FakeChannel>> channels;
};

// A device whose converted scans live in a DeviceDataBuffer.
class BufferDevice final
    : public contract_stubs::DeviceStubs<quendo::VyxBase<IDevice, _IIntScanListDevice, com::ConnectionPointContainer>> {
 public:
  // The connection point belongs to the container base, which is constructed before the members,
  // so it can already be asked for one here. events_ is only a reference to it.
  BufferDevice() : events_(AddConnectionPoint(DIID__IDeviceEvents, com::SourceLock(ObjectLock()))) {
    SetObjectType(otDevice);
  }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }

  quendo::DeviceDataBuffer buffer;
  // Read when the device is armed, so a test that wants a small buffer must set it before arming;
  // a later change waits for the next arm. The buffer rounds it down to whole scans.
  std::size_t capacity = 100000;  // floats
  AcqState state = asIdle;
  AcqCompletionStatus completion = acsComplete;
  int opens = 0;
  int arms = 0;
  // SkipEventBuffer refuses too. The refusal is E_FAIL and comes before the buffer is touched,
  // which sets it apart from VYX_E_NO_SCANS for too few scans.
  bool failBlocks = false;  // DeviceBuffer and FetchEventBuffer refuse
  std::vector<CComPtr<IUnknown>> expansions;

  // Appends `scans` scans: value i of scan s is values[i] + first + s.
  void Push(const std::vector<float>& values, LONG first, LONG scans, bool announce = true) {
    // Values are laid out scan after scan: values {0, 10} with first 5 and two scans give 5, 15,
    // 6, 16. The device must be armed first, and values needs one entry per channel of the armed
    // scan.
    std::vector<float> block;
    for (LONG s = 0; s < scans; ++s) {
      for (float v : values) block.push_back(v + static_cast<float>(first + s));
    }
    // Overruns are not ignored here, so unread scans are kept when the buffer is full. The outcome
    // isn't checked; keep the backlog within capacity if every pushed scan matters.
    buffer.Write(block, false);
    // The event follows the write, so a listener that reads from inside its handler finds the new
    // scans. Without announce the scans are there but nobody is told.
    if (announce) {
      events_.Fire(quendo::device_events::kDeviceDataAvailable,
                   {quendo::event_args::NoData(), quendo::event_args::Long(-1), quendo::event_args::Long(-1)});
    }
  }
  void Finish(AcqCompletionStatus status = acsComplete) {
    // State and completion change before the event, so a handler that queries the device sees it
    // finished. Unread scans stay in the buffer and can still be fetched.
    state = asIdle;
    completion = status;
    events_.Fire(quendo::device_events::kDeviceAcqFinished);
  }
  std::size_t Listeners() const { return events_.ConnectionCount(); }

  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  // _IIntScanListDevice
  HRESULT ClearVector() override { return S_OK; }
  HRESULT AddToVector(LONG, IExpansion*, LONG, LONG, IScannable*) override { return S_OK; }
  // Grants the desired rate as it is, without clamping it to the reported limits.
  HRESULT FetchRates(FLOAT desired, FLOAT* a, FLOAT* mn, FLOAT* mx) override {
    *a = desired;
    *mn = 1.0f;
    *mx = 100000.0f;
    return S_OK;
  }
  HRESULT VqxOpenDevice(BSTR) override {
    ++opens;
    return S_OK;
  }
  // Real and simulated arming share one path, so the arms counter covers both.
  HRESULT VqxArmDevice(IScanList*, LONG count) override { return Arm(count); }
  HRESULT SimArm(LONG count) override { return Arm(count); }
  HRESULT VqxTrigger() override { return S_OK; }
  HRESULT UserStop() override { return S_OK; }
  // Unlike Finish, this fires no event and leaves the completion status alone, so a device
  // disarmed during a run still reports acsPending.
  HRESULT UserDisarm() override {
    state = asIdle;
    return S_OK;
  }
  HRESULT Abort() override { return UserDisarm(); }
  HRESULT FlushBuffer(LONG scans) override {
    // The buffer counts floats, not scans: 3 scans of 2 channels skip 6 values. Skip stops at the
    // writer, so asking for too many just empties the backlog. Only the User reader moves.
    buffer.Skip(quendo::DeviceDataBuffer::Reader::User, static_cast<std::uint64_t>(scans) * buffer.ScanWidth());
    return S_OK;
  }
  HRESULT get_Status(AcqState* s) override {
    *s = state;
    return S_OK;
  }
  HRESULT get_CompletionStatus(AcqCompletionStatus* c) override {
    *c = completion;
    return S_OK;
  }
  HRESULT get_TotalScans(DOUBLE* scans) override {
    *scans = static_cast<DOUBLE>(buffer.Written() / buffer.ScanWidth());
    return S_OK;
  }
  HRESULT get_AvailableScans(LONG* scans) override {
    *scans = static_cast<LONG>(buffer.AvailableScans(quendo::DeviceDataBuffer::Reader::User));
    return S_OK;
  }
  HRESULT get_AvailableDataEventScans(LONG* scans) override {
    *scans = static_cast<LONG>(buffer.AvailableScans(quendo::DeviceDataBuffer::Reader::DataEvent));
    return S_OK;
  }
  // Done needs both an idle device and a drained User reader. A backlog of the DataEvent reader
  // doesn't count.
  HRESULT get_DataAccessDone(VARIANT_BOOL* done) override {
    *done = state == asIdle && buffer.Unread(quendo::DeviceDataBuffer::Reader::User) == 0 ? VARIANT_TRUE
                                                                                            : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT DeviceBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL newest, SAFEARRAY** out) override {
    if (failBlocks) return E_FAIL;
    std::vector<float> values(static_cast<std::size_t>(scans) * buffer.ScanWidth());
    // The newest scans are returned only when newest is set and advance is not. In every other
    // case the read starts at the oldest unread scan: with scans 1 to 5 unread, a request for two
    // gives 4 and 5 in the first case and 1 and 2 otherwise.
    const bool ok = advance || !newest ? buffer.Read(quendo::DeviceDataBuffer::Reader::User, values, advance != 0)
                                       : buffer.ReadNewest(values);
    if (!ok) return VYX_E_NO_SCANS;
    *out = com::SafeArray::FromFloats(values).Detach();
    return S_OK;
  }
  HRESULT FetchEventBuffer(LONG scans, SAFEARRAY** out) override {
    if (failBlocks) return E_FAIL;
    std::vector<float> values(static_cast<std::size_t>(scans) * buffer.ScanWidth());
    // Always advances, so the event side gets each scan once, whatever the User reader has done.
    if (!buffer.Read(quendo::DeviceDataBuffer::Reader::DataEvent, values, true)) return VYX_E_NO_SCANS;
    *out = com::SafeArray::FromFloats(values).Detach();
    return S_OK;
  }
  HRESULT SkipEventBuffer(LONG scans) override {
    if (failBlocks) return E_FAIL;
    // Checked beforehand because Skip would stop at the writer without failing. With 3 scans
    // available and 5 requested, nothing moves.
    if (buffer.AvailableScans(quendo::DeviceDataBuffer::Reader::DataEvent) < static_cast<std::size_t>(scans))
      return VYX_E_NO_SCANS;
    buffer.Skip(quendo::DeviceDataBuffer::Reader::DataEvent, static_cast<std::uint64_t>(scans) * buffer.ScanWidth());
    return S_OK;
  }

 protected:
  void FinalRelease() noexcept override { expansions.clear(); }

 private:
  HRESULT Arm(LONG count) {
    ++arms;
    // count is the number of channels in a scan and must be at least one, since get_TotalScans
    // divides by the scan width. The buffer and state are ready before the started event, so a
    // handler may already query the device or push scans.
    buffer.Reset(capacity, static_cast<std::size_t>(count));
    state = asAcquiringData;
    completion = acsPending;
    events_.Fire(quendo::device_events::kDeviceAcqStarted);
    return S_OK;
  }
  com::ConnectionPoint& events_;
};

// The acquisition: the real configuration (ScanCount stop of 250, Immediate
// start selected), Starts, Stops and the data store.
class DataAcq final : public contract_stubs::FakeAcqCore<quendo::VyxBase<IAcq, _IIntConditionHost>, 250> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }

  HRESULT Init() override {
    // The base goes first, so the store gets a parent whose own setup has succeeded.
    RETURN_IF_FAILED(FakeAcqCore::Init());
    return quendo::CreateDataStore(GetUnknown(), &store);
  }

  BufferDevice& AddDevice(LONG index) {
    CComPtr<BufferDevice> device;
    EXPECT_EQ(quendo::CreateChild<BufferDevice>(GetUnknown(), &device), S_OK);
    device->SetId(index);
    // The list holds counted pointers, so the returned reference stays valid when more devices are
    // added, for as long as the acquisition keeps its list.
    devices.push_back(device);
    return *device;
  }
  // A channel of `device` (on its own expansion numbered `expansionIndex`).
  FakeChannel& AddChannel(BufferDevice& device, LONG expansionIndex, ObjectType type = otInputChannel) {
    // Looks for an existing expansion with this number before making one. Two calls with index 1
    // give channels 1 and 2 on the same expansion; a call with index 2 then starts a new one at
    // channel 1.
    CComPtr<FakeExpansion> expansion;
    for (const CComPtr<IUnknown>& e : device.expansions) {
      // The device stores plain IUnknown pointers, so the concrete type has to be recovered;
      // entries of another type are passed over.
      auto* fake = dynamic_cast<FakeExpansion*>(e.Get());
      if (fake != nullptr && fake->Id() == expansionIndex) expansion = fake;
    }
    if (!expansion) {
      EXPECT_EQ(quendo::CreateChild<FakeExpansion>(device.GetUnknown(), &expansion), S_OK);
      expansion->SetId(expansionIndex);
      device.expansions.push_back(expansion->GetUnknown());
    }
    CComPtr<FakeChannel> channel;
    EXPECT_EQ(quendo::CreateChild<FakeChannel>(expansion->GetUnknown(), &channel, type), S_OK);
    // Numbered from one, using the size before this channel is appended.
    channel->SetId(static_cast<LONG>(expansion->channels.size()) + 1);
    channel->SetRange(-10.0f, 10.0f);
    expansion->channels.push_back(channel);
    return *channel;
  }
  void Scan(FakeChannel& channel) { EXPECT_EQ(List()->Add(&channel, Missing()), S_OK); }

  CComPtr<_IIntScanList> Run() { return List().As<_IIntScanList>(); }

  HRESULT get_DataStore(IDataStore** out) override { return store.CopyTo(out); }

  CComPtr<IDataStore> store;
  std::vector<CComPtr<BufferDevice>> devices;

 protected:
  // The store goes first, while the devices and the base are still there, and the base part is
  // torn down last.
  void FinalRelease() noexcept override {
    store.Release();
    devices.clear();
    FakeAcqCore::FinalRelease();
  }
};

// A null parent makes the acquisition the root of the object tree; devices, expansions and
// channels hang below it.
inline CComPtr<DataAcq> MakeAcq() {
  CComPtr<DataAcq> acq;
  EXPECT_EQ(quendo::CreateChild<DataAcq>(nullptr, &acq), S_OK);
  return acq;
}

}  // namespace data_test
