// One SQLite connection with its prepared statements, and a small statement
// wrapper. Any result code other than the expected ones is thrown as Failure
// and turned into a Status at the edge of the store (transaction.h).
#pragma once

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry/status.h"
#include "sql_statements.h"
#include "wintypes/wintypes.h"

namespace registry::detail {

// How long a checkpoint waits for other connections, so that a program's end
// is never held up by another process reading the registry.
inline constexpr std::chrono::milliseconds kCheckpointWait{100};

struct Failure {
  int rc;  // an SQLite result code
  std::string why = {};  // said instead of SQLite's text for the code, when set
};

// Why the database file `path` could not be opened the last time it was
// tried; empty when it opened (or was never tried).
std::string UnusableDatabaseReason(const std::string& path);

// Whether the database file `path` is there to be read, making nothing: Ok;
// NotFound when it is not there; CantOpen when it or its way cannot be used,
// reported as a failed open reports it.
Status FindDatabaseFile(const std::string& path);

class Connection {
 public:
  // Creates the file if needed, switches it to WAL and creates the tables.
  // A file that cannot be used is named, with the reason, on the program's
  // error output (once per file in a program).
  static std::unique_ptr<Connection> Open(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  sqlite3_stmt* Prepared(Sql which);
  void Run(Sql which);  // a statement with no parameters and no rows
  int Changes() const { return sqlite3_changes(db_); }
  std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // Copies the write-ahead log into the database file and empties it. Waits
  // at most kCheckpointWait for another connection's write or read; past it,
  // copies what no reader still needs and leaves the rest to a later
  // checkpoint.
  void Checkpoint() noexcept;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  static std::unique_ptr<Connection> OpenDatabase(const std::string& path);
  void Execute(const char* sql);
  void EnsureSchema();

  sqlite3* db_;
  std::array<sqlite3_stmt*, static_cast<std::size_t>(Sql::Count)> statements_{};
};

// A prepared statement borrowed for one use; reset when it goes out of scope.
// Bound text and blobs are not copied: they must outlive the Stmt.
class Stmt {
 public:
  Stmt(Connection& connection, Sql which) : stmt_(connection.Prepared(which)) {}
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int index, std::int64_t value);
  Stmt& Bind(int index, std::string_view text);
  Stmt& Bind(int index, std::span<const BYTE> blob);

  bool Step();  // true with a row, false when done
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const;
  std::vector<BYTE> Blob(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace registry::detail
