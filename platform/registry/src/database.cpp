#include "registry/database.h"

#include <mutex>
#include <utility>

#include "sqlite_connection.h"

namespace registry {
namespace {

struct Current {
  std::mutex mutex;
  std::shared_ptr<Store> store;
};

// Never destroyed: a release at exit (a client's global smart pointer) may
// still report an error, which reads the registry.
Current& TheCurrent() {
  static auto* current = new Current;
  return *current;
}

}  // namespace

void UseDatabase(std::string path) {
  std::shared_ptr<Store> next = path.empty() ? nullptr : std::make_shared<Store>(std::move(path));
  std::shared_ptr<Store> previous;
  {
    Current& current = TheCurrent();
    std::lock_guard lock(current.mutex);
    previous = std::exchange(current.store, std::move(next));
  }
  // The old store's connections close here, outside the lock, once no open
  // key holds it any more.
}

std::shared_ptr<Store> CurrentStore() {
  Current& current = TheCurrent();
  std::lock_guard lock(current.mutex);
  if (!current.store) current.store = std::make_shared<Store>(DefaultDatabasePath());
  return current.store;
}

Status FindDatabase() { return detail::FindDatabaseFile(CurrentStore()->path()); }

std::string UnusableDatabaseReason() { return detail::UnusableDatabaseReason(CurrentStore()->path()); }

}  // namespace registry
