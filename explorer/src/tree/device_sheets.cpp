/*
 * Maps a device type to its property sheet: caption, pages in tab order and, for the parallel port
 * devices, the interface that carries their input settings. Families of devices share a page list,
 * which Rows copies into its table on the first lookup. DeviceSheetOf then hands out a copy of the
 * matching row's sheet, and HasPage lets the caller ask which settings apply to it.
 */
#include "tree/device_sheets.h"

#include <algorithm>

#include "quendo/devices.h"

namespace explorer::tree {
namespace {

struct DeviceSheetRow {
  DeviceType type;
  DeviceSheet sheet;
};

using enum SheetPage;

// The order within each list is the tab order. These lists are constructed at program start and
// copied by Rows on its first call, so DeviceSheetOf must not be called from another file's static
// initialisation.
const std::vector<SheetPage> kPelmoraWithPolarity{InputPolarity, InputStyle, DeviceOptions, Name};
const std::vector<SheetPage> kPelmora{InputStyle, DeviceOptions, Name};
const std::vector<SheetPage> kCard{DeviceOptions, Name};
const std::vector<SheetPage> kTremolux{Name, TremoluxOptions};
const std::vector<SheetPage> kBoard{Name, DeviceOptions};

// A row whose pages include InputStyle or InputPolarity must name its interface; the others leave
// it null. Devices that share a caption and pages still need their own rows, as dtPelmora200 and
// dtPelmora260 do, because their interfaces differ.
const std::vector<DeviceSheetRow>& Rows() {
  static const std::vector<DeviceSheetRow> rows{
      {dtPelmora100, {"Pelmora100 Parallel Port Based Data Acquisition Device", kPelmoraWithPolarity, &IPelmora100::iid}},
      {dtPelmora120, {"Pelmora120 Parallel Port Based Data Acquisition Device", kPelmoraWithPolarity, &IPelmora120::iid}},
      {dtPelmora112, {"Pelmora112 Parallel Port Based Data Acquisition Device", kPelmoraWithPolarity, &IPelmora112::iid}},
      {dtPelmora200, {"Pelmora200/260 Parallel Port Based Data Acquisition Device", kPelmora, &IPelmora200::iid}},
      {dtPelmora260, {"Pelmora200/260 Parallel Port Based Data Acquisition Device", kPelmora, &IPelmora260::iid}},
      {dtPelmora216, {"Pelmora216 Parallel Port Based Data Acquisition Device", kPelmora, &IPelmora216::iid}},
      {dtVyx112, {"Vyx112B/216B PC Card Based Data Acquisition Card", kCard}},
      {dtVyx216, {"Vyx112B/216B PC Card Based Data Acquisition Card", kCard}},
      {dtTremolux512, {"Tremolux/512 High-Speed Data Acquisition System", kTremolux}},
      {dtTremolux516, {"Tremolux/516 High-Speed Data Acquisition System", kTremolux}},
      {dtTremolux512A, {"Tremolux/516 High-Speed Data Acquisition System", kTremolux}},
      {dtTremolux516A, {"Tremolux/516 High-Speed Data Acquisition System", kTremolux}},
      {dtTremolux512H, {"Tremolux/512H High-Speed Data Acquisition System", kTremolux}},
      {dtOstrane2000, {"Ostrane2000 PCI Data Acquisition Board", kBoard}},
      {dtOstrane2001, {"Ostrane2001PCI Data Acquisition Board", kBoard}},
      {dtOstrane2002, {"Ostrane2002 PCI Data Acquisition Board", kBoard}},
      {dtOstrane2003, {"Ostrane2003 PCI Data Acquisition Board", kBoard}},
      {dtOstrane2004, {"Ostrane2004 PCI Data Acquisition Board", kBoard}},
      {dtOstrane2005, {"Ostrane2005 PCI Data Acquisition Board", kBoard}},
      {dtPelmora2000, {"Pelmora2000 Data Acquisition system", kBoard}},
      {dtTqm41, {"Tqm41 Properties", kBoard}},
      {dtTqm40, {"Tqm40 Properties", kBoard}},
  };
  return rows;
}

}  // namespace

bool DeviceSheet::HasPage(SheetPage page) const { return std::find(pages.begin(), pages.end(), page) != pages.end(); }

// The sheet is a copy, but its inputInterface still points at the interface's own static IID. For
// dtVyx112 the result has the pages DeviceOptions and Name and a null inputInterface.
std::optional<DeviceSheet> DeviceSheetOf(DeviceType type) {
  const auto& rows = Rows();
  const auto row = std::find_if(rows.begin(), rows.end(), [type](const DeviceSheetRow& entry) { return entry.type == type; });
  if (row == rows.end()) return std::nullopt;
  return row->sheet;
}

}  // namespace explorer::tree
