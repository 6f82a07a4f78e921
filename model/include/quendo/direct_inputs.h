// The devices' own analog inputs (AnalogInputType aitDirect): one
// expansion class per device family, each with a one-channel collection,
// and the direct channel that can be wired single-ended or differentially.
#pragma once

#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/interface_macros.h"

// ---- channels ----

struct IDirectAIChannel : IInputChannel {
  static constexpr IID iid = com::Guid("7C284547-73AE-4F50-AABD-B308B6BA2FE6");
  using Base = IInputChannel;

  // 1 differential (the pair is the input 8 numbers higher), 0 single-ended.
  virtual HRESULT get_DifferentialMode(VARIANT_BOOL* differential) = 0;
  // Only where the device family sets it per channel, on base channels 0 to
  // 7 whose partner is free.
  virtual HRESULT put_DifferentialMode(VARIANT_BOOL differential) = 0;

 protected:
  ~IDirectAIChannel() = default;
};

struct _IIntDirectAIChannel : IDispatch {
  static constexpr IID iid = com::Guid("9DD72697-224D-44CD-B771-EB800A5086A4");
  using Base = IDispatch;

  // Stores the mode without checks (the device sets its channels).
  virtual HRESULT SetDiffMode(VARIANT_BOOL differential) = 0;

 protected:
  ~_IIntDirectAIChannel() = default;
};

QUENDO_EMPTY_INTERFACE(IVyx2000DirectAIChannel, IDirectAIChannel, "9EDBF0A9-43F3-4BF5-AF55-D31DCA02D012");
QUENDO_EMPTY_INTERFACE(IVyx100DirectAIChannel, IInputChannel, "E1249DAB-7296-440B-AE09-BAF38DC1FECE");
QUENDO_EMPTY_INTERFACE(IVyx200DirectAIChannel, IInputChannel, "9E07D5BF-648B-48D9-8CDF-85FE03F85630");
// The Tremolux unit's direct channel, with the option card's filter (it
// answers IDirectAIChannel too).
QUENDO_EMPTY_INTERFACE(ITrxDirectAIChannel, ITremoOptionChannel, "E9034896-99E9-4E2D-B693-A3265F6A9AFC");

// ---- collections ----

QUENDO_TYPED_COLLECTION(IDirectAIChannels, IDirectAIChannel, IVyxColl, "E6C052F4-86DE-4709-94EA-416CF4A9B552");
QUENDO_NAMED_COLLECTION(IVyx2000DirectAIChannels, IVyx2000DirectAIChannel, "218186F3-3E6B-4666-948D-D88D0DA927CB",
                        QUENDO_NAMED_ITEM(IVyx2000DirectAIChannel, Channel0));
QUENDO_NAMED_COLLECTION(IVyx100DirectAIChannels, IVyx100DirectAIChannel, "06599174-CF4F-4AFB-9C0D-FF8A73E1BD33",
                        QUENDO_NAMED_ITEM(IVyx100DirectAIChannel, Channel0));
QUENDO_NAMED_COLLECTION(IVyx200DirectAIChannels, IVyx200DirectAIChannel, "7EBC9D35-37EC-427F-9F2D-0FF7D67221F1",
                        QUENDO_NAMED_ITEM(IVyx200DirectAIChannel, Channel0));
QUENDO_NAMED_COLLECTION(ITrxDirectAIChannels, ITrxDirectAIChannel, "8D5D816D-3C3B-4D83-9B19-F04141E16A56",
                        QUENDO_NAMED_ITEM(ITrxDirectAIChannel, Channel0));

// ---- expansions ----

QUENDO_CARD_INTERFACE(IDirectAI, IAnalogInputVirtual, Channels, IDirectAIChannels,
                      "D617555E-3E7A-4686-A3AB-864F7016533E");
QUENDO_CARD_INTERFACE(IVyx2000DirectAI, IAnalogInputVirtual, Channels, IVyx2000DirectAIChannels,
                      "9054D39C-A605-4CB1-8973-082848BFBE16");
QUENDO_CARD_INTERFACE(IVyx100DirectAI, IAnalogInputVirtual, Channels, IVyx100DirectAIChannels,
                      "81D873C1-958B-45AD-82D3-080D90E40C80");
QUENDO_CARD_INTERFACE(IVyx200DirectAI, IAnalogInputVirtual, Channels, IVyx200DirectAIChannels,
                      "6A6C0911-247A-4EF5-87F6-2063970165BF");
QUENDO_CARD_INTERFACE(ITrxDirectAI, IAnalogInputVirtual, Channels, ITrxDirectAIChannels,
                      "DA4A1EC4-01F6-4B83-9DFE-60EBEB6C5135");

// ---- class identities ----

// The shared direct channel that failures are reported under.
inline constexpr CLSID CLSID_DirectAIChannel = com::Guid("DAE2B51B-423E-4BC5-88AF-3F66651F60B3");
inline constexpr CLSID CLSID_Vyx2000DirectAI = com::Guid("E22DE8CB-C773-42C8-B59B-F9B857249253");
inline constexpr CLSID CLSID_Vyx2000DirectAIChannels = com::Guid("04C6D43E-8186-4A24-A9C1-C09CA8712DD3");
inline constexpr CLSID CLSID_Vyx2000DirectAIChannel = com::Guid("EF4446AF-99F1-432D-9911-E04B09A400C4");
inline constexpr CLSID CLSID_Vyx100DirectAI = com::Guid("898F3571-70E4-4207-A0B4-9CE4B04786FC");
inline constexpr CLSID CLSID_Vyx100DirectAIChannels = com::Guid("46A58A00-76AB-4A84-8E12-420D77455C6E");
inline constexpr CLSID CLSID_Vyx100DirectAIChannel = com::Guid("D0375EF9-00BF-4D7C-BB5E-9B30390067FD");
inline constexpr CLSID CLSID_Vyx200DirectAI = com::Guid("E405C9B0-E688-40DE-8FF0-C2AB15D70AC6");
inline constexpr CLSID CLSID_Vyx200DirectAIChannels = com::Guid("36505603-5958-45C9-88B1-DD4C8575C1CD");
inline constexpr CLSID CLSID_Vyx200DirectAIChannel = com::Guid("7FA465ED-D871-4848-9EE4-55841862CE16");
inline constexpr CLSID CLSID_TrxDirectAI = com::Guid("D75F52F0-AE53-413C-B9A3-82194C8ACCF9");
inline constexpr CLSID CLSID_TrxDirectAIChannels = com::Guid("157133F9-3D82-4D78-83D0-28FC915A7769");
inline constexpr CLSID CLSID_TrxDirectAIChannel = com::Guid("32EBF231-83FB-45B6-BD40-2FBC905CA5ED");
