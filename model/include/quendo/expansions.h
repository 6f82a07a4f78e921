// What every expansion shares: analog inputs and outputs, digital I/O
// cards, counters and timer outputs answer IExpansion, and the device's
// engine reaches their scan-list share through _IIntExpansion. An
// expansion's parent is the device, not the collection that holds it.
#pragma once

#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/channels.h"
#include "quendo/enums.h"

struct IExpansion : IVyxBase {
  static constexpr IID iid = com::Guid("AA9FAD78-336D-4F7C-BAC9-3EBE471AD639");
  using Base = IVyxBase;

  // Appends every scannable channel of the expansion to the scan list.
  virtual HRESULT AddToScanList() = 0;
  // The expansion's position in its device's collection, from 1.
  virtual HRESULT get_Index(LONG* index) = 0;
  // Puts every channel's SamplingInterval (their refusals are not reported).
  virtual HRESULT SetSamplingInterval(ChannelSamplingInterval interval) = 0;
  // No expansion tests itself: the analog inputs fill the outputs
  // (working, tsNotTestable) and answer E_NOTIMPL.
  virtual HRESULT Test(VARIANT_BOOL* working, LONG testToPerform, TestStatus* result) = 0;

 protected:
  ~IExpansion() = default;
};

// Internal: the expansion's share of an armed scan list.
struct _IIntExpansion : IDispatch {
  static constexpr IID iid = com::Guid("D78233E5-27D4-43F0-8A51-A176297E0D0F");
  using Base = IDispatch;

  // Appends (channel, its 0-based scan-list position); `channelId` is not used.
  virtual HRESULT AddToVector(LONG channelId, LONG position, IScannable* channel) = 0;
  virtual HRESULT ClearVector() = 0;
  virtual HRESULT put_ID(LONG id) = 0;
  // How many listed channels sample every 5 and every 10 microseconds.
  virtual HRESULT FetchSamplingIntervals(LONG* fiveMicroseconds, LONG* tenMicroseconds) = 0;
  // Sends the card's bank or module options at arm time (the base: nothing).
  virtual HRESULT SetVqxConfig(LONG handle) = 0;

 protected:
  ~_IIntExpansion() = default;
};

// The shared class that expansion failures are reported under.
inline constexpr CLSID CLSID_Expansion = com::Guid("AECA835D-F999-424C-86BA-F3ED9A73443F");
