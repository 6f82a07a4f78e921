// Idle connections of one store, lent to one thread at a time. WAL lets the
// borrowers read side by side; SQLite's own locks order their writes.
//
// The connections stay open until the store goes (a release at exit may
// still read the registry), so SQLite's own checkpoint on the last close
// never comes while the process lives: when the process ends normally, every
// pool copies what the write-ahead log holds into the database file, so that
// the file alone holds what was written (until then, and after a kill, the
// file with its -wal is the registry).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sqlite_connection.h"

namespace registry::detail {

class ConnectionPool {
 public:
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    // Gives the connection back, or drops it when a transaction could not be
    // ended.
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() const { return *connection_; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> connection_;
  };

  explicit ConnectionPool(std::string path);
  ~ConnectionPool();
  Lease Borrow();  // throws Failure when a new connection cannot be opened
  // Checkpoints the database on an idle connection, if there is one of this
  // process.
  void CheckpointIdle() noexcept;

 private:
  const std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  unsigned forkGeneration_;  // of the process the idle connections belong to
};

}  // namespace registry::detail
