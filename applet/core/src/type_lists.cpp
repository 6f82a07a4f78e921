/*
 * Builds the device type lists from one table, in which each row carries a bit for every list it
 * belongs to. The caller first picks a list kind from the current type code and the running
 * system, then asks for the entries of that kind. Table order is list order, so moving a row moves
 * it in each list that holds it.
 */
#include "applet/type_lists.h"

#include "kernel/os_family.h"
#include "vorq/config_store/device_types.h"

namespace applet {
namespace {

// Which lists hold an entry.
enum : unsigned { kChild = 1, kWin2000 = 2, kNt4 = 4, kWin9x = 8, kAllSystems = kWin2000 | kNt4 | kWin9x };

struct Row {
  TypeEntry entry;
  unsigned lists;
};

// In list order; the child list keeps the same relative order.
constexpr Row kRows[] = {
    {{"Pelmora100", 0}, kAllSystems},
    {{"Pelmora112", 1}, kAllSystems},
    {{"Pelmora120", 2}, kAllSystems},
    {{"Pelmora200/260", 3}, kAllSystems | kChild},
    {{"Pelmora216", 4}, kAllSystems | kChild},
    {{"Pelmora2000A/2000X", 23}, kAllSystems | kChild},
    {{"Pelmora2000E", 4119}, kWin2000 | kNt4},
    {{"Ostrane100A", 5}, kAllSystems},
    {{"Ostrane112A", 6}, kAllSystems},
    {{"Ostrane200A", 7}, kAllSystems},
    {{"Ostrane216A", 8}, kWin2000 | kWin9x},
    {{"Ostrane2000", 17}, kAllSystems},
    {{"Ostrane2001", 18}, kAllSystems},
    {{"Ostrane2002", 19}, kAllSystems},
    {{"Ostrane2003", 20}, kAllSystems},
    {{"Ostrane2004", 21}, kAllSystems},
    {{"Ostrane2005", 22}, kAllSystems},
    {{"Vyx112B", 9}, kWin2000 | kWin9x},
    {{"Vyx216B", 10}, kWin2000 | kWin9x},
    {{"Vyxtherm7", 256}, kAllSystems},
    {{"Vyxtherm7A", 512}, kAllSystems},
    {{"Vyxtherm14", 1024}, kAllSystems},
    {{"Vyxtherm14A", 2048}, kAllSystems},
    {{"Kelthorn66", 13}, kAllSystems},
    {{"Tremolux512", 11}, kAllSystems | kChild},
    {{"Tremolux512A", 29}, kAllSystems | kChild},
    {{"Tremolux512H", 16}, kAllSystems | kChild},
    {{"Tremolux516", 12}, kAllSystems | kChild},
    {{"Tremolux516A", 30}, kAllSystems | kChild},
    {{"Tremolux516E", 4126}, kWin2000 | kNt4},
    {{"Tqm25", 4127}, kWin2000 | kNt4},
    {{"Tqm40", 32}, kAllSystems | kChild},
    {{"Tqm41", 33}, kAllSystems | kChild},
};

unsigned listBit(TypeListKind kind) {
  switch (kind) {
    case TypeListKind::NetworkChild:
      return kChild;
    case TypeListKind::Windows2000:
      return kWin2000;
    case TypeListKind::WindowsNT4:
      return kNt4;
    case TypeListKind::Windows9x:
      return kWin9x;
  }
  // A kind outside the enumeration gets no bit, so its list comes out empty.
  return 0;
}

}  // namespace

std::vector<TypeEntry> typeList(TypeListKind kind) {
  std::vector<TypeEntry> entries;
  for (const Row& row : kRows) {
    // "Ostrane216A" carries 2 | 8 = 10: 10 & 4 is 0, so the NT 4 list omits it, while 10 & 8 keeps
    // it for Windows 9x.
    if (row.lists & listBit(kind)) entries.push_back(row.entry);
  }
  return entries;
}

TypeListKind typeListKindFor(std::int32_t currentCode) {
  // The network test comes first, so a network unit's code gives the child list on every system.
  if (vorq::config_store::isNetworkUnitCode(currentCode)) return TypeListKind::NetworkChild;
  const kernel::OsVersion version = kernel::CurrentOsVersion();
  // Platform 2 is the NT line and 1 the 9x line. Major version 5 also covers Windows XP (5.1);
  // other NT versions fall through to the NT 4 list.
  if (version.platformId == 2 && version.major == 5) return TypeListKind::Windows2000;
  if (version.platformId == 1) return TypeListKind::Windows9x;
  return TypeListKind::WindowsNT4;
}

}  // namespace applet
