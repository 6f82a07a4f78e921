// ModelFace<M>: the device seen through its model interface M (IPelmora100,
// ITremolux516, ...). Every member forwards to the one Device; the face has
// no count or identity of its own. Members that M does not declare stay
// plain functions of the face.
#pragma once

#include <memory>

#include "devices/device.h"

namespace quendo {

// M must bring the virtual functions overridden below, because `override` is checked when the
// template is instantiated for a given M. The face adds no state besides the device reference, so
// two faces of one device show the same values.
template <class M>
class DeviceFace final : public ModelFace, public M {
 public:
  // Only the reference is stored and the device's count is not raised, so the device has to
  // outlive the face.
  explicit DeviceFace(Device& device) : d_(device) {}

  // The cast to M* fixes where the search starts. The pointer handed back has not been counted, so
  // whoever passes it to a client must also call AddRef. Null means the id is not one of the
  // model's own interfaces.
  void* Find(REFIID riid) noexcept override { return FindIn<M>(static_cast<M*>(this), riid); }

  // IUnknown: the device's.
  HRESULT QueryInterface(REFIID riid, void** object) override { return d_.QueryInterface(riid, object); }
  // A reference taken through the face keeps the device alive and may be given back through
  // another face of the same device, since both calls reach one count.
  ULONG AddRef() override { return d_.AddRef(); }
  ULONG Release() override { return d_.Release(); }

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override { return d_.GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override { return d_.GetTypeInfo(index, lcid, info); }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return d_.GetIDsOfNames(riid, names, count, lcid, ids);
  }
  // The ids come from the device's GetIDsOfNames, so the call has to reach that same device for
  // them to mean the same member.
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    return d_.Invoke(id, riid, lcid, flags, params, result, exception, argError);
  }

  // IVyxBase
  HRESULT get_ObjectType(ObjectType* type) override { return d_.get_ObjectType(type); }
  HRESULT get_Parent(IVyxBase** parent) override { return d_.get_Parent(parent); }
  HRESULT get_Name(BSTR* name) override { return d_.get_Name(name); }
  HRESULT put_Name(BSTR name) override { return d_.put_Name(name); }

  // IDeviceNoExpansion
  HRESULT get_DeviceType(DeviceType* v) override { return d_.get_DeviceType(v); }
  // From here to Test the members are marked `override`: an M that lacks one of them, or declares
  // it with other parameters, does not compile.
  HRESULT get_ClockSource(DeviceClockSource* v) override { return d_.get_ClockSource(v); }
  HRESULT put_ClockSource(DeviceClockSource v) override { return d_.put_ClockSource(v); }
  HRESULT get_SupportedClockSources(ISupportedClockSources** v) override { return d_.get_SupportedClockSources(v); }
  HRESULT get_ManualLock(VARIANT_BOOL* v) override { return d_.get_ManualLock(v); }
  HRESULT put_ManualLock(VARIANT_BOOL v) override { return d_.put_ManualLock(v); }
  HRESULT AddToScanList() override { return d_.AddToScanList(); }
  HRESULT get_Index(LONG* v) override { return d_.get_Index(v); }
  HRESULT get_AutoSizeBuffers(VARIANT_BOOL* v) override { return d_.get_AutoSizeBuffers(v); }
  HRESULT put_AutoSizeBuffers(VARIANT_BOOL v) override { return d_.put_AutoSizeBuffers(v); }
  HRESULT get_BufferSize(LONG* v) override { return d_.get_BufferSize(v); }
  HRESULT put_BufferSize(LONG v) override { return d_.put_BufferSize(v); }
  HRESULT get_DriverBufferSize(LONG* v) override { return d_.get_DriverBufferSize(v); }
  HRESULT put_DriverBufferSize(LONG v) override { return d_.put_DriverBufferSize(v); }
  HRESULT get_DeviceBufferSize(LONG* v) override { return d_.get_DeviceBufferSize(v); }
  HRESULT IsDeviceAvailable(VARIANT_BOOL* v) override { return d_.IsDeviceAvailable(v); }
  HRESULT SetSamplingInterval(ChannelSamplingInterval v) override { return d_.SetSamplingInterval(v); }
  HRESULT get_IdleInterval(LONG* v) override { return d_.get_IdleInterval(v); }
  HRESULT put_IdleInterval(LONG v) override { return d_.put_IdleInterval(v); }
  HRESULT Test(VARIANT_BOOL* working, LONG test, TestStatus* result) override { return d_.Test(working, test, result); }

