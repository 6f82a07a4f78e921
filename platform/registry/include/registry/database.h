// Which database file the process uses. Every front end reaches the store
// through CurrentStore().
#pragma once

#include <memory>
#include <string>

#include "registry/store.h"

namespace registry {

// $VORQ_REGISTRY when set; else $XDG_DATA_HOME/quendo/registry.db when that is
// an absolute path; else ~/.local/share/quendo/registry.db. Empty when no home
// folder can be found. When the database is first opened the file and every
// folder on its way are checked (ownership/state_path.h: nothing another user
// owns or may write in, the file and the data folder the user's own), then
// missing folders are created (mode 0700) and a new file gets mode 0600; a
// path that fails the check is not used (UnusableDatabaseReason says why,
// naming the variable).
std::string DefaultDatabasePath();

// Points the process at a database file (tests, the simulated machine's
// set-up). An empty path goes back to the default, resolved at next use.
// Keys already open keep the database they were opened in.
void UseDatabase(std::string path);

// Whether the database in use is there to be read, without making it or
// any folder on its way (a reader that finds nothing makes nothing): Ok;
// NotFound when the file is not there; CantOpen when the file or its way
// cannot be used, which is reported, and kept for UnusableDatabaseReason,
// as a failed open is.
Status FindDatabase();

// The store in use now; created on first call.
std::shared_ptr<Store> CurrentStore();

// Why the database in use cannot be used ("the registry database "<path>"
// cannot be used: <SQLite's reason>"), for a caller whose registry call
// failed on it; empty when it opened the last time it was tried.
std::string UnusableDatabaseReason();

}  // namespace registry
