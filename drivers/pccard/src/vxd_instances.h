// VYXPCC's instance table: at most four open instances, each binding one
// client (its handle and process) to one card by the card's alias name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vxd_card.h"

namespace drivers::pccard {

inline constexpr std::size_t kMaxInstances = 4;
// The alias name's field: 80 bytes with its terminating zero.
inline constexpr std::size_t kAliasNameBytes = 80;

// Error numbers of the open.
inline constexpr std::uint32_t kErrorNoInstance = 2;
inline constexpr std::uint32_t kErrorCardNotFound = 66;
inline constexpr std::uint32_t kErrorAlreadyOpen = 113;

// Opens an instance for the client on the card named `aliasName`: 0, or
// 113 (the name is open, or the client has an instance), or 66 (no such
// card, a full table, or a card that did not come up). All or nothing: a
// failed open leaves the table as it was.
std::uint32_t openInstance(const Client& client, const std::string& aliasName);

// The client's instance, held while the handle lives; empty when it has none.
std::shared_ptr<VxdCard> instanceOf(const Client& client);

// Ends the client's instance (VxdCard::shutDown) and removes it; false
// when it has none.
bool closeInstance(const Client& client);

// Ends every instance, as the VxD unloads.
void closeAllInstances();

}  // namespace drivers::pccard
