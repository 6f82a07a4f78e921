// Condition: the COM surface that Start and Stop share. A condition object
// carries every class interface of its family, but answers QueryInterface
// only for the class and group interface of its own kind; the members of
// the class interfaces read the kind table through ConditionCore.
#pragma once

#include "base/deliver.h"
#include "base/vyx_base.h"
#include "com/guarded.h"
#include "conditions/condition_core.h"
#include "conditions/trigger_values.h"
#include "quendo/conditions.h"

namespace quendo {

template <class... Interfaces>
class Condition : public VyxBase<Interfaces..., _IIntCondition, IQvnPersist>, public ParameterHost {
  using VyxBaseType = VyxBase<Interfaces..., _IIntCondition, IQvnPersist>;
  using P = ConditionProperty;

 public:
  Condition(const ConditionFamily& family, const ConditionKindRow& row) noexcept : core_(*this, family, row) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object && IsKindSpecificInterface(core_.Family().kinds(), riid) && !KindAnswers(core_.Row(), riid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return VyxBaseType::QueryInterface(riid, object);
  }

  const CLSID& ClassId() const noexcept override { return *core_.Row().classId; }
  HRESULT Init() override {
    return com::Guarded(ClassId(), _IIntBase::iid, [&] { return core_.Init(); });
  }

  // ICondition
  HRESULT get_Parameters(IParameters** parameters) override { return core_.GetParameters(parameters); }
  HRESULT get_Index(LONG* index) override {
    return Deliver(index, this->Id());
  }

  // The class interfaces' shared properties
  HRESULT get_Level(FLOAT* value) override { return core_.GetReal(P::Level, value); }
  HRESULT put_Level(FLOAT value) override { return core_.SetReal(P::Level, value); }
  HRESULT get_Hysteresis(FLOAT* value) override { return core_.GetReal(P::Hysteresis, value); }
  HRESULT put_Hysteresis(FLOAT value) override { return core_.SetReal(P::Hysteresis, value); }
  HRESULT get_LevelHigh(FLOAT* value) override { return core_.GetReal(P::LevelHigh, value); }
  HRESULT put_LevelHigh(FLOAT value) override { return core_.SetReal(P::LevelHigh, value); }
  HRESULT get_LevelLow(FLOAT* value) override { return core_.GetReal(P::LevelLow, value); }
  HRESULT put_LevelLow(FLOAT value) override { return core_.SetReal(P::LevelLow, value); }
  HRESULT get_Pattern(LONG* value) override { return core_.GetInteger(P::Pattern, value); }
  HRESULT put_Pattern(LONG value) override { return core_.SetInteger(P::Pattern, value); }
  HRESULT get_Mask(LONG* value) override { return core_.GetInteger(P::Mask, value); }
  HRESULT put_Mask(LONG value) override { return core_.SetInteger(P::Mask, value); }

  // _IIntCondition
  HRESULT SetParamValue(LONG id, FLOAT value) override { return core_.SetParamValue(id, value); }
  HRESULT GetParamValue(LONG id, FLOAT* value) override { return core_.GetParamValue(id, value); }
  HRESULT FetchVqxValues(LONG* source, LONG* sense, LONG* channel, LONG* gain, LONG* flags, LONG* channelType,
                         FLOAT* value1, FLOAT* value2) override {
    if (!source || !sense || !channel || !gain || !flags || !channelType || !value1 || !value2)
      return VYX_E_NULL_POINTER;
    return com::Guarded(ClassId(), _IIntCondition::iid, [&] {
      // Outputs a kind does not set keep what the caller put there.
      SingleTrigger trigger{*source, *sense, *channel, *gain, *flags, *channelType, *value1, *value2};
      const CComPtr<IUnknown> parent = this->GetParent();
      RETURN_IF_FAILED(FetchSingleTrigger(core_, parent.Get(), &trigger));
      *source = trigger.source;
      *sense = trigger.sense;
      *channel = trigger.channel;
      *gain = trigger.gain;
      *flags = trigger.flags;
      *channelType = trigger.channelType;
      *value1 = trigger.value1;
      *value2 = trigger.value2;
      return S_OK;
    });
  }
  HRESULT IsParentChannelInScanList(VARIANT_BOOL* flag) override { return core_.IsParentChannelInScanList(flag); }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return com::Guarded(ClassId(), IQvnPersist::iid, [&] { return core_.WriteNode(document, node); });
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override {
    return com::Guarded(ClassId(), IQvnPersist::iid, [&] { return core_.ReadNode(node); });
  }

  // ParameterHost
  HRESULT SavedParamValue(LONG id, CComVariant* value) noexcept override { return core_.SavedParamValue(id, value); }
  HRESULT LoadParamValue(LONG id, DOUBLE value, bool whole) noexcept override {
    return core_.LoadParamValue(id, value, whole);
  }

  // ---- for the model's own code ----
  ConditionCore& Core() noexcept { return core_; }
  const ConditionCore& Core() const noexcept { return core_; }

 protected:
  void FinalRelease() noexcept override { core_.Release(); }

  ConditionCore core_;
};

}  // namespace quendo
