// Trigger values: a start or stop condition in the hardware's terms (trigger
// source, sensitivity, the watched channel's scan-entry numbers and two
// values in the units the hardware measures in). One table per form; the
// condition classes only call in here.
#pragma once

#include <vector>

#include "conditions/condition_core.h"

namespace quendo {

// The single-channel form: the arguments of the hardware's trigger-event call.
struct SingleTrigger {
  LONG source = 0;
  LONG sense = 0;
  LONG channel = 0;
  LONG gain = 0;
  LONG flags = 0;
  LONG channelType = 0;
  FLOAT value1 = 0.0f;
  FLOAT value2 = 0.0f;
};

// One member of the multi-channel form.
struct TriggerMember {
  LONG source = 0;
  LONG gain = 0;
  LONG range = 0;
  LONG sense = 0;
  FLOAT value1 = 0.0f;
  FLOAT value2 = 0.0f;
  LONG channel = 0;
  LONG op = 0;
};

// The single-channel form of `core`'s kind. `parent` is the condition's
// parent (the watched channel for channel-level kinds).
HRESULT FetchSingleTrigger(const ConditionCore& core, IUnknown* parent, SingleTrigger* trigger) noexcept;

// Whether the kind is one of the hardware starts that must watch the first
// scanned channel (single-channel form only).
bool NeedsFirstChannel(LONG startKind) noexcept;

// The multi-channel form of a start that is not the multiple-channel start:
// one member. Kinds without a multi form are refused.
HRESULT FetchTriggerMember(const ConditionCore& core, IUnknown* parent, TriggerMember* member) noexcept;

// Hands `members` out as the eight arrays of the multi-channel call, each
// from the COM task allocator (the caller frees them).
HRESULT HandOutMembers(const std::vector<TriggerMember>& members, LONG* count, LONG** sources, LONG** gains,
                       LONG** ranges, LONG** senses, FLOAT** values1, FLOAT** values2, LONG** channels,
                       LONG** operators) noexcept;

// A condition value in hardware units through the watched channel: a level
// (parameter 1) takes the whole conversion; a width (parameter 2: hysteresis,
// half-width, mask) only the scale, since an offset means nothing for a width.
HRESULT ToHardwareUnits(IUnknown* channel, FLOAT value, LONG parameter, FLOAT* result) noexcept;

}  // namespace quendo
