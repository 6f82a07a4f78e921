// The two small catalogues every scannable channel owns: the sampling
// intervals its device allows and the units it can deliver. Their items'
// parent, like the collections', is the channel.
#pragma once

#include <atomic>

#include "base/collection.h"
#include "base/vyx_base.h"
#include "quendo/channels.h"
#include "quendo/ranges_units.h"

namespace quendo {

class SamplingInterval final : public VyxBase<ISamplingInterval> {
 public:
  explicit SamplingInterval(ChannelSamplingInterval interval) : interval_(interval) {}
  const CLSID& ClassId() const noexcept override { return CLSID_SamplingInterval; }
  HRESULT Init() override { return SetName(u"Sampling Interval"); }

  // ISamplingInterval
  HRESULT get_SamplingInterval(ChannelSamplingInterval* interval) override;
  HRESULT get_Index(LONG* index) override;

 private:
  const ChannelSamplingInterval interval_;
};

// Init lists the intervals of the channel's device (its parent's
// _IIntScannable::DeviceType).
class SamplingIntervals final : public Collection<ISamplingIntervals, _IIntSamplingIntervals> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_SamplingIntervals; }
  HRESULT Init() override;

  // _IIntSamplingIntervals: csi1us, csi5us or csi10us, named and numbered.
  HRESULT Add(ChannelSamplingInterval interval) override;
};

class SupportedUnit final : public VyxBase<ISupportedUnit, _IIntSupportedUnit> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_SupportedUnit; }
  HRESULT Init() override { return SetName(u"Supported Unit"); }

  // ISupportedUnit
  HRESULT SetAsSelectedUnits() override;
  HRESULT get_UnitType(UnitType* type) override;
  HRESULT get_Index(LONG* index) override;
  // _IIntSupportedUnit
  HRESULT put_UnitType(UnitType type) override;

 private:
  std::atomic<UnitType> unit_{utUnknown};
};

class SupportedUnits final : public Collection<ISupportedUnits, _IIntSupportedUnits> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_SupportedUnits; }
  HRESULT Init() override;

  // ISupportedUnits: none of that unit answers S_FALSE and null.
  HRESULT get_ItemByType(UnitType type, ISupportedUnit** unit) override;
  // _IIntSupportedUnits: appends, no check for duplicates.
  HRESULT Add(UnitType type) override;
};

}  // namespace quendo
