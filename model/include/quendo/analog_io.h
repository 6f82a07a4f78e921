// Analog inputs and outputs of a device: the expansion interfaces every
// analog-input class (direct inputs, Pxm cards, Tremolux modules, Kelthorn
// blocks) and every analog-output class (DirectAO, Pxm2, Pxm5) answers,
// their collections, the output channels and the output cards. The
// analog-input cards themselves are in cards_pxm.h, modules_tqm.h,
// kelthorn.h and direct_inputs.h.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/channels.h"
#include "quendo/enums.h"
#include "quendo/expansions.h"
#include "quendo/interface_macros.h"

// ---- analog inputs ----

// What every analog-input expansion answers, whatever its channel kind;
// every card and module interface derives from it.
struct IAnalogInputVirtual : IExpansion {
  static constexpr IID iid = com::Guid("A7C2284B-655B-48F0-9D2F-C4123543A2EF");
  using Base = IExpansion;

  virtual HRESULT get_BaseChannel(DeviceBaseChannel* channel) = 0;
  // Checked against the device's free places; VYX_E_POSITION_OCCUPIED when taken.
  virtual HRESULT put_BaseChannel(DeviceBaseChannel channel) = 0;
  virtual HRESULT get_ModulePosition(DeviceModulePosition* position) = 0;
  virtual HRESULT put_ModulePosition(DeviceModulePosition position) = 0;
  // How many such expansions one base channel carries.
  virtual HRESULT get_ModuleLimit(LONG* limit) = 0;
  virtual HRESULT get_AnalogInputType(AnalogInputType* type) = 0;

 protected:
  ~IAnalogInputVirtual() = default;
};

struct IAnalogInput : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("C66D6FB7-0C16-4019-8CAE-C1641E659501");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Channels(IInputChannels** channels) = 0;

 protected:
  ~IAnalogInput() = default;
};

// Internal: what the collection, the device and the catalogues ask.
struct _IIntAnalogInput : IDispatch {
  static constexpr IID iid = com::Guid("D9FF2F24-5116-4276-92D4-02AB84A74FF2");
  using Base = IDispatch;

  // The hardware channel of the expansion's first channel position.
  virtual HRESULT get_VqxChannel(LONG* channel) = 0;
  // Refreshes the device's AvailableBaseChannels.
  virtual HRESULT UpdateABCs() = 0;
  // Store without checks, then UpdateABCs.
  virtual HRESULT SetModulePosition(DeviceModulePosition position) = 0;
  virtual HRESULT SetBaseChannel(DeviceBaseChannel channel) = 0;

 protected:
  ~_IIntAnalogInput() = default;
};

struct IAnalogInputs : IVyxTypedColl<IAnalogInput, IVyxCollFull> {
  static constexpr IID iid = com::Guid("493CD39C-CF7F-4ACA-8C3E-B17E3657F37D");

  // A new expansion of that type at that place (modulePosition optional).
  // Unsupported type: VYX_E_NOT_SUPPORTED_BY_DEVICE; place taken or not
  // valid: VYX_E_POSITION_OCCUPIED.
  virtual HRESULT Add(AnalogInputType type, DeviceBaseChannel baseChannel, VARIANT modulePosition,
                      IAnalogInput** input) = 0;

 protected:
  ~IAnalogInputs() = default;
};

struct _IIntAnalogInputs : IDispatch {
  static constexpr IID iid = com::Guid("58590D41-7F9E-4962-BD3D-3DB32482A4EF");
  using Base = IDispatch;

  virtual HRESULT UpdateABCs() = 0;

 protected:
  ~_IIntAnalogInputs() = default;
};

// Marks of the expansion families that convert alike.
QUENDO_EMPTY_INTERFACE(IAnalogInput5B, IAnalogInputVirtual, "407CA634-3619-4BBB-8761-B213760B14F6");
QUENDO_EMPTY_INTERFACE(IAnalogInput82Series, IAnalogInputVirtual, "5DA73CA8-0F2B-472D-A278-D9E4447EC9DE");
QUENDO_EMPTY_INTERFACE(IAnalogInput90Series, IAnalogInputVirtual, "3B8D4E1B-24E1-46FE-B56E-47B282349319");

// ---- output channels ----

struct IOutputChannel : IVyxBase {
  static constexpr IID iid = com::Guid("C0748443-E512-4EF9-9136-B9A6A3461FF1");
  using Base = IVyxBase;

