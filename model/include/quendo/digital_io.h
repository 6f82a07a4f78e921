// Digital I/O of a device: the card interfaces every digital card kind
// answers, its ports (IPort and the kinds' port interfaces) and their typed
// collections. A port's parent is its card; the card's parent is the device.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/channels.h"
#include "quendo/enums.h"
#include "quendo/expansions.h"
#include "quendo/interface_macros.h"

// ---- ports ----

struct IPort : IScannable {
  static constexpr IID iid = com::Guid("8B038F6C-2C65-46E5-A86C-7520703C9AD0");
  using Base = IScannable;

  // The direction; kinds that cannot change it answer VYX_E_NOT_SUPPORTED_BY_DEVICE.
  virtual HRESULT get_Configuration(PortConfiguration* configuration) = 0;
  virtual HRESULT put_Configuration(PortConfiguration configuration) = 0;
  // Reads the port from the hardware now.
  virtual HRESULT Read(LONG* value) = 0;
  // Writes the port now.
  virtual HRESULT Write(LONG value) = 0;
  // The value the last Update read.
  virtual HRESULT get_ReadValue(LONG* value) = 0;
  // The value the next Update writes: 0 .. 255 (65535 on a 16-bit port).
  virtual HRESULT get_WriteValue(LONG* value) = 0;
  virtual HRESULT put_WriteValue(LONG value) = 0;
  // Writes WriteValue on an output port, reads ReadValue on an input port.
  virtual HRESULT Update() = 0;
  virtual HRESULT get_PortAddress(LONG* address) = 0;

 protected:
  ~IPort() = default;
};

struct _IIntPort : IDispatch {
  static constexpr IID iid = com::Guid("9F172CD1-5145-468F-BC63-D4320E637ED1");
  using Base = IDispatch;

  // The card's direction registers must be written before the next access.
  virtual HRESULT get_NeedSetConfiguration(VARIANT_BOOL* need) = 0;
  virtual HRESULT put_NeedSetConfiguration(VARIANT_BOOL need) = 0;

 protected:
  ~_IIntPort() = default;
};

QUENDO_TYPED_COLLECTION(IPorts, IPort, IVyxColl, "BCA093CE-26BC-43D3-B914-6F8E8DCBED63");

// Kinds whose direction can be set: IPort as it is.
QUENDO_EMPTY_INTERFACE(IDirectP2Port, IPort, "868FCE4D-26E3-4E8A-BD77-9BBB7AFDC7E3");
QUENDO_EMPTY_INTERFACE(IDirectP3Port, IPort, "E8B29BA2-57E8-4194-9BEF-7D3B949FC6E1");
QUENDO_EMPTY_INTERFACE(IPxm20Port, IPort, "56E037CC-1A87-4F04-96E2-3C6ABFD3FAFD");
QUENDO_EMPTY_INTERFACE(IPxm21Port, IPort, "48E4167A-C447-4C2B-80F4-53CB19A0474F");

// Kinds with a fixed direction repeat the IPort members they serve (every
// port object also answers IPort in full).
struct IPxm23Port : IScannable {  // input only
  static constexpr IID iid = com::Guid("52AB1351-8350-4F79-8B3D-1A9DD30FD660");
  using Base = IScannable;

  virtual HRESULT Read(LONG* value) = 0;
  virtual HRESULT get_ReadValue(LONG* value) = 0;
  virtual HRESULT Update() = 0;

 protected:
  ~IPxm23Port() = default;
};

// Output only (Pxm24, Pxm25).
namespace quendo::port_members {
template <class Base>
struct OutputOnly : Base {
  virtual HRESULT Write(LONG value) = 0;
  virtual HRESULT get_WriteValue(LONG* value) = 0;
  virtual HRESULT put_WriteValue(LONG value) = 0;
  virtual HRESULT Update() = 0;

 protected:
  ~OutputOnly() = default;
};
}  // namespace quendo::port_members

struct IPxm24Port : quendo::port_members::OutputOnly<IScannable> {
  static constexpr IID iid = com::Guid("02727A4A-0309-4384-9E4A-46A7E618358F");
  using Base = IScannable;

 protected:
  ~IPxm24Port() = default;
};

struct IPxm25Port : quendo::port_members::OutputOnly<IScannable> {
  static constexpr IID iid = com::Guid("573F2E63-E680-4154-937F-8119171AA0F0");
  using Base = IScannable;

 protected:
  ~IPxm25Port() = default;
};

// The direction is a jumper on the card: stored as given, never sent.
struct IPxm208Port : IScannable {
  static constexpr IID iid = com::Guid("AF4A1A1E-DF9B-48C6-BCD8-35114BB572D2");
  using Base = IScannable;

