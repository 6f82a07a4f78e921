#include "sql_statements.h"

#include <array>

namespace registry::detail {
namespace {

// The subtree of key ?1, the key included.
#define SUBTREE_OF_1                                   \
  "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "   \
  "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "

constexpr std::array<const char*, static_cast<std::size_t>(Sql::Count)> kText = {
    /* Begin */ "BEGIN",
    /* BeginImmediate */ "BEGIN IMMEDIATE",
    /* Commit */ "COMMIT",
    /* Rollback */ "ROLLBACK",
    /* KeyExists */ "SELECT 1 FROM keys WHERE id = ?1",
    /* FindChild */ "SELECT id FROM keys WHERE parent = ?1 AND name = ?2",
    /* InsertKey */ "INSERT INTO keys(parent, name) VALUES (?1, ?2)",
    /* HasChildren */ "SELECT EXISTS (SELECT 1 FROM keys WHERE parent = ?1)",
    /* ChildAt */ "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2",
    /* ChildCounts */
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1",
    /* DeleteTreeValues */ SUBTREE_OF_1 "DELETE FROM vals WHERE key IN tree",
    // ?2 names a key of the subtree to keep (0 keeps none).
    /* DeleteTreeKeys */ SUBTREE_OF_1 "DELETE FROM keys WHERE id IN tree AND id <> ?2",
    /* GetValue */ "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2",
    // Writes nothing when the key is gone; the caller reads that from the
    // change count. An update keeps the row, so the value keeps its place.
    /* UpsertValue */
    "INSERT INTO vals(key, name, type, data) SELECT ?1, ?2, ?3, ?4 "
    "WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    /* DeleteValue */ "DELETE FROM vals WHERE key = ?1 AND name = ?2",
    /* ValueAt */ "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    /* ValueSizes */
    "SELECT length(CAST(name AS BLOB)), type, length(data), substr(data, -1) = x'00' "
    "FROM vals WHERE key = ?1",
};

#undef SUBTREE_OF_1

}  // namespace

const char* SqlText(Sql which) { return kText[static_cast<std::size_t>(which)]; }

// Ids are AUTOINCREMENT so that a deleted key's id never comes back. NOCASE
// folds ASCII only, which is the matching rule for names. The roots are fixed
// rows 1 to 3 (Store::RootKey) under the pseudo-parent 0.
const char* const kSchemaScript =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));"
    "CREATE INDEX IF NOT EXISTS vals_in_order ON vals(key, id);"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_DYN_DATA');";

}  // namespace registry::detail
