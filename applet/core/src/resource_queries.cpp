/*
 * Answers the resource questions of the port, card and ISA pages. Most functions open the driver
 * for the length of one call, send their requests in sequence and decode the raw reply bytes into
 * result structures. The PC card search does not use the driver: it goes to the dynamic data on
 * Windows 9x and to the configuration store's search elsewhere. A failed open has already shown
 * its message, so these functions then return at once without a second one.
 */
#include "applet/resource_queries.h"

#include <cstdio>

#include "applet/notice.h"
#include "driver_contract/resource_queries.h"
#include "kernel/os_family.h"
#include "pc_card_dyn_data.h"
#include "resource_driver.h"
#include "vorq/config_store/device_store.h"
#include "vorq/config_store/pc_card_sockets.h"

namespace applet {

using detail::OpenCaller;
using detail::ResourceDriver;

namespace {

bool isWindows9x() { return kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x; }

// The page family's table (Kelthorn units are not looked up).
std::optional<vorq::config_store::Family> tableOfPageFamily(int pageFamily) {
  using vorq::config_store::Family;
  switch (pageFamily) {
    case 1:
      return Family::Pelmr;
    case 3:
      return Family::Trmlux;
    case 4:
      return Family::Pelmr2k;
    default:
      return std::nullopt;
  }
}

// Looks for the device by alias name among the used slots of the page family's table; it is a
// child when its parent is anything but the computer itself. An unknown family or a name not found
// counts as not a child, which leads to the LPT names.
bool childOfNetworkUnit(const vorq::config_store::DeviceStore& store, const std::string& deviceName,
                        int pageFamily) {
  const auto family = tableOfPageFamily(pageFamily);
  if (!family) return false;
  for (const auto& record : store.familyTable(*family).slots) {
    if (record.used() && record.aliasName == deviceName)
      return record.parentAliasName != vorq::config_store::kComputer;
  }
  return false;
}

// Low byte first: 0x78, 0x03 gives 0x0378. The caller must have checked that at + 1 lies inside
// the vector.
std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::vector<std::string> parallelPortEntries(const vorq::config_store::DeviceStore& store,
                                             const std::string& deviceName, int pageFamily) {
  {
    // The inner block closes the driver before the store is looked at.
    ResourceDriver driver(OpenCaller::PortList);
    if (!driver.isOpen()) return {};
    // Asked as the ports' driver expects; the list is not filtered by it.
    if (!driver.ask(driver_contract::resource::RES_LPT_PRESENT, {}, 4)) {
      notify({"Error using vyxalo.vxd services", kApplicationTitle, kIconWarning});
      return {};
    }
  }
  // The child list begins with an empty entry, so "Port 1" stands at index 1, whereas "LPT1"
  // stands at index 0.
  if (childOfNetworkUnit(store, deviceName, pageFamily)) return {"", "Port 1", "Port 2", "Port 3"};
  return {"LPT1", "LPT2", "LPT3", "LPT4"};
}

bool queryPortResources(PortResources& resources) {
  ResourceDriver driver(OpenCaller::PortResources);
  if (!driver.isOpen()) return false;
  const std::vector<std::uint8_t> name = detail::portNameInput(resources.portName);
  const auto irq = driver.ask(driver_contract::resource::RES_LPT_IRQ, name, 100);
  // A failed request and an empty answer both give 0, so a stale value from the caller does not
  // survive.
  resources.interrupt = irq && !irq->empty() ? (*irq)[0] : 0;
  const auto ranges = driver.ask(driver_contract::resource::RES_LPT_PORTS, name, 800);
  // Cleared before decoding, so a short answer cannot leave the ranges of an earlier port in
  // place.
  resources.firstBase = resources.firstLength = resources.secondBase = resources.secondLength = 0;
  if (ranges && ranges->size() >= 4) {
    resources.firstBase = u16At(*ranges, 0);
    resources.firstLength = u16At(*ranges, 2);
    // The second range needs all eight bytes: 78 03 08 00 78 07 04 00 gives 0x0378 with length 8
    // and 0x0778 with length 4, while the first four bytes alone leave the second range at 0.
    if (ranges->size() > 7) {
      resources.secondBase = u16At(*ranges, 4);
      resources.secondLength = u16At(*ranges, 6);
    }
  } else {
    notify({"Resources could not be verified. Device may not function properly.", "Warning", kBoxOk});
  }
  const auto dma = driver.ask(driver_contract::resource::RES_LPT_DMA, name, 50);
  resources.dmaChannel = dma && !dma->empty() ? (*dma)[0] : 0;
  // True means only that the driver opened; failed requests show as zeros, and for the ranges as a
  // warning too.
  return true;
}

PcCardSocket findPcCardSocket(int socket) {
  // This branch fills the code and the device node; the other fills the interrupt, I/O base, model
  // and instance but leaves the node at its default.
  if (isWindows9x()) return detail::findPcCardSocketInDynamicData(socket);
  const std::optional<vorq::config_store::PcCardInSocket> card = vorq::config_store::findPcCardSocket(socket);
  if (!card) return {};
  PcCardSocket found;
  found.code = card->deviceType;
  found.interrupt = card->interrupt;
  found.ioBase = card->ioBase;
  found.model = static_cast<int>(card->model);
  found.instance = static_cast<int>(card->instance);
  return found;
}

std::optional<NodeResources> queryDeviceNodeResources(std::uint32_t deviceNode) {
  ResourceDriver driver(OpenCaller::CardOrIsaPage);
  if (!driver.isOpen()) return std::nullopt;
  // The node goes out low byte first whatever the host's order: 0xC0000010 becomes 10 00 00 C0.
  const std::vector<std::uint8_t> node = {static_cast<std::uint8_t>(deviceNode),
                                          static_cast<std::uint8_t>(deviceNode >> 8),
                                          static_cast<std::uint8_t>(deviceNode >> 16),
                                          static_cast<std::uint8_t>(deviceNode >> 24)};
  const auto irq = driver.ask(driver_contract::resource::RES_DEVNODE_IRQ, node, 1);
  // The port request is sent only after the interrupt request succeeded, so either failure leads
  // to the single message below.
  const auto port = irq ? driver.ask(driver_contract::resource::RES_DEVNODE_PORT, node, 4) : std::nullopt;
  if (!irq || !port) {
    notify({"Error using vyxalo.vxd services", "Critical Error", kIconWarning});
    return std::nullopt;
  }
  NodeResources resources;
  // An answer that is too short is not an error; the fields it would have filled keep their
  // defaults.
  if (!irq->empty()) resources.interrupt = (*irq)[0];
  if (port->size() >= 4) {
    resources.ioBase = u16At(*port, 0);
    resources.ioLength = u16At(*port, 2);
  }
  return resources;
}

std::optional<UsedResources> queryUsedResources() {
  ResourceDriver driver(OpenCaller::CardOrIsaPage);
  if (!driver.isOpen()) return std::nullopt;
  const auto irqs = driver.ask(driver_contract::resource::RES_USED_IRQS, {}, 100);
  const auto ports = irqs ? driver.ask(driver_contract::resource::RES_USED_PORTS, {}, 200) : std::nullopt;
  const auto dmas = ports ? driver.ask(driver_contract::resource::RES_USED_DMAS, {}, 50) : std::nullopt;
  // Each request depends on the one before, so a DMA answer proves that the other two exist as
  // well and can be dereferenced below.
  if (!dmas) {
    notify({"Error using vyxalo.vxd services", "Critical Error", kIconWarning});
    return std::nullopt;
  }
  UsedResources used;
  used.interrupts.assign(irqs->begin(), irqs->end());
  // Each range takes four bytes, base then length, and an incomplete tail is ignored: 10 bytes
  // give two ranges.
  for (std::size_t at = 0; at + 4 <= ports->size(); at += 4) used.ranges.emplace_back(u16At(*ports, at), u16At(*ports, at + 2));
  used.dmaChannels.assign(dmas->begin(), dmas->end());
  return used;
}

}  // namespace applet