  virtual HRESULT get_ConfigurationJumper(PortConfiguration* configuration) = 0;
  virtual HRESULT put_ConfigurationJumper(PortConfiguration configuration) = 0;
  virtual HRESULT Read(LONG* value) = 0;
  virtual HRESULT Write(LONG value) = 0;
  virtual HRESULT get_ReadValue(LONG* value) = 0;
  virtual HRESULT get_WriteValue(LONG* value) = 0;
  virtual HRESULT put_WriteValue(LONG value) = 0;
  virtual HRESULT Update() = 0;

 protected:
  ~IPxm208Port() = default;
};

QUENDO_EMPTY_INTERFACE(ITrxDirectDIOPort, IScannable, "A848D5BD-CCB2-4739-BDFC-03B41BF88553");
// The Kelthorn unit's digital blocks.
QUENDO_EMPTY_INTERFACE(IKthDigitalInputPort, IPort, "7E566304-5861-4107-88F6-33DEC10CAEE2");
QUENDO_EMPTY_INTERFACE(IKthDigitalOutputPort, IPort, "1AEB92E1-4A38-4B6D-A1AD-38049A112790");

// clang-format off
#define QUENDO_PORTS_0ABC(item) \
  QUENDO_NAMED_ITEM(item, Port0A) QUENDO_NAMED_ITEM(item, Port0B) QUENDO_NAMED_ITEM(item, Port0C)
QUENDO_NAMED_COLLECTION(IDirectP2Ports, IDirectP2Port, "BD185850-5007-4EEA-A0B8-5B72B22E82A4",
    QUENDO_NAMED_ITEM(IDirectP2Port, PortA) QUENDO_NAMED_ITEM(IDirectP2Port, PortB) QUENDO_NAMED_ITEM(IDirectP2Port, PortC));
QUENDO_NAMED_COLLECTION(IDirectP3Ports, IDirectP3Port, "7854694D-347C-4F28-AF6D-00EF4E9AD75C", QUENDO_NAMED_ITEM(IDirectP3Port, P3Digital));
QUENDO_NAMED_COLLECTION(IPxm20Ports, IPxm20Port, "6DFEB6CC-D10A-4EFB-AA03-4CE743804528",
    QUENDO_PORTS_0ABC(IPxm20Port) QUENDO_NAMED_ITEM(IPxm20Port, Port1A) QUENDO_NAMED_ITEM(IPxm20Port, Port1B) QUENDO_NAMED_ITEM(IPxm20Port, Port1C));
QUENDO_NAMED_COLLECTION(IPxm21Ports, IPxm21Port, "96FDCF85-F508-425B-8790-B24019ADD145",
    QUENDO_PORTS_0ABC(IPxm21Port) QUENDO_NAMED_ITEM(IPxm21Port, Port1A) QUENDO_NAMED_ITEM(IPxm21Port, Port1B) QUENDO_NAMED_ITEM(IPxm21Port, Port1C));
QUENDO_NAMED_COLLECTION(IPxm23Ports, IPxm23Port, "51BBF3C4-23EB-4A3E-B7F7-C66656099F06", QUENDO_PORTS_0ABC(IPxm23Port));
QUENDO_NAMED_COLLECTION(IPxm24Ports, IPxm24Port, "2CD70393-26AE-440E-B701-CA78FF02A293", QUENDO_PORTS_0ABC(IPxm24Port));
QUENDO_NAMED_COLLECTION(IPxm25Ports, IPxm25Port, "9E11A8C6-2DF9-489A-9B75-903EBA3FC385", QUENDO_NAMED_ITEM(IPxm25Port, Port0));
QUENDO_NAMED_COLLECTION(IPxm208Ports, IPxm208Port, "D2988985-E83C-445C-937D-4FA04360FF0A",
    QUENDO_NAMED_ITEM(IPxm208Port, Port0) QUENDO_NAMED_ITEM(IPxm208Port, Port1));
QUENDO_NAMED_COLLECTION(ITrxDirectDIOPorts, ITrxDirectDIOPort, "F569F249-FE2C-49E1-8A75-03FFDF8A30ED", QUENDO_NAMED_ITEM(ITrxDirectDIOPort, Port0));
QUENDO_TYPED_COLLECTION(IKthDigitalInputPorts, IKthDigitalInputPort, IVyxColl, "D80BD781-6C05-4736-A1AD-37ED40D441F3");
QUENDO_TYPED_COLLECTION(IKthDigitalOutputPorts, IKthDigitalOutputPort, IVyxColl, "EB2E7DA2-E73D-401A-B33B-2A0BB79CF00C");
#undef QUENDO_PORTS_0ABC
// clang-format on

