// Runs one store operation on a borrowed connection, inside a transaction
// when it needs one, and turns every failure into a Status. While another
// process holds the database the whole operation is tried again until
// kBusyTimeout, so a busy database costs time, never a write.
#pragma once

#include <chrono>
#include <new>
#include <utility>

#include "connection_pool.h"
#include "registry/status.h"
#include "registry/store.h"

namespace registry::detail {

enum class Tx {
  SingleRead,   // statements that each stand alone, in SQLite's own
  SingleWrite,  // implicit transactions
  Read,         // several reads that must see one state
  Write,        // a read-modify-write: BEGIN IMMEDIATE takes the write lock first
};

Status StatusFromSqlite(int rc, bool writing);
bool IsBusy(int rc);
void PauseBeforeRetry(int attempt);

// The write transaction this thread holds on a pool (Store::Transact), if
// any: the thread's operations on that pool run inside it.
struct HeldTransaction {
  const ConnectionPool* pool = nullptr;
  Connection* connection = nullptr;
};
HeldTransaction& ThisThreadsTransaction();

// body(Connection&) -> Status. It may run more than once, so it must write
// its results only once it cannot fail any more.
template <class Body>
Status Run(ConnectionPool& pool, Tx tx, Body&& body) noexcept {
  const bool writing = tx == Tx::SingleWrite || tx == Tx::Write;
  if (const HeldTransaction held = ThisThreadsTransaction(); held.pool == &pool) {
    // Inside the held transaction, which already has the write lock: no
    // transaction of its own, and nothing to wait for.
    try {
      return body(*held.connection);
    } catch (const Failure& failure) {
      return StatusFromSqlite(failure.rc, writing);
    } catch (const std::bad_alloc&) {
      return Status::OutOfMemory;
    } catch (...) {
      return writing ? Status::CantWrite : Status::CantRead;
    }
  }
  const bool explicitTx = tx == Tx::Read || tx == Tx::Write;
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (int attempt = 0;; ++attempt) {
    int rc = 0;
    try {
      const ConnectionPool::Lease lease = pool.Borrow();
      Connection& connection = *lease;
      if (explicitTx) connection.Run(tx == Tx::Write ? Sql::BeginImmediate : Sql::Begin);
      const Status status = body(connection);
      if (explicitTx) connection.Run(status == Status::Ok ? Sql::Commit : Sql::Rollback);
      return status;
    } catch (const Failure& failure) {
      rc = failure.rc;
    } catch (const std::bad_alloc&) {
      return Status::OutOfMemory;
    } catch (...) {
      return writing ? Status::CantWrite : Status::CantRead;
    }
    if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline) {
      return StatusFromSqlite(rc, writing);
    }
    PauseBeforeRetry(attempt);
  }
}

}  // namespace registry::detail
