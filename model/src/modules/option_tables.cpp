// The range sets and gain codes of the Tremolux option channels, by class
// and by the option card in force.
#include <array>

#include "errors/device_types.h"
#include "modules/option_channel.h"

namespace quendo {
namespace {

// ---- Tqm10 (and the direct channels of a Tremolux/512) ----
constexpr RangeType kTqm10None[] = {rtBipolar5,   rtBipolar2_5, rtBipolar1,  rtBipolar0_5,
                                    rtUnipolar10, rtUnipolar5,  rtUnipolar2, rtUnipolar1};
constexpr RangeType kTqm10Filter[] = {rtBipolar5,   rtBipolar2_5,  rtBipolar1,    rtBipolar0_5, rtBipolar0_25,
                                      rtBipolar0_1, rtBipolar0_05, rtUnipolar10,  rtUnipolar5,  rtUnipolar2,
                                      rtUnipolar1,  rtUnipolar0_5, rtUnipolar0_2, rtUnipolar0_1};
constexpr OptionRangeRow kTqm10Codes[] = {
    {rtBipolar2_5, 1}, {rtUnipolar5, 1},   {rtBipolar1, 2},    {rtUnipolar2, 2},
    {rtBipolar0_5, 3}, {rtUnipolar1, 3},   {rtBipolar0_25, 4}, {rtUnipolar0_5, 4},
    {rtBipolar0_1, 5}, {rtUnipolar0_2, 5}, {rtBipolar0_05, 6}, {rtUnipolar0_1, 6},
};

// ---- Tqm10H ----
constexpr RangeType kTqm10HNone[] = {rtBipolar10, rtBipolar5, rtBipolar2, rtBipolar1, rtUnipolar10, rtUnipolar4, rtUnipolar2};
constexpr RangeType kTqm10HFilter[] = {rtBipolar10,  rtBipolar5,   rtBipolar2,  rtBipolar1,
                                       rtBipolar0_5, rtBipolar0_2, rtBipolar0_1};
constexpr OptionRangeRow kTqm10HCodes[] = {
    {rtBipolar5, 1}, {rtUnipolar10, 1}, {rtBipolar2, 2},   {rtUnipolar4, 2}, {rtBipolar1, 3},
    {rtUnipolar2, 3}, {rtBipolar0_5, 4}, {rtBipolar0_2, 5}, {rtBipolar0_1, 6},
};

// ---- Tqm10A ----
constexpr RangeType kTqm10APga[] = {rtBipolar10,  rtBipolar5,  rtBipolar2,  rtBipolar1, rtBipolar0_5,
                                    rtUnipolar10, rtUnipolar5, rtUnipolar2, rtUnipolar1};
constexpr RangeType kTqm10AFilter[] = {rtBipolar10,   rtBipolar5,   rtBipolar2,    rtBipolar1,    rtBipolar0_5,
                                       rtBipolar0_2,  rtBipolar0_1, rtBipolar0_05, rtUnipolar10,  rtUnipolar5,
                                       rtUnipolar2,   rtUnipolar1,  rtUnipolar0_5, rtUnipolar0_2, rtUnipolar0_1};
constexpr OptionRangeRow kTqm10ACodes[] = {
    {rtBipolar5, 1},   {rtUnipolar5, 1},   {rtBipolar2, 2},   {rtUnipolar2, 2},   {rtBipolar1, 3},
    {rtUnipolar1, 3},  {rtBipolar0_5, 4},  {rtUnipolar0_5, 4}, {rtBipolar0_2, 5}, {rtUnipolar0_2, 5},
    {rtBipolar0_1, 6}, {rtUnipolar0_1, 6}, {rtBipolar0_05, 7},
};

// ---- the direct channels of the other Tremolux units ----
// Their converter spans +-10 V at code 0, so each unipolar range takes the
// code whose gain halves its span: 0 .. 10 V shares code 1 with +-5 V, as
// on the Tqm10H whose ranges these are.
constexpr OptionRangeRow kTrxDirectCodes[] = {
    {rtBipolar5, 1},  {rtUnipolar10, 1}, {rtBipolar2, 2},   {rtUnipolar4, 2}, {rtBipolar1, 3},
    {rtUnipolar2, 3}, {rtBipolar0_5, 4}, {rtBipolar0_2, 5}, {rtBipolar0_1, 6},
};

constexpr OptionChannelTable kTqm10{kTqm10None, {}, kTqm10Filter, kTqm10Codes};
constexpr OptionChannelTable kTqm10H{kTqm10HNone, {}, kTqm10HFilter, kTqm10HCodes};
constexpr OptionChannelTable kTqm10A{{}, kTqm10APga, kTqm10AFilter, kTqm10ACodes};
constexpr OptionChannelTable kTrxDirect{kTqm10HNone, kTqm10HNone, kTqm10HFilter, kTrxDirectCodes};

// The gain factor of each gain code.
constexpr std::array<FLOAT, 8> kGains = {1, 2, 5, 10, 20, 50, 100, 200};

}  // namespace

const OptionChannelTable& OptionTableOf(OptionChannelKind kind, DeviceType device) noexcept {
  switch (kind) {
    case OptionChannelKind::Tqm10H: return kTqm10H;
    case OptionChannelKind::Tqm10A: return kTqm10A;
    case OptionChannelKind::TrxDirect: return device == dtTremolux512 ? kTqm10 : kTrxDirect;
    default: return kTqm10;
  }
}

bool OptionGain(LONG gainCode, FLOAT* gain) noexcept { return GainFromTable(kGains, gainCode, gain); }

}  // namespace quendo
