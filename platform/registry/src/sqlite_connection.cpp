#include "sqlite_connection.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "database_file.h"
#include "ownership/shown_value.h"
#include "registry/store.h"

namespace registry::detail {

namespace {

// Why each database file that could not be opened cannot be used, until it
// opens again.
struct Problems {
  std::mutex mutex;
  std::set<std::string> reported;
  std::map<std::string, std::string> reasons;
};

Problems& TheProblems() {
  static Problems* problems = new Problems;  // never destroyed: registry calls may come at exit
  return *problems;
}

std::string ProblemText(const std::string& path, const Failure& failure) {
  return "the registry database \"" + ownership::ShownValue(path) + "\" cannot be used: " +
         (failure.why.empty() ? std::string(sqlite3_errstr(failure.rc)) : failure.why);
}

// A database that cannot be used leaves every program without its class
// registrations and settings: say once per file, on the program's error
// output, which file it is and why, and keep the reason for the callers'
// own errors (UnusableDatabaseReason).
void ReportUnusableDatabase(const std::string& path, const Failure& failure) noexcept {
  try {
    const std::string text = ProblemText(path, failure);
    Problems& problems = TheProblems();
    const std::lock_guard lock(problems.mutex);
    problems.reasons[path] = text;
    if (!problems.reported.insert(path).second) return;
    std::fprintf(stderr, "Quendo: %s.\n", text.c_str());
  } catch (...) {
  }
}

void ForgetProblem(const std::string& path) noexcept {
  Problems& problems = TheProblems();
  const std::lock_guard lock(problems.mutex);
  problems.reasons.erase(path);
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(const std::string& path) {
  try {
    std::unique_ptr<Connection> connection = OpenDatabase(path);
    ForgetProblem(path);
    return connection;
  } catch (const Failure& failure) {
    // Busy is another process at work, not a fault of the file.
    if ((failure.rc & 0xFF) != SQLITE_BUSY) ReportUnusableDatabase(path, failure);
    throw;
  }
}

std::unique_ptr<Connection> Connection::OpenDatabase(const std::string& path) {
  if (std::string fault = PrepareDatabaseFile(path); !fault.empty()) throw Failure{SQLITE_CANTOPEN, std::move(fault)};
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // The handle exists even when the open failed, and must be closed.
  std::unique_ptr<Connection> connection(new Connection(db));
  if (rc != SQLITE_OK) throw Failure{rc};
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(kBusyTimeout.count()));
  connection->Execute("PRAGMA journal_mode = WAL");
  // In WAL mode NORMAL loses no committed write when a process dies; only a
  // power cut may cost the last commits.
  connection->Execute("PRAGMA synchronous = NORMAL");
  // Commits stay in the write-ahead log until SQLite's own checkpoint (every
  // thousand pages) or the program's end folds them in: while programs run,
  // and after one was killed, the registry is the file with its -wal beside
  // it. Folding each commit in at once made every write wait for the disk
  // three times, and a checkpoint cut by a kill could leave the file alone
  // unreadable anyway.
  connection->EnsureSchema();
  return connection;
}

Status FindDatabaseFile(const std::string& path) {
  try {
    bool exists = false;
    if (std::string fault = DatabaseFileFault(path, &exists); !fault.empty()) {
      ReportUnusableDatabase(path, Failure{SQLITE_CANTOPEN, std::move(fault)});
      return Status::CantOpen;
    }
    return exists ? Status::Ok : Status::NotFound;
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory;
  }
}

std::string UnusableDatabaseReason(const std::string& path) {
  Problems& problems = TheProblems();
  const std::lock_guard lock(problems.mutex);
  const auto found = problems.reasons.find(path);
  return found == problems.reasons.end() ? std::string() : found->second;
}

Connection::~Connection() {
  for (sqlite3_stmt* stmt : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void Connection::Checkpoint() noexcept {
  sqlite3_busy_timeout(db_, static_cast<int>(kCheckpointWait.count()));
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
}

void Connection::Execute(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw Failure{rc};
}

void Connection::EnsureSchema() {
  auto version = [this] {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const int value = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) throw Failure{rc};
    return value;
  };
  if (version() == kSchemaVersion) return;
  Execute("BEGIN IMMEDIATE");
  const int found = version();  // another process may have got there first
  if (found == 0) {
    Execute(kSchemaScript);
    Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  }
  Execute("COMMIT");
  if (found != 0 && found != kSchemaVersion) throw Failure{SQLITE_NOTADB};
}

sqlite3_stmt* Connection::Prepared(Sql which) {
  sqlite3_stmt*& stmt = statements_[static_cast<std::size_t>(which)];
  if (!stmt) {
    const int rc = sqlite3_prepare_v3(db_, SqlText(which), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
      throw Failure{rc};
    }
  }
  return stmt;
}

void Connection::Run(Sql which) {
  Stmt stmt(*this, which);
  while (stmt.Step()) {
  }
}

Stmt::~Stmt() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) throw Failure{rc};
  return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text) {
  // An empty view may have no pointer, and a null pointer would bind NULL.
  const char* chars = text.empty() ? "" : text.data();
  const int rc = sqlite3_bind_text64(stmt_, index, chars, text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) throw Failure{rc};
  return *this;
}

Stmt& Stmt::Bind(int index, std::span<const BYTE> blob) {
  const int rc = blob.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                              : sqlite3_bind_blob64(stmt_, index, blob.data(), blob.size(),
                                                    SQLITE_STATIC);
  if (rc != SQLITE_OK) throw Failure{rc};
  return *this;
}

bool Stmt::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw Failure{rc};
}

std::string Stmt::Text(int column) const {
  const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (!chars && sqlite3_column_type(stmt_, column) != SQLITE_NULL) throw Failure{SQLITE_NOMEM};
  return chars ? std::string(chars, static_cast<std::size_t>(size)) : std::string();
}

std::vector<BYTE> Stmt::Blob(int column) const {
  const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (!bytes && size > 0) throw Failure{SQLITE_NOMEM};
  return bytes ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
}

}  // namespace registry::detail
