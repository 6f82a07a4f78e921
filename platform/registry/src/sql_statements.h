// Every statement the store runs, prepared once per connection and kept.
#pragma once

#include <cstddef>

namespace registry::detail {

enum class Sql : std::size_t {
  Begin,
  BeginImmediate,
  Commit,
  Rollback,
  KeyExists,
  FindChild,
  InsertKey,
  HasChildren,
  ChildAt,
  ChildCounts,
  DeleteTreeValues,
  DeleteTreeKeys,
  GetValue,
  UpsertValue,
  DeleteValue,
  ValueAt,
  ValueSizes,
  Count,
};

const char* SqlText(Sql which);

// Creates the tables in an empty database; run inside a write transaction.
extern const char* const kSchemaScript;
inline constexpr int kSchemaVersion = 1;

}  // namespace registry::detail
