// Which database file the process uses. Every front end reaches the store
// through CurrentStore().
#pragma once

#include <memory>
#include <string>

#include "registry/store.h"

namespace registry {

// $VORQ_REGISTRY when set; else $XDG_DATA_HOME/quendo/registry.db when that is
// an absolute path; else ~/.local/share/quendo/registry.db. Empty when no home
// folder can be found. Missing folders on the way are created (mode 0700) and
// a new file gets mode 0600 when the database is first opened.
std::string DefaultDatabasePath();

// Points the process at a database file (tests, the simulated machine's
// set-up). An empty path goes back to the default, resolved at next use.
// Keys already open keep the database they were opened in.
void UseDatabase(std::string path);

// The store in use now; created on first call.
std::shared_ptr<Store> CurrentStore();

// Why the database in use cannot be used ("the registry database "<path>"
// cannot be used: <SQLite's reason>"), for a caller whose registry call
// failed on it; empty when it opened the last time it was tried.
std::string UnusableDatabaseReason();

}  // namespace registry
