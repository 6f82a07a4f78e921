// Device: one data-acquisition unit or board of an acquisition. All models
// are this one class; a row of the model table (device_models.h) gives the
// model its DeviceType bit, its class identity, its model interface (answered
// by a ModelFace) and its few differences.
//
// The device owns its fifteen child collections, holds the library's handle
// with an open count (ManualLock keeps it open between uses) and answers the
// channels' questions about its places (_IIntChannelOwner). The state of a
// run (buffers, counters, flags, the transfer thread) is a DeviceRun
// (device_run.h); the device is its COM face and forwards to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/vyx_base.h"
#include "channels/channel_owner.h"
#include "com/error_info.h"
#include "com/event_source.h"
#include "devices/device_models.h"
#include "devices/hardware_api.h"
#include "devices/run/device_run.h"
#include "devices/run/hardware_release.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/expansions.h"
#include "quendo/scan_list.h"

namespace quendo {

class SavedElement;

class Device final : public VyxBase<IDevice, _IIntDevice, _IIntScanListDevice, _IIntChannelOwner, IQvnPersist,
                                    com::ConnectionPointContainer> {
 public:
  explicit Device(const DeviceModel& model);

  const CLSID& ClassId() const noexcept override { return *model_.classId; }
  const DeviceModel& Model() const noexcept { return model_; }

  // _IIntBase: the defaults, the buffers, the name and ID, the children.
  HRESULT Init() override;
  // Closes a handle still open and lets the children go; always S_OK.
  HRESULT UnInit() override;

  // ---- IDeviceNoExpansion ----
  HRESULT get_DeviceType(DeviceType* type) override;
  HRESULT get_ClockSource(DeviceClockSource* source) override;
  HRESULT put_ClockSource(DeviceClockSource source) override;
  HRESULT get_SupportedClockSources(ISupportedClockSources** sources) override;
  HRESULT get_ManualLock(VARIANT_BOOL* locked) override;
  HRESULT put_ManualLock(VARIANT_BOOL locked) override;
  HRESULT AddToScanList() override;
  HRESULT get_Index(LONG* index) override;
  HRESULT get_AutoSizeBuffers(VARIANT_BOOL* autoSize) override;
  HRESULT put_AutoSizeBuffers(VARIANT_BOOL autoSize) override;
  HRESULT get_BufferSize(LONG* scans) override;
  HRESULT put_BufferSize(LONG scans) override;
  HRESULT get_DriverBufferSize(LONG* scans) override;
  HRESULT put_DriverBufferSize(LONG scans) override;
  HRESULT get_DeviceBufferSize(LONG* scans) override;
  HRESULT IsDeviceAvailable(VARIANT_BOOL* available) override;
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return E_NOTIMPL; }
  HRESULT get_IdleInterval(LONG* milliseconds) override;
  HRESULT put_IdleInterval(LONG milliseconds) override;
  HRESULT Test(VARIANT_BOOL*, LONG, TestStatus*) override { return E_NOTIMPL; }

  // ---- IDevice: the children ----
  HRESULT get_AnalogInputs(IAnalogInputs** out) override;
  HRESULT get_SupportedAnalogInputs(ISupportedAnalogInputs** out) override;
  HRESULT get_AnalogOutputs(IAnalogOutputs** out) override;
  HRESULT get_SupportedAnalogOutputs(ISupportedAnalogOutputs** out) override;
  HRESULT get_Counters(ICounters** out) override;
  HRESULT get_SupportedCounters(ISupportedCounters** out) override;
  HRESULT get_TimerOutputs(ITimerOutputs** out) override;
  HRESULT get_SupportedTimerOutputs(ISupportedTimerOutputs** out) override;
  HRESULT get_DigitalIOs(IDigitalIOs** out) override;
  HRESULT get_SupportedDigitalIOs(ISupportedDigitalIOs** out) override;
  HRESULT get_AvailableBaseChannels(IAvailableBaseChannels** out) override;
  HRESULT get_AvailableBaseAddresses(IAvailableBaseAddresses** out) override;
  HRESULT get_AvailableCounterPositions(IAvailableCounterPositions** out) override;
  HRESULT get_AvailableTimerPositions(IAvailableTimerPositions** out) override;

