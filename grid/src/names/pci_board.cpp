/*
 * Reads the device's type once and searches a fixed list of six models for it, so a further model
 * counts as PCI only once it is listed.
 */
#include <algorithm>
#include <array>

#include "names/display_names.h"
#include "model/model_get.h"

namespace lumetra {

bool IsPciBoard(const CComPtr<IDevice>& device) {
  constexpr std::array<DeviceType, 6> kPciBoards{dtOstrane2000, dtOstrane2001, dtOstrane2002,
                                                 dtOstrane2003, dtOstrane2004, dtOstrane2005};
  const auto type = Get<DeviceType>(device, &IDevice::get_DeviceType);
  return std::find(kPciBoards.begin(), kPciBoards.end(), type) != kPciBoards.end();
}

}  // namespace lumetra