  // Always false: outputs are not scanned.
  virtual HRESULT get_Scannable(VARIANT_BOOL* scannable) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;
  // The channel's output range in its units (volts; milliamperes on the Pxm5).
  virtual HRESULT get_Maximum(FLOAT* maximum) = 0;
  virtual HRESULT get_Minimum(FLOAT* minimum) = 0;
  virtual HRESULT get_OutputValue(FLOAT* value) = 0;
  // Outside Minimum .. Maximum: VYX_E_OUT_OF_RANGE.
  virtual HRESULT put_OutputValue(FLOAT value) = 0;
  // Writes OutputValue to the hardware now.
  virtual HRESULT Update() = 0;

 protected:
  ~IOutputChannel() = default;
};

QUENDO_TYPED_COLLECTION(IOutputChannels, IOutputChannel, IVyxColl, "25926B9F-C5A5-402D-8A40-1599233E0943");

struct _IIntOutputChannels : IDispatch {
  static constexpr IID iid = com::Guid("7AE25212-2588-4F2D-8440-A48EA1E39011");
  using Base = IDispatch;

  // Appends a channel of that type; another type: VYX_E_INVALID_VALUE.
  virtual HRESULT Add(OutputChannelType type) = 0;

 protected:
  ~_IIntOutputChannels() = default;
};

// The channel interfaces of the output classes repeat IOutputChannel.
QUENDO_EMPTY_INTERFACE(IDirectAOChannel, IOutputChannel, "4AC7DA17-5305-4142-B0CD-5C8309C5AE09");

struct IPxm2Channel : IOutputChannel {
  static constexpr IID iid = com::Guid("B593E032-0ECF-4104-9015-902C8076E71C");
  using Base = IOutputChannel;

  // Decides Minimum and Maximum; must match the card's jumpers.
  virtual HRESULT get_OutputRangeJumper(OutputRangeJumper* jumper) = 0;
  virtual HRESULT put_OutputRangeJumper(OutputRangeJumper jumper) = 0;

 protected:
  ~IPxm2Channel() = default;
};

QUENDO_EMPTY_INTERFACE(IPxm5Channel, IOutputChannel, "4FEA9AAB-8404-4D38-8E2A-07605120231A");

QUENDO_NAMED_COLLECTION(IDirectAOChannels, IDirectAOChannel, "F84AC6E6-5789-4A6B-8C61-19BF45C857E5",
                        QUENDO_NAMED_ITEM(IDirectAOChannel, Channel0));
QUENDO_NAMED_COLLECTION(IPxm2Channels, IPxm2Channel, "35DD15F5-F641-44CC-8621-A016BCFB96A4",
                        QUENDO_CHANNELS_0_TO_3(IPxm2Channel));
QUENDO_NAMED_COLLECTION(IPxm5Channels, IPxm5Channel, "49C5CAAA-2A2C-4844-85C5-86E7529E6B12",
                        QUENDO_CHANNELS_0_TO_3(IPxm5Channel));

// ---- analog outputs ----

struct IAnalogOutputVirtual : IExpansion {
  static constexpr IID iid = com::Guid("9B053EBD-10BF-444A-8815-AC9C9989A767");
  using Base = IExpansion;

  virtual HRESULT get_BaseChannel(DeviceBaseChannel* channel) = 0;
  virtual HRESULT put_BaseChannel(DeviceBaseChannel channel) = 0;
  virtual HRESULT get_ModulePosition(DeviceModulePosition* position) = 0;
  virtual HRESULT put_ModulePosition(DeviceModulePosition position) = 0;
  virtual HRESULT get_ModuleLimit(LONG* limit) = 0;
  virtual HRESULT get_AnalogOutputType(AnalogOutputType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IAnalogOutputVirtual() = default;
};

struct IAnalogOutput : IAnalogOutputVirtual {
  static constexpr IID iid = com::Guid("AE803326-1159-4AAC-848A-E70426F1DB86");
  using Base = IAnalogOutputVirtual;

  virtual HRESULT get_Channels(IOutputChannels** channels) = 0;

 protected:
  ~IAnalogOutput() = default;
};

struct _IIntAnalogOutput : IDispatch {
  static constexpr IID iid = com::Guid("0B10E32D-0DD2-4C8C-A97F-D0679272D18A");
  using Base = IDispatch;

  virtual HRESULT put_ModulePosition(DeviceModulePosition position) = 0;
  virtual HRESULT put_BaseChannel(DeviceBaseChannel channel) = 0;
  // Store without checks, then UpdateABCs.
  virtual HRESULT SetModulePosition(DeviceModulePosition position) = 0;
  virtual HRESULT SetBaseChannel(DeviceBaseChannel channel) = 0;
  virtual HRESULT UpdateABCs() = 0;
  virtual HRESULT get_AnalogOutputType(AnalogOutputType* type) = 0;
  virtual HRESULT put_AnalogOutputType(AnalogOutputType type) = 0;
  // ModulePosition x channel count + BaseChannel x 16 + 16.
  virtual HRESULT get_VqxChannel(LONG* channel) = 0;