  // ---- members of some model interfaces (answered through the face) ----
  HRESULT get_DifferentialMode(VARIANT_BOOL* on) { return get_DiffMode(on); }
  HRESULT put_DifferentialMode(VARIANT_BOOL on) { return put_DiffMode(on); }
  HRESULT get_BipolarJumperSetting(VARIANT_BOOL* bipolar);
  HRESULT put_BipolarJumperSetting(VARIANT_BOOL bipolar);
  HRESULT get_ExternalClockDivisor(LONG* divisor);
  HRESULT put_ExternalClockDivisor(LONG divisor);
  // ---- the Tremolux units' own members (tremolux_unit.cpp, expansion_tree.cpp, cal_file.cpp) ----
  // Reads the unit's option card and modules and adds what it finds.
  HRESULT GenerateExpansionTree();
  HRESULT ReadCalFile(BSTR fileName);
  HRESULT get_EnablePreStartScanRate(VARIANT_BOOL* enabled);
  HRESULT put_EnablePreStartScanRate(VARIANT_BOOL enabled);
  HRESULT get_PreStartScanRate(FLOAT* rate);
  HRESULT put_PreStartScanRate(FLOAT rate);
  HRESULT get_MinPreStartScanRate(FLOAT* rate);
  HRESULT get_MaxPreStartScanRate(FLOAT* rate);
  HRESULT get_Option(TremoluxOption* option);
  HRESULT put_Option(TremoluxOption option);

  // ---- _IIntDevice and _IIntScanListDevice ----
  HRESULT ValidateAIParameters(AnalogInputType type, DeviceBaseChannel baseChannel,
                               DeviceModulePosition modulePosition) override;
  HRESULT VqxOpenDevice(BSTR name) override;
  HRESULT VqxArmDevice(IScanList* scanList, LONG channelCount) override;
  HRESULT DeviceBuffer(LONG, VARIANT_BOOL, VARIANT_BOOL, SAFEARRAY** block) override;
  HRESULT VqxDisarm() override;
  HRESULT put_ID(LONG id) override {
    SetId(id);
    return S_OK;
  }
  HRESULT AddToVector(LONG expansionIndex, IExpansion* expansion, LONG channelIndex, LONG position,
                      IScannable* channel) override;
  HRESULT ClearVector() override;
  HRESULT VqxTrigger() override;
  HRESULT get_AvailableScans(LONG* scans) override;
  HRESULT get_DataAccessDone(VARIANT_BOOL* done) override;
  HRESULT IsBaseChannelOccupied(DeviceBaseChannel channel, BOOL* occupied) override;
  HRESULT VqxCloseDevice() override;
  HRESULT GetVqxHandle(LONG* handle) override;
  HRESULT ReleaseVqxHandle() override { return VqxCloseDevice(); }
  HRESULT IsTimerPositionOccupied(DeviceTimerPosition position, BOOL* occupied) override;
  HRESULT FetchRates(FLOAT desired, FLOAT* actual, FLOAT* minimum, FLOAT* maximum) override;
  HRESULT ValidateCounter(DeviceCounterType type, DeviceCounterPosition position) override;
  HRESULT ValidateAO(AnalogOutputType type, DeviceBaseChannel baseChannel,
                     DeviceModulePosition modulePosition) override;
  HRESULT FlushBuffer(LONG scans) override;
  HRESULT SimArm(LONG channelCount) override;
  HRESULT IsBaseAddressOccupied(DeviceBaseAddress address, DigitalIOType type, BOOL* occupied) override;
  HRESULT IsAnalogModulePositionOccupied(DeviceBaseChannel channel, DeviceModulePosition position,
                                         AnalogIOType type, BOOL* occupied) override;
  HRESULT IsCounterPositionOccupied(DeviceCounterPosition position, DeviceCounterType type,
                                    BOOL* occupied) override;
  HRESULT get_VqxActive(BOOL* active) override;
  HRESULT IsDigitalModulePositionOccupied(DeviceBaseAddress address, DeviceModulePosition position,
                                          DigitalIOType type, BOOL* occupied) override;
  HRESULT get_TotalScans(DOUBLE* scans) override;
  HRESULT get_Status(AcqState* state) override;
  HRESULT FetchBufferMode(DataBufferMode* mode) override;
  HRESULT IsVqxAcqActive(BOOL* active) override;
  HRESULT UserDisarm() override;
  HRESULT VerifyExpansionType(ObjectType kind, LONG type, BOOL* supported) override;
  HRESULT Abort() override;
  HRESULT Clear() override;
  HRESULT get_ExitThread(VARIANT_BOOL* exit) override;
  HRESULT put_ExitThread(VARIANT_BOOL exit) override;
  HRESULT get_InternalError(HRESULT* error) override;
  HRESULT put_InternalError(HRESULT error) override;
  HRESULT FetchAvailableData() override;
  HRESULT ConvertAvailableData() override;
  HRESULT CloseBuffer(BOOL killNow) override;
  HRESULT get_ThreadActive(VARIANT_BOOL* active) override;
  HRESULT put_ThreadActive(VARIANT_BOOL active) override;
  HRESULT UpdateState() override;
  HRESULT get_CompletionStatus(AcqCompletionStatus* status) override;
  HRESULT put_CompletionStatus(AcqCompletionStatus status) override;
  HRESULT get_AvailableDataEventScans(LONG* scans) override;
  HRESULT FetchEventBuffer(LONG, SAFEARRAY** block) override;
  HRESULT SkipEventBuffer(LONG scans) override;
  HRESULT get_DiffMode(VARIANT_BOOL* on) override;
  HRESULT put_DiffMode(VARIANT_BOOL on) override;
  HRESULT UserStop() override;
  HRESULT get_OpenByName(VARIANT_BOOL* byName) override;
  HRESULT put_OpenByName(VARIANT_BOOL byName) override;
  HRESULT UpdateAcquiredScans() override;

