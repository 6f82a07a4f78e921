// The system object: the one class clients create (ProgID
// "Quendo.VyxSystem"). A collection of acquisitions, named after the
// computer, that creates, loads and saves them.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/acquisition.h"
#include "quendo/base_interfaces.h"

struct IRemoteDevices;

namespace quendo::dispid {
inline constexpr DISPID kSystemAdd = 11;
inline constexpr DISPID kSystemClose = 12;
inline constexpr DISPID kSystemVersion = 13;
inline constexpr DISPID kSystemLoadAcq = 14;
inline constexpr DISPID kSystemSaveAcq = 15;
inline constexpr DISPID kSystemHighSecurityEnabled = 17;
inline constexpr DISPID kIntSystemRemoteDevices = 1;
inline constexpr DISPID kIntSystemMyInstalledDevices = 2;
}  // namespace quendo::dispid

// Item and ItemByName answer acquisitions. Parent always fails with
// VYX_E_NOT_SUPPORTED: the system is the top of the tree.
struct IVyxSystem : IVyxTypedColl<IAcq, IVyxCollFull> {
  static constexpr IID iid = IID_IVyxSystem;

  // A new acquisition named "Acquisition<n>", n the new count. A failure
  // leaves the system as it was.
  virtual HRESULT Add(IAcq** acq) = 0;
  // Lets go of every acquisition (they stop listening to their scan lists);
  // acquisitions that clients hold live on until released.
  virtual HRESULT Close() = 0;
  // "1.1.0.4".
  virtual HRESULT get_Version(BSTR* version) = 0;
  // Security of remote connections: 1 or 0 (put stores 1 for any non-zero).
  virtual HRESULT get_HighSecurityEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_HighSecurityEnabled(VARIANT_BOOL enabled) = 0;
  // A new acquisition read from a saved-acquisition file. Not XML:
  // VYX_E_NO_ACQUISITION_IN_FILE; XML without an acquisition:
  // VYX_E_FILE_INVALID. A failure leaves no acquisition behind.
  virtual HRESULT LoadAcq(BSTR fileName, IAcq** acq) = 0;
  // Writes acquisition `index` (from 1) to a file; nothing is written on failure.
  virtual HRESULT SaveAcq(LONG index, BSTR fileName) = 0;

 protected:
  ~IVyxSystem() = default;
};

// Internal, also used across computers: the remote-device collection and the
// installed devices of this computer. Both arrive with the devices; until
// then they answer E_NOTIMPL.
struct _IIntSystem : IDispatch {
  static constexpr IID iid = com::Guid("62AA0DE3-E89A-4BC1-B90C-A70DE300AB22");
  using Base = IDispatch;

  virtual HRESULT get_RemoteDevices(IRemoteDevices** devices) = 0;
  virtual HRESULT MyInstalledDevices(IAcq* parent, IUnknown* server, IInstalledDevices** devices) = 0;

 protected:
  ~_IIntSystem() = default;
};

inline constexpr CLSID CLSID_VyxSystem = com::Guid("E440005B-4BC9-408F-8AF5-7E78AC700991");
// The model's type library, as the class registration names it.
inline constexpr GUID LIBID_Quendo = com::Guid("8D7B7F18-95FD-4893-848C-7B32B3908566");
