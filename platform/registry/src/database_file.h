// The database file on disk: where it lives by default, and making sure it is
// a private regular file before SQLite opens it.
#pragma once

#include <string>

namespace registry::detail {

// Checks the file and every folder on its way (ownership/state_path.h), then
// creates missing parent folders (0700) and a missing file (0600). Empty, or
// why the file cannot be used: the way is not the user's alone (the text
// names the variable that placed it), the file cannot be made, or it is not
// a regular file of this user's.
std::string PrepareDatabaseFile(const std::string& path);

// The same checks, making nothing: empty when the file and its way are fit
// (*exists then tells whether the file is there), else why not.
std::string DatabaseFileFault(const std::string& path, bool* exists);

}  // namespace registry::detail
