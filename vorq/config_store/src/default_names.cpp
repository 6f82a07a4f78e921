#include "default_names.h"

#include <algorithm>
#include <span>

namespace vorq::config_store::detail {
namespace {

enum class Numbering {
  Slot,
  CountBeforeSlot,  // records of the counted codes in the slots below the new one
  CountInTable,     // records of the counted codes in the whole table
};

struct NameRule {
  Family family;
  std::span<const std::int32_t> codes;  // empty: every other code of the family
  std::string_view prefix;
  Numbering numbering;
  std::span<const std::int32_t> counted;
};

constexpr std::int32_t kVyxtherm[] = {256, 512, 1024, 2048};
constexpr std::int32_t kTqm25[] = {4127};
constexpr std::int32_t kTremoluxCounted[] = {11, 12, 29, 30, 4126};
constexpr std::int32_t kTqm40[] = {32};
constexpr std::int32_t kTqm41[] = {33};
constexpr std::int32_t kPelmora2k[] = {23, 4119};
constexpr std::int32_t kPelmora2kCounted[] = {23};

using enum Family;
using enum Numbering;

// The first row that matches the code applies.
constexpr NameRule kNameRules[] = {
    {Pelmr, {}, "Pelmora", Slot, {}},
    {Ostrne, {}, "Ostrane", Slot, {}},
    {VyxPCC, {}, "VyxPCCard", Slot, {}},
    {Kelthn, {}, "Kelthorn", Slot, {}},
    {Ostrne2K, kVyxtherm, "Vyxtherm", Slot, {}},
    {Ostrne2K, {}, "Ostrane2K", Slot, {}},
    {Trmlux, kTqm25, "Tqm25_", CountBeforeSlot, kTqm25},
    {Trmlux, {}, "Tremolux", CountBeforeSlot, kTremoluxCounted},
    {Pelmr2k, kTqm40, "Tqm40_", CountInTable, kTqm40},
    {Pelmr2k, kTqm41, "Tqm41_", CountInTable, kTqm41},
    {Pelmr2k, kPelmora2k, "Pelmora2k", CountInTable, kPelmora2kCounted},
};

const NameRule& ruleFor(Family family, std::int32_t code) {
  const auto* rule = std::ranges::find_if(kNameRules, [&](const NameRule& r) {
    return r.family == family && (r.codes.empty() || std::ranges::find(r.codes, code) != r.codes.end());
  });
  return rule != std::end(kNameRules) ? *rule : kNameRules[0];
}

int firstNumber(const NameRule& rule, int slot, const FamilyTable& table) {
  if (rule.numbering == Slot) return slot;
  const auto end = rule.numbering == CountBeforeSlot ? table.slots.begin() + slot : table.slots.end();
  return static_cast<int>(std::count_if(table.slots.begin(), end, [&](const DeviceRecord& record) {
    return std::ranges::find(rule.counted, record.deviceType) != rule.counted.end();
  }));
}

}  // namespace

std::string defaultDeviceName(std::int32_t code, int slot, const FamilyTable& table,
                              const std::function<bool(std::string_view)>& taken) {
  const Family family = familyOfCode(code)->family;
  const NameRule& rule = ruleFor(family, code);
  for (int number = firstNumber(rule, slot, table);; ++number) {
    std::string name = std::string(rule.prefix) + std::to_string(number);
    if (!taken(name)) return name;
  }
}

}  // namespace vorq::config_store::detail