// ---- cards ----

struct IDigitalIOVirtual : IExpansion {
  static constexpr IID iid = com::Guid("45417FD7-6B09-4FE9-B266-0A5DE9A1525D");
  using Base = IExpansion;

  virtual HRESULT get_DigitalIOType(DigitalIOType* type) = 0;
  virtual HRESULT get_BaseAddress(DeviceBaseAddress* address) = 0;
  virtual HRESULT put_BaseAddress(DeviceBaseAddress address) = 0;
  virtual HRESULT get_ModulePosition(DeviceModulePosition* position) = 0;
  virtual HRESULT put_ModulePosition(DeviceModulePosition position) = 0;
  virtual HRESULT get_ModuleLimit(LONG* limit) = 0;

 protected:
  ~IDigitalIOVirtual() = default;
};

struct IDigitalIO : IDigitalIOVirtual {
  static constexpr IID iid = com::Guid("01A3F7C4-CCFC-4924-9D35-57E3329F552E");
  using Base = IDigitalIOVirtual;

  virtual HRESULT get_Ports(IPorts** ports) = 0;

 protected:
  ~IDigitalIO() = default;
};

struct _IIntDigitalIO : IDispatch {
  static constexpr IID iid = com::Guid("8C6C6EB3-356D-4610-8779-1A39181DC1D0");
  using Base = IDispatch;

  // Writes the card's direction configuration (kinds without one: nothing).
  virtual HRESULT SetConfiguration() = 0;
  // Store, then UpdateABAs.
  virtual HRESULT put_BaseAddressNoVerify(DeviceBaseAddress address) = 0;
  virtual HRESULT put_ModulePositionNoVerify(DeviceModulePosition position) = 0;
  // Refreshes the device's AvailableBaseAddresses.
  virtual HRESULT UpdateABAs() = 0;
  // The card's base hardware channel.
  virtual HRESULT GetVqxChannel(LONG* channel) = 0;

 protected:
  ~_IIntDigitalIO() = default;
};

struct IDigitalIOs : IVyxTypedColl<IDigitalIO, IVyxCollFull> {
  static constexpr IID iid = com::Guid("A3A63344-DFD2-4A6B-836C-899BA5F02DF8");

  // As IAnalogInputs::Add, at a base address (modulePosition optional).
  virtual HRESULT Add(DigitalIOType type, DeviceBaseAddress baseAddress, VARIANT modulePosition, IDigitalIO** card) = 0;

 protected:
  ~IDigitalIOs() = default;
};

struct _IIntDigitalIOs : IDispatch {
  static constexpr IID iid = com::Guid("2CFB51C1-B75B-4FB5-BD41-688993C90667");
  using Base = IDispatch;

  virtual HRESULT UpdateABAs() = 0;

 protected:
  ~_IIntDigitalIOs() = default;
};

// Each kind adds its typed Ports.
QUENDO_CARD_INTERFACE(IDirectP2, IDigitalIOVirtual, Ports, IDirectP2Ports, "9886AB5A-35D1-4E08-B760-FE49F3C26A10");
QUENDO_CARD_INTERFACE(IDirectP3, IDigitalIOVirtual, Ports, IDirectP3Ports, "29AC48F5-FA31-4C33-9192-3BB21A25A0C3");
QUENDO_CARD_INTERFACE(IPxm20, IDigitalIOVirtual, Ports, IPxm20Ports, "748839FD-1BDF-4B78-BFE5-4939D7AA7F3A");
QUENDO_CARD_INTERFACE(IPxm21, IDigitalIOVirtual, Ports, IPxm21Ports, "B0513231-0E6B-42B4-A494-E9BA9A079676");
QUENDO_CARD_INTERFACE(IPxm23, IDigitalIOVirtual, Ports, IPxm23Ports, "15B5AC1D-9E73-4C69-B35C-A92C8DA83033");
QUENDO_CARD_INTERFACE(IPxm24, IDigitalIOVirtual, Ports, IPxm24Ports, "0920FAC1-C0B6-4BEE-9E94-DA79BFA6B34F");
QUENDO_CARD_INTERFACE(IPxm25, IDigitalIOVirtual, Ports, IPxm25Ports, "EF81B738-94BB-40D9-BF49-26542CE56201");
QUENDO_CARD_INTERFACE(IPxm208, IDigitalIOVirtual, Ports, IPxm208Ports, "7EEE54ED-7E56-4025-ABB9-B8257CBDB06D");
QUENDO_CARD_INTERFACE(ITrxDirectDIO, IDigitalIOVirtual, Ports, ITrxDirectDIOPorts,
                      "EFB34483-B56A-461F-BD12-62C9C5A2D175");