  // ---- _IIntChannelOwner ----
  HRESULT GetPlacesTaken(PlacesTaken* places) override;

  // ---- IQvnPersist (device_persist.cpp) ----
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

  // ---- for the model's own code ----

  // The computer the device was added for, as the client named it (empty: this one).
  std::u16string ComputerName() const;
  // The remote-device server of the computer the device works on, kept as
  // long as the device lives.
  void KeepServer(IUnknown* server) { parentServer_ = server; }
  void SetComputerName(std::u16string_view name);
  // The library's handle (-1 while closed) and how many uses hold it.
  LONG Handle() const noexcept { return handle_; }
  LONG OpenCount() const noexcept { return openCount_; }
  // The acquisition lets go of the device: a run still going ends now, its
  // thread joined and the run's use of the handle given back, since the
  // thread's own reference would otherwise keep the device armed for good.
  // Nothing happens to a device no run holds.
  void EndRunOnRelease() noexcept;

 protected:
  void FinalRelease() noexcept override;
  void* QueryExtra(REFIID riid) override { return face_ ? face_->Find(riid) : nullptr; }

 private:
  HRESULT InitDevice();
  // Gives back one use of the handle, under the object lock: the handle to
  // close when that was its last use and ManualLock does not keep it
  // (Handle is then -1 already), else -1.
  LONG DropUse() noexcept;
  // The run's use of the hardware given back (disarm, stop of the transfer,
  // close at the last use); with `aside` the library's part runs on a thread
  // of its own, so that neither the owner's message loop at a run's end nor
  // the caller of Abort waits on a slow unit (hardware_release.h).
  HRESULT ReleaseRunHardware(bool aside);
  // The user's Stop or Disarm: the run is marked with how it ends before the
  // library is told, since the transfer thread may close the run before the
  // library call returns, and whoever watches must never see a disarmed run
  // as complete on its way to user-aborted.
  HRESULT EndByUser(AcqCompletionStatus completion);
  HRESULT BuildChildren();
  void ReleaseChildren() noexcept;
  // Whether a run holds the device (its state cannot be read or is not idle).
  bool IsArmed();
  // Whether the run still delivers (device_state.cpp); records a library
  // overrun or full buffer as the internal error.
  bool IsAcquisitionActive();
  // The hardware scan list of the listed expansions: samples per scan, and
  // sent to the library with `load`; `run` for the list of a run, whose
  // layout the expansions keep for its conversion (arm_scan_list.cpp).
  HRESULT LoadScanList(bool load, bool run);
  // Samples per scan for the rate questions: counted anew only while no run
  // holds the device (an armed device keeps the entries it was armed with).
  HRESULT CountScanEntries();
  // ---- arming (arm_device.cpp, arm_transfer_buffer.cpp) ----
  // A new run in run_ and the completion status pending.
  void ResetRun(LONG channelCount, bool simulated);
  HRESULT ArmSteps(IConfig* config);
  HRESULT SetTriggers(IConfig* config);
  HRESULT SetRates(IConfig* config);
  HRESULT PrepareTransferBuffer(IConfig* config);
  HRESULT FetchConfig(CComPtr<IConfig>& config);
  bool IgnoreBufferOverruns();
  // The ScanCount of a ScanCount stop; 10 for any other stop or unread.
  LONG StopScanCount();
  // ---- the transfer thread (transfer_thread.cpp) ----
  HRESULT StartTransferThread();
  // Ends a transfer thread and waits for it, serving its calls meanwhile.
  void JoinTransferThread() noexcept;
  void FireNoArgs(DISPID id) noexcept;
  // Records a library status error (5, 44) as the internal error; false for other errors.
  bool RecordLibraryError(LONG error, bool ignoreOverruns);
  // Whether the run ignores a full buffer (44) the library answers with
  // `waiting` scans waiting (device_state.cpp).
  static bool FullBufferIgnored(DWORD waiting, bool ignoreOverruns, bool dataStoreMode);
  bool InDataStoreMode();
  HRESULT OpenByOwnName();
  // "The device '<name>' was not found on the system.", as an open that
  // finds no device says it.
  HRESULT ReportNotFound();
  HRESULT OpenFirstOfType();
  HRESULT ReportDeviceError(HRESULT code, std::string_view text = {}) const noexcept;
  // ---- the Tremolux units (tremolux_unit.cpp) ----
  bool IsTremoluxModel() const noexcept;
  // The common Tremolux part of Init, after InitDevice.
  void InitTremolux() noexcept;
  HRESULT ValidateTremoluxInput(AnalogInputType type, DeviceBaseChannel baseChannel);
  HRESULT PutUnitClockDivisor(LONG divisor);
  // The unit's two saved settings, written after and read before the device's own.
  HRESULT WriteTremoluxSettings(IQvnPersistNode* node);
  HRESULT ReadTremoluxSettings(const SavedElement& saved);
  // The rate the unit collects pre-start scans at: PreStartScanRate when enabled, else the scan rate.
  FLOAT PreStartRate(FLOAT scanRate) const noexcept;
  // The divisor an external clock is divided by at arm.
  LONG ArmClockDivisor() const noexcept;

