// Address ranges claimed by device handlers, for one address space. An access
// enters the entry it found (a count of accesses in flight) and runs without
// any lock; a release takes the entry out of the lookups, marks it released
// and waits for the accesses in flight. Entries live as long as the map, so a
// lookup that raced a release only finds a released entry, never freed memory.
//
// A small space (the 64 KiB port space) is also kept as a table with one slot
// per address: a port access then costs one load and one counted entry, no
// lock at all, which is most of what a driver's port-by-port protocol spends
// in the bus.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/bus.h"

namespace sim::detail {

template <class Handler>
class ClaimMap : public std::enable_shared_from_this<ClaimMap<Handler>> {
 public:
  struct Entry {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    Handler* handler = nullptr;
    std::string owner;
    std::atomic<std::uint32_t> inFlight{0};
    std::atomic<bool> released{false};
  };

  // What an access holds while it runs inside the handler.
  class Use {
   public:
    Use() = default;
    explicit Use(Entry* entry) : entry_(enter(entry)) {}
    Use(Use&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Use& operator=(Use&&) = delete;
    ~Use() {
      if (entry_) entry_->inFlight.fetch_sub(1);
    }
    explicit operator bool() const { return entry_ != nullptr; }
    Entry* operator->() const { return entry_; }

   private:
    // Counted in before the released mark is read, and a release marks before
    // it reads the count (both sequentially consistent): either the release
    // waits for this access or this access sees the mark and backs out.
    static Entry* enter(Entry* entry) {
      if (!entry) return nullptr;
      entry->inFlight.fetch_add(1);
      if (!entry->released.load()) return entry;
      entry->inFlight.fetch_sub(1);
      return nullptr;
    }

    Entry* entry_ = nullptr;
  };

  // tableSize: addresses below it are also looked up in a table (0: none).
  explicit ClaimMap(std::uint64_t tableSize = 0)
      : tableSize_(tableSize), table_(tableSize ? new std::atomic<Entry*>[tableSize]() : nullptr) {}

  // `space` and `width` only shape the error text.
  Claim add(std::uint64_t first, std::uint64_t count, Handler& handler, std::string owner, const char* space,
            int width) {
    if (count == 0) throw BusError(owner + ": empty " + space + " claim");
    auto made = std::make_unique<Entry>();
    Entry* entry = made.get();
    entry->first = first;
    entry->last = first + (count - 1);
    entry->handler = &handler;
    entry->owner = std::move(owner);
    {
      std::unique_lock lock(lock_);
      auto next = entries_.lower_bound(first);
      const Entry* clash = nullptr;
      if (next != entries_.end() && next->second->first <= entry->last) clash = next->second;
      if (!clash && next != entries_.begin() && std::prev(next)->second->last >= first) clash = std::prev(next)->second;
      if (clash) {
        throw BusError(entry->owner + ": " + space + " " + range(entry->first, entry->last, width) + " overlap " +
                       clash->owner + " at " + range(clash->first, clash->last, width));
      }
      entries_.emplace(first, entry);
      kept_.push_back(std::move(made));
      setTable(*entry, entry);
    }
    // The map may be gone (bus destroyed first): then there is nothing to give back.
    return Claim([map = this->weak_from_this(), entry] {
      if (auto self = map.lock()) self->remove(entry);
    });
  }

  // The entry covering address, in use for the caller; empty when nobody
  // claims the address.
  Use find(std::uint64_t address) const {
    if (address < tableSize_) return Use(table_[address].load(std::memory_order_acquire));
    Entry* entry = nullptr;
    {
      std::shared_lock lock(lock_);
      auto next = entries_.upper_bound(address);
      if (next != entries_.begin() && std::prev(next)->second->last >= address) entry = std::prev(next)->second;
    }
    return Use(entry);
  }

  bool empty() const {
    std::shared_lock lock(lock_);
    return entries_.empty();
  }

  std::uint64_t highestFirst() const {
    std::shared_lock lock(lock_);
    return entries_.empty() ? 0 : entries_.rbegin()->first;
  }

 private:
  static std::string range(std::uint64_t first, std::uint64_t last, int width) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%0*llx-0x%0*llx", width, static_cast<unsigned long long>(first), width,
                  static_cast<unsigned long long>(last));
    return text;
  }

  // Under the map's lock.
  void setTable(const Entry& entry, Entry* value) {
    for (std::uint64_t a = entry.first; a <= entry.last && a < tableSize_; ++a) {
      table_[a].store(value, std::memory_order_release);
    }
  }

  void remove(Entry* entry) {
    {
      std::unique_lock lock(lock_);
      auto it = entries_.find(entry->first);
      if (it == entries_.end() || it->second != entry) return;
      entries_.erase(it);
      setTable(*entry, nullptr);
    }
    entry->released.store(true);
    while (entry->inFlight.load() != 0) std::this_thread::yield();
  }

  mutable std::shared_mutex lock_;
  std::map<std::uint64_t, Entry*> entries_;
  std::vector<std::unique_ptr<Entry>> kept_;  // every entry ever added, released or not
  const std::uint64_t tableSize_;
  const std::unique_ptr<std::atomic<Entry*>[]> table_;
};

}  // namespace sim::detail
