// Start: every start condition, whatever its kind (StartType 0 to 24). The
// kind is fixed when the start is made and selects its row of the kind table.
#pragma once

#include "conditions/condition.h"

namespace quendo {

class Start final
    : public Condition<IStartManual, IStartImmediate, IStartMultipleChannel, IStartTTLHigh, IStartTTLLow,
                       IStartTTLRising, IStartTTLFalling, IStartLevelAbove, IStartLevelBelow, IStartEdgeRising,
                       IStartEdgeFalling, IStartLatchedLevelAbove, IStartLatchedLevelBelow, IStartLatchedEdgeRising,
                       IStartLatchedEdgeFalling, IStartWindowInside, IStartWindowOutside, IStartDigitalPatternEQ,
                       IStartDigitalPatternNE, IStartDigitalPatternGT, IStartDigitalPatternLT, IStartHWLevelAbove,
                       IStartHWLevelBelow, IStartHWEdgeRising, IStartHWEdgeFalling, _IIntStart> {
 public:
  // `row` is a row of StartKinds().
  explicit Start(const ConditionKindRow& row) noexcept : Condition(kStartFamily, row) {}

  // The common set-up, then the multiple-channel start's StartChannels.
  HRESULT Init() override;

  // IStart
  HRESULT get_StartType(StartType* type) override;
  HRESULT UseAsAcqStart() override;
  HRESULT IsSelectedStart(VARIANT_BOOL* selected) override;

  // _IIntCondition: the hardware starts first check that they watch the
  // first scanned channel.
  HRESULT FetchVqxValues(LONG* source, LONG* sense, LONG* channel, LONG* gain, LONG* flags, LONG* channelType,
                         FLOAT* value1, FLOAT* value2) override;

  // _IIntStart
  HRESULT put_StartType(StartType type) override;
  HRESULT FetchEnchancedVqxValues(LONG* count, LONG** sources, LONG** gains, LONG** ranges, LONG** senses,
                                  FLOAT** values1, FLOAT** values2, LONG** channels, LONG** operators) override;

  // IStartMultipleChannel
  HRESULT get_StartChannels(IStartChannels** starts) override;
  HRESULT get_ChannelOperator(StartChannelOperator* op) override;
  HRESULT put_ChannelOperator(StartChannelOperator op) override;

  // ---- for the model's own code ----

  // Whether the watched channel is the first item of the acquisition's scan
  // list (false for a start whose parent is no channel).
  HRESULT IsParentFirstInScanList(bool* first);

 protected:
  void FinalRelease() noexcept override;

 private:
  // The multi form of the multiple-channel start: one member per start of StartChannels.
  HRESULT CollectChannelMembers(std::vector<TriggerMember>* members);
  // The hardware's code of ChannelOperator.
  LONG ChannelOperatorCode() const noexcept;

  CComPtr<IStartChannels> startChannels_;  // the multiple-channel start only
};

}  // namespace quendo
