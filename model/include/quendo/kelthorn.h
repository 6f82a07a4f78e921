// The Kelthorn unit's analog blocks: single-ended (16 voltage channels and
// a CJC channel) and differential (8 thermocouple or voltage channels and a
// CJC channel), both with cold-junction compensation. Its digital blocks'
// ports are in digital_io.h, the unit itself (IKelthorn66) in devices.h.
#pragma once

#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"

QUENDO_EMPTY_INTERFACE(IKthAnalogChannel, IInputChannel, "4D743912-7D20-4979-9DFC-E2A7827E4F3D");
QUENDO_EMPTY_INTERFACE(IKthAnalogSEChannel, IKthAnalogChannel, "8EAFEFA8-6E4C-439F-A58F-A1E1C8C10854");
// Selecting a thermocouple range switches the channel to temperature units.
QUENDO_EMPTY_INTERFACE(IKthAnalogDEChannel, IKthAnalogChannel, "535AB5E5-DFCD-4EA2-9180-C90581E63792");

QUENDO_NAMED_COLLECTION(IKthAnalogSEChannels, IKthAnalogSEChannel, "9D7438D6-780C-4700-B5F2-C9CF8D2AD141",
                        QUENDO_CHANNELS_00_TO_15(IKthAnalogSEChannel)
                            QUENDO_NAMED_ITEM(IKthAnalogSEChannel, ChannelCJC));
QUENDO_NAMED_COLLECTION(IKthAnalogDEChannels, IKthAnalogDEChannel, "CBC1EE54-6EF0-4FEF-A9DD-73C598732C7E",
                        QUENDO_CHANNELS_0_TO_7(IKthAnalogDEChannel) QUENDO_NAMED_ITEM(IKthAnalogDEChannel, ChannelCJC));

namespace quendo::kelthorn_members {
// A block: its channels (typed per block) and its compensation.
template <class Channels>
struct AnalogBlock : IAnalogInputVirtual {
  virtual HRESULT get_Channels(Channels** channels) = 0;
  virtual HRESULT get_Compensation(CompensationType* type) = 0;
  // ctNone or ctShortedChannel; ctCalFile: E_NOTIMPL.
  virtual HRESULT put_Compensation(CompensationType type) = 0;

 protected:
  ~AnalogBlock() = default;
};
}  // namespace quendo::kelthorn_members

// Either block, for clients that do not know which.
struct IKthAnalog : quendo::kelthorn_members::AnalogBlock<IInputChannels> {
  static constexpr IID iid = com::Guid("3EFF42B7-5EFC-485A-8788-C97F84AF2EDC");
  using Base = IAnalogInputVirtual;

 protected:
  ~IKthAnalog() = default;
};

struct IKthAnalogSE : quendo::kelthorn_members::AnalogBlock<IKthAnalogSEChannels> {
  static constexpr IID iid = com::Guid("C9FBDE90-473D-4D90-937C-01BCFA7C1807");
  using Base = IAnalogInputVirtual;

 protected:
  ~IKthAnalogSE() = default;
};

struct IKthAnalogDE : quendo::kelthorn_members::AnalogBlock<IKthAnalogDEChannels> {
  static constexpr IID iid = com::Guid("CC517220-3353-4E32-B654-A4E6D1DDDAF3");
  using Base = IAnalogInputVirtual;

 protected:
  ~IKthAnalogDE() = default;
};

inline constexpr CLSID CLSID_KthAnalogSE = com::Guid("464B6085-1CEA-4B55-A092-7BF2B5BCBEF1");
inline constexpr CLSID CLSID_KthAnalogSEChannels = com::Guid("54538C63-BB16-4480-9E38-5A6F25E2DF44");
inline constexpr CLSID CLSID_KthAnalogSEChannel = com::Guid("964E8352-3DDC-433E-8885-404CD17A74F8");
inline constexpr CLSID CLSID_KthAnalogDE = com::Guid("FCEB06C5-A69C-4BF2-A01B-74857549C79D");
inline constexpr CLSID CLSID_KthAnalogDEChannels = com::Guid("10859D11-8474-4F40-9426-4C5FF6869D3C");
inline constexpr CLSID CLSID_KthAnalogDEChannel = com::Guid("4A778F29-065D-4760-A258-3D3243781278");
