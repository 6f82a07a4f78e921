// Address ranges claimed by device handlers, for one address space. A lookup
// hands out the entry with its own use lock, so an access runs without the
// map's lock and a release waits only for the accesses in that entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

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
    std::shared_mutex use;
    bool released = false;  // under `use`
  };
  using EntryPtr = std::shared_ptr<Entry>;

  // What an access holds while it runs inside the handler.
  class Use {
   public:
    Use() = default;
    explicit Use(EntryPtr entry) : entry_(std::move(entry)) {
      if (!entry_) return;
      lock_ = std::shared_lock(entry_->use);
      if (entry_->released) {
        lock_.unlock();
        entry_.reset();
      }
    }
    explicit operator bool() const { return entry_ != nullptr; }
    Entry* operator->() const { return entry_.get(); }

   private:
    EntryPtr entry_;
    std::shared_lock<std::shared_mutex> lock_;
  };

  // `space` and `width` only shape the error text.
  Claim add(std::uint64_t first, std::uint64_t count, Handler& handler, std::string owner, const char* space,
            int width) {
    if (count == 0) throw BusError(owner + ": empty " + space + " claim");
    auto entry = std::make_shared<Entry>();
    entry->first = first;
    entry->last = first + (count - 1);
    entry->handler = &handler;
    entry->owner = std::move(owner);
    {
      std::unique_lock lock(lock_);
      auto next = entries_.lower_bound(first);
      const Entry* clash = nullptr;
      if (next != entries_.end() && next->second->first <= entry->last) clash = next->second.get();
      if (!clash && next != entries_.begin() && std::prev(next)->second->last >= first) {
        clash = std::prev(next)->second.get();
      }
      if (clash) {
        throw BusError(entry->owner + ": " + space + " " + range(entry->first, entry->last, width) + " overlap " +
                       clash->owner + " at " + range(clash->first, clash->last, width));
      }
      entries_.emplace(first, entry);
    }
    // The map may be gone (bus destroyed first): then there is nothing to give back.
    return Claim([map = this->weak_from_this(), entry] {
      if (auto self = map.lock()) self->remove(entry);
    });
  }

  // The entry covering address, in use for the caller; empty when nobody
  // claims the address.
  Use find(std::uint64_t address) const {
    EntryPtr entry;
    {
      std::shared_lock lock(lock_);
      auto next = entries_.upper_bound(address);
      if (next != entries_.begin() && std::prev(next)->second->last >= address) entry = std::prev(next)->second;
    }
    return Use(std::move(entry));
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

  void remove(const EntryPtr& entry) {
    {
      std::unique_lock lock(lock_);
      auto it = entries_.find(entry->first);
      if (it != entries_.end() && it->second == entry) entries_.erase(it);
    }
    std::unique_lock wait(entry->use);
    entry->released = true;
  }

  mutable std::shared_mutex lock_;
  std::map<std::uint64_t, EntryPtr> entries_;
};

}  // namespace sim::detail
