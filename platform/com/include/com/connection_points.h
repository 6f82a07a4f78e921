// Connection points: how an event source hands its outgoing calls to the
// sinks that clients connect to it.
#pragma once

#include "com/unknown.h"

struct IConnectionPoint;
struct IConnectionPointContainer;

// One connection of a point: the sink as it was connected and its cookie.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr IID iid = com::Guid("B196B287-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  // Each pUnk handed out carries a reference; S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** copy) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID iid = com::Guid("B196B285-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = com::Guid("B196B286-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  // The IID of the outgoing interface this point calls.
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // The source object, with a reference added.
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // Connects `sink`, which must answer the outgoing interface's IID
  // (CONNECT_E_CANNOTCONNECT otherwise); `cookie` identifies the connection.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that names no connection.
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = com::Guid("B196B284-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  // CONNECT_E_NOCONNECTION when the source has no point for `riid`.
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};
