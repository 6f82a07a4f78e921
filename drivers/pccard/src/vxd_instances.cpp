/*
 * Keeps the list that binds clients to open cards. An open checks the list, finds the card's
 * resources, brings the card up and only then adds it; a close takes the card out before shutting
 * it down. The list's mutex is not held during the search, bring-up or shutdown, so commands on
 * other cards do not wait for them.
 */
#include "vxd_instances.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "vxd_card_lookup.h"

namespace drivers::pccard {
namespace {

struct Table {
  std::mutex mutex;  // held while an instance is looked up, added or removed
  std::vector<std::shared_ptr<VxdCard>> instances;  // in opening order
};

Table& table() {
  static Table* instances = new Table();
  return *instances;
}

// Finding and erasing under one lock hands an instance to a single caller: of two closes for the
// same client, the second gets null.
std::shared_ptr<VxdCard> takeOut(const Client& client) {
  Table& t = table();
  std::lock_guard guard(t.mutex);
  const auto it = std::ranges::find_if(t.instances, [&](const auto& card) { return card->client() == client; });
  if (it == t.instances.end()) return nullptr;
  std::shared_ptr<VxdCard> card = *it;
  t.instances.erase(it);  // the entries after it move down by one
  return card;
}

}  // namespace

std::uint32_t openInstance(const Client& client, const std::string& aliasName) {
  Table& t = table();
  // Opens are served one at a time: a second open of the same name waits and
  // then finds it taken.
  static std::mutex opening;
  // Only opens add entries, so the checks below still hold when the card is added at the end,
  // although the table's mutex is released in between.
  std::lock_guard serialised(opening);
  {
    std::lock_guard guard(t.mutex);
    for (const auto& card : t.instances) {
      if (card->aliasName() == aliasName || card->client() == client) return kErrorAlreadyOpen;
    }
    // Checked after the names, so a taken name answers 113 even when the table is full.
    if (t.instances.size() >= kMaxInstances) return kErrorCardNotFound;
  }
  const std::optional<StoredCard> stored = findStoredCard(aliasName);
  if (!stored) return kErrorCardNotFound;
  const vmm::DevNode devNode = findCardDevNode(stored->deviceType, stored->socket);
  if (devNode == 0) return kErrorCardNotFound;
  const std::optional<CardResources> resources = cardResources(devNode);
  if (!resources) return kErrorCardNotFound;
  auto card = std::make_shared<VxdCard>(client, aliasName);
  // The card is not in the table yet, so a failed bring-up needs no removal.
  if (!card->bringUp(resources->ioBase, resources->interrupt)) return kErrorCardNotFound;
  std::lock_guard guard(t.mutex);
  t.instances.push_back(std::move(card));
  return 0;
}

std::shared_ptr<VxdCard> instanceOf(const Client& client) {
  Table& t = table();
  std::lock_guard guard(t.mutex);
  const auto it = std::ranges::find_if(t.instances, [&](const auto& card) { return card->client() == client; });
  return it == t.instances.end() ? nullptr : *it;
}

bool closeInstance(const Client& client) {
  const std::shared_ptr<VxdCard> card = takeOut(client);
  if (card == nullptr) return false;
  card->shutDown();
  return true;
}

void closeAllInstances() {
  std::vector<std::shared_ptr<VxdCard>> all;
  {
    Table& t = table();
    std::lock_guard guard(t.mutex);
    all.swap(t.instances);
  }
  // The table is already empty here, so new commands find no instance while the cards shut down.
  for (const auto& card : all) card->shutDown();
}

}  // namespace drivers::pccard
