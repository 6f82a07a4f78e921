// What a channel offers besides its readings: its input ranges (Range,
// Ranges), the units it can deliver (SupportedUnit, SupportedUnits) and the
// sampling intervals its device allows (SamplingInterval,
// SamplingIntervals). Every item's parent is the channel that owns the
// collection, not the collection.
#pragma once

#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"

// ---- ranges ----

struct IRange : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("6D586FC2-D448-4AF2-B0F9-B3EE8B341ED9");
  using Base = IVyxBaseReadOnly;

  // Limits in the range's base unit (volts, amperes, degrees Celsius, ...).
  virtual HRESULT get_Minimum(FLOAT* minimum) = 0;
  virtual HRESULT get_Maximum(FLOAT* maximum) = 0;
  virtual HRESULT get_Units(UnitType* units) = 0;
  virtual HRESULT get_RangeType(RangeType* type) = 0;
  // Makes this range the SelectedRange of the channel that owns it.
  virtual HRESULT UseAsSelectedRange() = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IRange() = default;
};

struct IRanges : IVyxTypedColl<IRange> {
  static constexpr IID iid = com::Guid("12C382DB-288F-41A9-B6B4-97192D985791");

  // Not implemented: both answer E_NOTIMPL.
  virtual HRESULT get_AutoRange(FLOAT minimum, FLOAT maximum, UnitType units, IRange** range) = 0;
  virtual HRESULT put_AutoRange(FLOAT minimum, FLOAT maximum, UnitType units, IRange* range) = 0;
  // The first range of that type; none: VYX_E_NAME_NOT_FOUND with error information.
  virtual HRESULT get_ItemByType(RangeType type, IRange** range) = 0;

 protected:
  ~IRanges() = default;
};

// ---- units ----

struct ISupportedUnit : IVyxBase {
  static constexpr IID iid = com::Guid("824A0AFB-F806-4A33-B4CD-ACEA1443F207");
  using Base = IVyxBase;

  // Puts the owning channel's EngrUnits to this unit (the channel's checks apply).
  virtual HRESULT SetAsSelectedUnits() = 0;
  virtual HRESULT get_UnitType(UnitType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedUnit() = default;
};

struct _IIntSupportedUnit : IDispatch {
  static constexpr IID iid = com::Guid("669B2536-427D-49AA-B246-A49929E61093");
  using Base = IDispatch;

  // Stores the unit and names the item after it.
  virtual HRESULT put_UnitType(UnitType type) = 0;

 protected:
  ~_IIntSupportedUnit() = default;
};

struct ISupportedUnits : IVyxTypedColl<ISupportedUnit> {
  static constexpr IID iid = com::Guid("C20F8410-D03E-4CB6-832A-C3307C68DF9B");

  // The first item of that unit; none: S_FALSE and null, no error information.
  virtual HRESULT get_ItemByType(UnitType type, ISupportedUnit** unit) = 0;

 protected:
  ~ISupportedUnits() = default;
};

// Internal: the channel kinds fill and empty the collection (removal
// through the IVyxCollFull members).
struct _IIntSupportedUnits : IVyxCollFull {
  static constexpr IID iid = com::Guid("8DA27FD7-D1A5-4E9F-ABFB-F84552FDC6F2");
  using Base = IVyxCollFull;

  // Appends a unit; duplicates are not checked.
  virtual HRESULT Add(UnitType type) = 0;

 protected:
  ~_IIntSupportedUnits() = default;
};

// ---- sampling intervals ----

struct ISamplingInterval : IVyxBase {
  static constexpr IID iid = com::Guid("37927CA2-406F-48B9-ACE8-886122B22CBF");
  using Base = IVyxBase;

  virtual HRESULT get_SamplingInterval(ChannelSamplingInterval* interval) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISamplingInterval() = default;
};

QUENDO_TYPED_COLLECTION(ISamplingIntervals, ISamplingInterval, IVyxColl, "94161864-9380-4B7A-A1F0-AD3058BEEF36");

struct _IIntSamplingIntervals : IDispatch {
  static constexpr IID iid = com::Guid("946E1A5B-A66C-4F25-96A5-A450BAAB26C2");
  using Base = IDispatch;

  // csi1us, csi5us or csi10us; anything else: VYX_E_INVALID_VALUE.
  virtual HRESULT Add(ChannelSamplingInterval interval) = 0;

 protected:
  ~_IIntSamplingIntervals() = default;
};

// ---- class identities ----

inline constexpr CLSID CLSID_Range = com::Guid("18486357-8EBF-47FA-9B3A-14ED03C61FFF");
inline constexpr CLSID CLSID_Ranges = com::Guid("403835DC-5389-406D-9C41-E7E657DD5DA8");
inline constexpr CLSID CLSID_SupportedUnit = com::Guid("BDAA7FD9-F7B5-440A-AC90-AAA769095318");
inline constexpr CLSID CLSID_SupportedUnits = com::Guid("302263A8-E227-403F-8E5D-9D2907A70B5F");
inline constexpr CLSID CLSID_SamplingInterval = com::Guid("A7479BFF-4EB9-417F-91B9-2E5D720210BE");
inline constexpr CLSID CLSID_SamplingIntervals = com::Guid("E2B016C7-E24C-4003-A6DC-42159E6B3FFB");
