#include "drivers/common/net/net_link_ops.h"

#include "drivers/common/net/net_unit_ops.h"

namespace drivers::common {

namespace {

bool attach(LinkContext& link) {
  return link.netLink != nullptr &&
         zntTcpAttach(*link.netLink, netAddressFromRegistry(link.ipv4Address), link.portPairIndex);
}
void detach(LinkContext& link) {
  if (link.netLink) zntTcpDetach(*link.netLink);
}
void write(LinkContext& link, std::uint16_t word, std::uint8_t value) {
  if (link.netLink) zntTcpWrite(*link.netLink, word, value);
}
std::uint8_t read(LinkContext& link, std::uint16_t word) {
  return link.netLink ? zntTcpRead(*link.netLink, word) : 0;
}
void command(LinkContext& link, std::uint8_t byte) {
  if (link.netLink) zntTcpCommand(*link.netLink, byte);
}
// A failed read has zeroed what it did not read and dropped the link.
void readFifo(LinkContext& link, std::span<std::uint16_t> samples) {
  if (link.netLink) zntTcpReadFifo(*link.netLink, static_cast<std::uint32_t>(samples.size()), samples.data());
}
// A lost unit shows as a failed transaction, which drops the link itself.
bool onlineTest(LinkContext&, bool) { return true; }
void event(LinkContext&, bool) {}

constexpr LinkOps kNetworkLinkOps = {&attach, &detach, &write, &read, &command, &readFifo, &onlineTest, &event};

}  // namespace

const LinkOps& networkLinkOps() { return kNetworkLinkOps; }

void installNetworkLink(LinkContext& link, NetLink& net) {
  link.netLink = &net;
  link.networkOps = &kNetworkLinkOps;
  net.setOfflineHandler([&link] { vyxProtocol(link, protocol::kNone); });
}

}  // namespace drivers::common