  const DeviceModel& model_;
  std::unique_ptr<ModelFace> face_;
  com::ConnectionPoint& events_;

  // ---- settings (under the object lock where the text says so) ----
  LONG deviceType_ = dtUnknown;
  VARIANT_BOOL openByName_ = 0;
  LONG idleInterval_ = 100;
  LONG externalClockDivisor_ = 1;
  VARIANT_BOOL diffMode_ = 0;
  DeviceClockSource clockSource_ = dcsInternal;
  VARIANT_BOOL manualLock_ = 0;
  VARIANT_BOOL autoSizeBuffers_ = 1;
  LONG driverBufferSize_ = 1000000;
  double bufferSize_ = 1000000;
  VARIANT_BOOL bipolarJumper_ = 0;
  std::u16string computerName_;
  // The Tremolux units': pre-start rate, option card, and the unit's own
  // clock divisor (the device's own field stays 1 there; the file carries the unit's).
  FLOAT preStartScanRate_ = 100.0f;
  VARIANT_BOOL enablePreStartScanRate_ = 0;
  LONG option_ = trxoNone;
  LONG unitClockDivisor_ = 1;

  // ---- hardware handle ----
  LONG handle_ = VYX_INVALID_HANDLE;
  LONG openCount_ = 0;
  // The library's end of the last run, under way off the thread that ended
  // it; an open waits for it.
  HardwareRelease release_;

  // ---- the run ----
  DeviceRun run_;
  CComPtr<IErrorInfo> internalErrorText_;  // what the run's error said where it was found
  std::vector<IExpansion*> expansions_;  // no references: the scan list holds them
  LONG nextChannelPosition_ = 0;
  LONG samplesPerScan_ = 0;
  // The pace the driver set for a rate and scan length at its last arm,
  // where its pacer's steps round the rate asked.
  struct PacedRate {
    FLOAT desired;
    LONG samplesPerScan;
    FLOAT rate;
  };
  std::optional<PacedRate> paced_;
  void NotePacedRate(IConfig* config);

  // ---- children, in the order they are built ----
  CComPtr<IAnalogInputs> analogInputs_;
  CComPtr<ISupportedAnalogInputs> supportedAnalogInputs_;
  CComPtr<IAnalogOutputs> analogOutputs_;
  CComPtr<ISupportedAnalogOutputs> supportedAnalogOutputs_;
  CComPtr<ICounters> counters_;
  CComPtr<ISupportedCounters> supportedCounters_;
  CComPtr<ITimerOutputs> timerOutputs_;
  CComPtr<ISupportedTimerOutputs> supportedTimerOutputs_;
  CComPtr<IDigitalIOs> digitalIOs_;
  CComPtr<ISupportedDigitalIOs> supportedDigitalIOs_;
  CComPtr<IAvailableBaseChannels> availableBaseChannels_;
  CComPtr<IAvailableBaseAddresses> availableBaseAddresses_;
  CComPtr<IAvailableCounterPositions> availableCounterPositions_;
  CComPtr<IAvailableTimerPositions> availableTimerPositions_;
  CComPtr<ISupportedClockSources> supportedClockSources_;
  // The remote-device server a device created for another computer keeps alive.
  CComPtr<IUnknown> parentServer_;
};

// The configuration's desired scan rate as stored (arm time).
HRESULT StoredScanRate(IConfig* config, FLOAT* rate);

// The factory: a new device of that model with `parent` (the acquisition)
// as its parent, initialised. Any other DeviceType: VYX_E_INVALID_VALUE,
// reported for the acquisition.
HRESULT CreateDevice(LONG type, IUnknown* parent, IDevice** device) noexcept;

}  // namespace quendo