// ---- class identities ----

inline constexpr CLSID CLSID_DigitalIOs = com::Guid("B323D987-8623-426D-9825-8417BC19CA31");
inline constexpr CLSID CLSID_DigitalIO = com::Guid("3B3B50CF-766E-4A1A-9039-03F8AE06B27A");
inline constexpr CLSID CLSID_Ports = com::Guid("EFC4B721-1996-4B75-8266-AF3B6ED2D767");
inline constexpr CLSID CLSID_Port = com::Guid("659A1648-E81D-40B4-A430-ADD70FCC7D90");
inline constexpr CLSID CLSID_DirectP2 = com::Guid("B6A79851-679A-4478-AE74-FF9B11D2468D");
inline constexpr CLSID CLSID_DirectP2Ports = com::Guid("69F7E7CD-519E-42B9-8594-1FBB9401FB19");
inline constexpr CLSID CLSID_DirectP2Port = com::Guid("716F07E5-D07B-420D-B199-93E57942CCF4");
inline constexpr CLSID CLSID_DirectP3 = com::Guid("8E0B31A1-DC36-42BA-B025-F85706367413");
inline constexpr CLSID CLSID_DirectP3Ports = com::Guid("7E6AEB20-BC75-4EB8-8984-02CDF7B3220C");
inline constexpr CLSID CLSID_DirectP3Port = com::Guid("A4CC6884-749B-4096-A20E-E16BA9F1D8B9");
inline constexpr CLSID CLSID_Pxm20 = com::Guid("DDF7AFFB-FB1A-4A4C-9624-495D474D1298");
inline constexpr CLSID CLSID_Pxm20Ports = com::Guid("4CAA76C2-DC4D-4024-B442-0514AE93EC66");
inline constexpr CLSID CLSID_Pxm20Port = com::Guid("71028B0C-2CB8-4EA6-991A-7F76908BAEE8");
inline constexpr CLSID CLSID_Pxm21 = com::Guid("3E2D3774-37C4-4A9D-ACBC-859C6538D125");
inline constexpr CLSID CLSID_Pxm21Ports = com::Guid("79B401FA-9180-49D4-A9D1-E121B234EC47");
inline constexpr CLSID CLSID_Pxm21Port = com::Guid("FAF237B6-2621-4712-9728-B4E1AC0486BA");
inline constexpr CLSID CLSID_Pxm23 = com::Guid("B9F6B66A-29DC-4A1D-B851-12B6AF55A7D7");
inline constexpr CLSID CLSID_Pxm23Ports = com::Guid("18247D16-7A11-4267-8D74-2C9344833D73");
inline constexpr CLSID CLSID_Pxm23Port = com::Guid("45CBBC53-997E-4608-800E-F5B97BBBF004");
inline constexpr CLSID CLSID_Pxm24 = com::Guid("3D4FBA8E-71B1-48EE-8982-232FAB2B056F");
inline constexpr CLSID CLSID_Pxm24Ports = com::Guid("8F8CCEBE-D4EC-4A12-95CF-2D4285CE57C6");
inline constexpr CLSID CLSID_Pxm24Port = com::Guid("CE68F8ED-C20F-490B-BDDF-6C1C4D38141F");
inline constexpr CLSID CLSID_Pxm25 = com::Guid("0150D0BC-ED79-4507-ABD6-BFCF014931EF");
inline constexpr CLSID CLSID_Pxm25Ports = com::Guid("019B7BA1-D3AC-413C-B231-A946529E1817");
inline constexpr CLSID CLSID_Pxm25Port = com::Guid("398B00EE-FE14-42CE-BF8A-924EFCA9D6E4");
inline constexpr CLSID CLSID_Pxm208 = com::Guid("1B1789B6-870C-495C-9F02-76B407D520D8");
inline constexpr CLSID CLSID_Pxm208Ports = com::Guid("952F029E-AEE5-4DEA-BB72-062466E4E6CE");
inline constexpr CLSID CLSID_Pxm208Port = com::Guid("29A699AA-E8EA-4591-BF06-7787F7B6D025");
inline constexpr CLSID CLSID_TrxDirectDIO = com::Guid("CAF3704C-5422-4882-8AF7-6A70F01CA6A1");
inline constexpr CLSID CLSID_TrxDirectDIOPorts = com::Guid("A86BD74E-C4A7-4311-A08A-F89DAAF3F3A4");
inline constexpr CLSID CLSID_TrxDirectDIOPort = com::Guid("782C5A7E-569F-450F-AC0E-EF5310D1822C");