  // The collections and the model members (each M declares some of them).
  HRESULT get_AnalogInputs(IAnalogInputs** v) { return d_.get_AnalogInputs(v); }
  // These functions leave out `override`, which would not compile for an M without the member.
  // Where M declares a virtual function with the same name and parameters, the one here overrides
  // it all the same. A slip in a parameter type is therefore not reported here; M's own function
  // would simply stay without this implementation.
  HRESULT get_SupportedAnalogInputs(ISupportedAnalogInputs** v) { return d_.get_SupportedAnalogInputs(v); }
  HRESULT get_AnalogOutputs(IAnalogOutputs** v) { return d_.get_AnalogOutputs(v); }
  HRESULT get_SupportedAnalogOutputs(ISupportedAnalogOutputs** v) { return d_.get_SupportedAnalogOutputs(v); }
  HRESULT get_Counters(ICounters** v) { return d_.get_Counters(v); }
  HRESULT get_SupportedCounters(ISupportedCounters** v) { return d_.get_SupportedCounters(v); }
  HRESULT get_TimerOutputs(ITimerOutputs** v) { return d_.get_TimerOutputs(v); }
  HRESULT get_SupportedTimerOutputs(ISupportedTimerOutputs** v) { return d_.get_SupportedTimerOutputs(v); }
  HRESULT get_DigitalIOs(IDigitalIOs** v) { return d_.get_DigitalIOs(v); }
  HRESULT get_SupportedDigitalIOs(ISupportedDigitalIOs** v) { return d_.get_SupportedDigitalIOs(v); }
  HRESULT get_AvailableBaseChannels(IAvailableBaseChannels** v) { return d_.get_AvailableBaseChannels(v); }
  HRESULT get_AvailableBaseAddresses(IAvailableBaseAddresses** v) { return d_.get_AvailableBaseAddresses(v); }
  HRESULT get_AvailableCounterPositions(IAvailableCounterPositions** v) {
    return d_.get_AvailableCounterPositions(v);
  }
  HRESULT get_AvailableTimerPositions(IAvailableTimerPositions** v) { return d_.get_AvailableTimerPositions(v); }
  HRESULT get_DifferentialMode(VARIANT_BOOL* v) { return d_.get_DifferentialMode(v); }
  HRESULT put_DifferentialMode(VARIANT_BOOL v) { return d_.put_DifferentialMode(v); }
  HRESULT get_BipolarJumperSetting(VARIANT_BOOL* v) { return d_.get_BipolarJumperSetting(v); }
  HRESULT put_BipolarJumperSetting(VARIANT_BOOL v) { return d_.put_BipolarJumperSetting(v); }
  HRESULT get_ExternalClockDivisor(LONG* v) { return d_.get_ExternalClockDivisor(v); }
  HRESULT put_ExternalClockDivisor(LONG v) { return d_.put_ExternalClockDivisor(v); }
  HRESULT GenerateExpansionTree() { return d_.GenerateExpansionTree(); }
  HRESULT ReadCalFile(BSTR v) { return d_.ReadCalFile(v); }
  HRESULT get_EnablePreStartScanRate(VARIANT_BOOL* v) { return d_.get_EnablePreStartScanRate(v); }
  HRESULT put_EnablePreStartScanRate(VARIANT_BOOL v) { return d_.put_EnablePreStartScanRate(v); }
  HRESULT get_PreStartScanRate(FLOAT* v) { return d_.get_PreStartScanRate(v); }
  HRESULT put_PreStartScanRate(FLOAT v) { return d_.put_PreStartScanRate(v); }
  HRESULT get_MinPreStartScanRate(FLOAT* v) { return d_.get_MinPreStartScanRate(v); }
  HRESULT get_MaxPreStartScanRate(FLOAT* v) { return d_.get_MaxPreStartScanRate(v); }
  HRESULT get_Option(TremoluxOption* v) { return d_.get_Option(v); }
  HRESULT put_Option(TremoluxOption v) { return d_.put_Option(v); }

 private:
  // M and its bases down to (not including) the interfaces the device answers itself.
  template <class I>
  static void* FindIn(I* self, REFIID riid) noexcept {
    // The stop is tested before the id is compared, so asking for IDevice or IDeviceNoExpansion
    // itself also gives null. Each type before the stop must supply `iid` and `Base`.
    if constexpr (std::is_same_v<I, IDevice> || std::is_same_v<I, IDeviceNoExpansion>) {
      return nullptr;
    } else {
      // For an M whose Base is IDevice, M::iid is compared first and the next step ends the search
      // with null. The cast at each step adjusts the pointer, so a match is exactly an I* and may
      // be read back only as that interface.
      if (riid == I::iid) return self;
      return FindIn<typename I::Base>(static_cast<typename I::Base*>(self), riid);
    }
  }

  Device& d_;
};

template <class M>
std::unique_ptr<ModelFace> MakeFace(Device& device) {
  // M no longer shows in the type of the result; Find is the call that leads from it to an M
  // pointer. The caller owns the face.
  return std::make_unique<DeviceFace<M>>(device);
}

}  // namespace quendo
