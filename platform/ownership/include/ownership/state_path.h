// Whether a folder or file of this user's own state (the registry, the
// configuration, data, cache and runtime folders, the server's secret) is
// the user's alone, and every folder it lies in too: another user who owns,
// or may write in, a folder on the way could swap what lies below it (plant
// a registry, read or replace a secret, take the runtime folder's locks).
//
// The path is walked from the root, every link followed as the kernel
// would (each link checked where it lies, its target walked in turn), before
// anything is made. A folder on the way must be this user's or root's and
// written by nobody else, unless it has the sticky bit (the system's
// temporary folder): there only the entry's owner renames an entry, and
// what lies in it must be this user's own, mode 0700. The user's own part
// (the folder the variable names, and what lies below it) must belong to the
// user and be written by nobody else.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace ownership {

struct StatePath {
  // What named it, for messages: "XDG_DATA_HOME", "HOME", "VORQ_REGISTRY",
  // "the setting SecretFile".
  std::string namedBy;
  // The absolute folder it names (or the file, with `below` empty).
  std::filesystem::path named;
  // What lies below that: "quendo/registry.db"; may be empty.
  std::filesystem::path below;
  // Whether the last component is a file (checked when it exists: this
  // user's own regular file; never made), else a folder.
  bool file = false;
  // Whether `named` itself is the user's own (a configuration, data or cache
  // folder is; XDG_RUNTIME_DIR, in which the runtime folder is made, and the
  // folder a named file lies in need not be). What lies below it always is.
  bool namedIsOwn = true;

  std::filesystem::path path() const { return below.empty() ? named : named / below; }
};

// Empty when the path is fit; else "<namedBy> names <named>, and <fault>",
// the fault naming the folder, or "<namedBy> names <named>, which <fault>"
// for a value that is not an absolute path or holds a control character
// (ownership/shown_value.h shows it). With `make`, each missing folder is
// made (0700) when the walk reaches it, and checked as any other; without
// it, a missing part ends the walk (nothing below it exists to be swapped).
std::string StatePathFault(const StatePath& path, bool make);

// The folder of `path` (the one its file lies in, for a file), walked as
// StatePathFault walks it and then opened: a descriptor (close-on-exec)
// through which the file is made or opened (openat), so that what is found
// is what the walk passed. -1 with *fault set when the way is unfit or the
// folder cannot be opened; -1 with *fault empty when, without `make`, the
// folder does not exist (nor anything in it).
int OpenStateFolder(const StatePath& path, bool make, std::string* fault);

// The rule for a folder that holds one of the user's folders (the runtime
// folder's parent, opened by descriptor): empty when nobody but this user
// or root may rename in it, else why not.
std::string FolderOnTheWayFault(const struct stat& folder, const std::filesystem::path& shown);

}  // namespace ownership