 protected:
  ~_IIntAnalogOutput() = default;
};

struct IAnalogOutputs : IVyxTypedColl<IAnalogOutput, IVyxCollFull> {
  static constexpr IID iid = com::Guid("F10DC3B9-35D8-4AE5-97D9-EC481EA322BA");

  // As IAnalogInputs::Add (modulePosition optional).
  virtual HRESULT Add(AnalogOutputType type, DeviceBaseChannel baseChannel, VARIANT modulePosition,
                      IAnalogOutput** output) = 0;

 protected:
  ~IAnalogOutputs() = default;
};

struct _IIntAnalogOutputs : IDispatch {
  static constexpr IID iid = com::Guid("E55DE50D-E967-4F99-BADD-9C1544D80133");
  using Base = IDispatch;

  virtual HRESULT UpdateABCs() = 0;

 protected:
  ~_IIntAnalogOutputs() = default;
};

QUENDO_CARD_INTERFACE(IDirectAO, IAnalogOutputVirtual, Channels, IDirectAOChannels,
                      "20EC4CC9-9322-4004-919F-0B7885002115");
QUENDO_CARD_INTERFACE(IPxm2, IAnalogOutputVirtual, Channels, IPxm2Channels, "F76E9B8F-E7EA-4B81-B4BB-E54C85243908");
QUENDO_CARD_INTERFACE(IPxm5, IAnalogOutputVirtual, Channels, IPxm5Channels, "A6CB6827-7FBB-4F44-8D9A-E19658D99BEE");

// Internal: the value last written to the card's first channel.
struct _IIntPxm2 : IDispatch {
  static constexpr IID iid = com::Guid("6022C50D-0A5E-41BD-8EA5-C8D9F65A356E");
  using Base = IDispatch;

  virtual HRESULT get_LastUpdatedValue(FLOAT* value) = 0;
  virtual HRESULT put_LastUpdatedValue(FLOAT value) = 0;

 protected:
  ~_IIntPxm2() = default;
};

struct _IIntPxm5 : IDispatch {
  static constexpr IID iid = com::Guid("B2B43274-117D-4121-96F0-136F00030139");
  using Base = IDispatch;

  virtual HRESULT get_LastUpdatedValue(FLOAT* value) = 0;
  virtual HRESULT put_LastUpdatedValue(FLOAT value) = 0;

 protected:
  ~_IIntPxm5() = default;
};

// ---- class identities ----

inline constexpr CLSID CLSID_AnalogInputs = com::Guid("9D3A0E41-6D13-46C2-BE14-E75F80920BD0");
inline constexpr CLSID CLSID_AnalogInput = com::Guid("94C8ACBC-BB8C-4BED-8C95-93DA24AA37DA");
inline constexpr CLSID CLSID_AnalogOutputs = com::Guid("9416F6A3-0415-42AE-9BC7-B2FE9CA6047D");
inline constexpr CLSID CLSID_AnalogOutput = com::Guid("8EE49EC1-E575-455C-B022-304FD55FD494");
inline constexpr CLSID CLSID_OutputChannels = com::Guid("D78CF3B1-E477-4319-BB44-3C86B537C0F4");
inline constexpr CLSID CLSID_OutputChannel = com::Guid("462EC219-FFFB-4A4D-8CB0-0CAF5F62A53B");
inline constexpr CLSID CLSID_DirectAO = com::Guid("743C78A2-F301-4542-ACC3-3011685E7B06");
inline constexpr CLSID CLSID_DirectAOChannels = com::Guid("59A8A106-F691-4AC5-9A98-39CCCB0FAF4A");
inline constexpr CLSID CLSID_DirectAOChannel = com::Guid("97C0AC50-7E92-4CBC-AFBE-8F098F326013");
inline constexpr CLSID CLSID_Pxm2 = com::Guid("C3DF74CC-028A-4199-8215-41EDAFC6C5A1");
inline constexpr CLSID CLSID_Pxm2Channels = com::Guid("D9F5962C-AEBA-447D-AE91-D2FA493A1E11");
inline constexpr CLSID CLSID_Pxm2Channel = com::Guid("5BA0A264-0A5C-4850-80A8-58CBCC1B5F85");
inline constexpr CLSID CLSID_Pxm5 = com::Guid("1D74E249-9228-4E2E-BF2B-D74E367C122C");
inline constexpr CLSID CLSID_Pxm5Channels = com::Guid("BC929D45-16D1-4484-B992-17A1CEBDD0E9");
inline constexpr CLSID CLSID_Pxm5Channel = com::Guid("DC80A878-316D-4398-8859-EF266C2FDB2C");
