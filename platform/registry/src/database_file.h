// The database file on disk: where it lives by default, and making sure it is
// a private regular file before SQLite opens it.
#pragma once

#include <string>

namespace registry::detail {

// Creates missing parent folders (0700) and a missing file (0600). False when
// the path cannot be created or names something other than a regular file.
bool PrepareDatabaseFile(const std::string& path);

}  // namespace registry::detail
