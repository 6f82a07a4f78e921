// Mode selection: which operations a mode installs, and the fall-back to
// mode 0 when a mode does not attach.
#include <array>

#include "drivers/common/log/debug_log.h"
#include "link_modes.h"
#include "link_port.h"

namespace drivers::common {
namespace link {
namespace {

// Mode 0's attach reports failure, which is why vyxProtocol leaves online at kNone after
// installing this table.
bool noAttach(LinkContext&) { return false; }
void noDetach(LinkContext&) {}
void noWrite(LinkContext&, std::uint16_t, std::uint8_t) {}
std::uint8_t noRead(LinkContext&, std::uint16_t) { return 0; }
void noCommand(LinkContext&, std::uint8_t) {}
void noReadFifo(LinkContext&, std::span<std::uint16_t>) {}
bool noOnlineTest(LinkContext&, bool) { return false; }

}  // namespace

const LinkOps kNoLinkOps = {&noAttach, &noDetach, &noWrite, &noRead, &noCommand, &noReadFifo, &noOnlineTest, &noEvent};

}  // namespace link

namespace {

// Indexed by mode number, so the order is fixed. An entry left out would be a null pointer that
// parallelLinkOps dereferences.
constexpr std::array<const LinkOps*, protocol::kNetwork> kParallelModes = {
    &link::kNoLinkOps,      &link::kNibbleLinkOps, &link::kByteLinkOps, &link::kEppLinkOps,
    &link::kEppFastLinkOps, &link::kEcpLinkOps,    &link::kEpp8LinkOps,
};

const LinkOps& opsFor(const LinkContext& link, std::uint32_t mode) {
  // Without a network transport mode 7 never attaches.
  if (mode == protocol::kNetwork) return link.networkOps != nullptr ? *link.networkOps : link::kNoLinkOps;
  return parallelLinkOps(mode);
}

}  // namespace

const LinkOps& parallelLinkOps(std::uint32_t mode) {
  // The array has seven entries, 0 to 6, so mode 7 or anything larger gets the table of no-ops
  // rather than an out-of-range read.
  return mode < kParallelModes.size() ? *kParallelModes[mode] : link::kNoLinkOps;
}

std::uint32_t vyxProtocol(LinkContext& link, std::uint32_t mode) {
  if (link.log != nullptr) link.log->print(link::kLinkBringUp, "vyxProtocol: Top...mode=0x%X", mode);
  // The old table must detach before link.ops is replaced, since only it knows how to put its port
  // or transport back.
  if (link.ops != nullptr) link.ops->detach(link);
  if (mode > protocol::kNetwork) mode = protocol::kNone;
  link.ops = &opsFor(link, mode);
  link.protocol = mode;
  link.online = link.ops->attach(link) ? mode : protocol::kNone;
  // When mode 3, say, fails to attach, the nested call detaches it, installs mode 0 and sets
  // protocol to 0. Mode 0 fails its own attach too, and the test on mode ends the recursion there.
  if (mode != protocol::kNone && link.online == protocol::kNone) vyxProtocol(link, protocol::kNone);
  if (link.log != nullptr) {
    link.log->print(link::kLinkBringUp, "vyxProtocol: Bottom...mode=0x%X, online=%s", mode,
                    link.online != protocol::kNone ? "YES" : "NO");
  }
  return link.online;
}

bool isTcpProtocol(const LinkContext& link) { return link.configuredProtocol == protocol::kNetwork; }

}  // namespace drivers::common
