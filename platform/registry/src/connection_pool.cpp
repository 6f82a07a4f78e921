#include "connection_pool.h"

#include <pthread.h>

#include <atomic>
#include <set>

namespace registry::detail {
namespace {

// SQLite connections must not cross a fork: a child that inherited some
// leaves them alone (neither used nor closed, which could disturb the
// parent's locks) and opens its own.
std::atomic<unsigned> forks{0};

unsigned ForkGeneration() {
  static const bool watching = [] {
    pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)watching;
  return forks.load(std::memory_order_relaxed);
}

// Kept reachable for the rest of the process, so that leak checkers do not
// count them.
void Abandon(std::vector<std::unique_ptr<Connection>>& inherited) {
  static auto* const abandoned = new std::vector<std::unique_ptr<Connection>>;
  for (auto& connection : inherited) abandoned->push_back(std::move(connection));
  inherited.clear();
}

// Every pool of the process. Never destroyed: pools may be made and
// dropped during exit.
struct Pools {
  std::mutex mutex;
  std::set<ConnectionPool*> live;
};

Pools& ThePools() {
  static auto* const pools = new Pools;
  return *pools;
}

// Runs in the library's own finalization, after the static destructors of
// the program and of every module that uses the registry (they are finalized
// before the libraries they depend on): the last use the registry can have,
// short of a thread still at work at exit. The connections stay open, so
// even a use after it still works; it would only be left in the log again.
__attribute__((destructor)) void CheckpointEveryPool() {
  Pools& pools = ThePools();
  const std::lock_guard lock(pools.mutex);
  for (ConnectionPool* pool : pools.live) pool->CheckpointIdle();
}

}  // namespace

ConnectionPool::ConnectionPool(std::string path)
    : path_(std::move(path)), forkGeneration_(ForkGeneration()) {
  Pools& pools = ThePools();
  const std::lock_guard lock(pools.mutex);
  pools.live.insert(this);
}

ConnectionPool::~ConnectionPool() {
  {
    Pools& pools = ThePools();
    const std::lock_guard lock(pools.mutex);
    pools.live.erase(this);
  }
  if (forkGeneration_ != ForkGeneration()) Abandon(idle_);
}

void ConnectionPool::CheckpointIdle() noexcept {
  std::unique_ptr<Connection> connection;
  {
    const std::lock_guard lock(mutex_);
    // A forked child's inherited connections are its parent's to use.
    if (forkGeneration_ != ForkGeneration() || idle_.empty()) return;
    connection = std::move(idle_.back());
    idle_.pop_back();
  }
  connection->Checkpoint();
  try {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  } catch (...) {
    // No room to keep it: closing it is just as correct.
  }
}

ConnectionPool::Lease ConnectionPool::Borrow() {
  {
    std::lock_guard lock(mutex_);
    if (forkGeneration_ != ForkGeneration()) {
      Abandon(idle_);
      forkGeneration_ = ForkGeneration();
    }
    if (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, Connection::Open(path_));
}

ConnectionPool::Lease::~Lease() {
  if (connection_->InTransaction()) {
    sqlite3_exec(connection_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (connection_->InTransaction()) return;  // closed, never reused
  }
  try {
    std::lock_guard lock(pool_.mutex_);
    pool_.idle_.push_back(std::move(connection_));
  } catch (...) {
    // No room to keep it: closing it is just as correct.
  }
}

}  // namespace registry::detail
