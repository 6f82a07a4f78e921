#include "transaction.h"

#include <algorithm>
#include <thread>

namespace registry::detail {
namespace {

struct CodeStatus {
  int primaryCode;
  Status status;
};

// Codes that mean the same whether reading or writing; the rest become
// CantRead or CantWrite.
constexpr CodeStatus kByCode[] = {
    {SQLITE_NOMEM, Status::OutOfMemory},     {SQLITE_CORRUPT, Status::BadDb},
    {SQLITE_NOTADB, Status::BadDb},          {SQLITE_FORMAT, Status::BadDb},
    {SQLITE_CANTOPEN, Status::CantOpen},     {SQLITE_PERM, Status::CantOpen},
    {SQLITE_AUTH, Status::CantOpen},         {SQLITE_TOOBIG, Status::InvalidParameter},
};

}  // namespace

Status StatusFromSqlite(int rc, bool writing) {
  for (const CodeStatus& entry : kByCode) {
    if (entry.primaryCode == (rc & 0xff)) return entry.status;
  }
  return writing ? Status::CantWrite : Status::CantRead;
}

HeldTransaction& ThisThreadsTransaction() {
  thread_local HeldTransaction held;
  return held;
}

bool IsBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void PauseBeforeRetry(int attempt) {
  // SQLite's busy handler has usually waited already; this covers the cases
  // where it is not called (a snapshot gone stale, WAL recovery by another
  // process).
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(attempt, 5), 20)));
}

}  // namespace registry::detail
