// Every test program runs on state of its own, never its user's: before any
// other initialiser of the program it makes a fresh folder and points HOME,
// the XDG folders (the runtime folder mode 0700), VORQ_REGISTRY and TMPDIR
// into it, so that no test reads or writes the user's registry, settings,
// data or locks, and whatever a test or a program it starts leaves in the
// temporary folder goes with the state. ctest starts each test in a process
// of its own, so each test gets a fresh registry; programs a test starts
// inherit the state, and a test program started by another test keeps the
// one it inherits (QUENDO_TEST_STATE) while that is a private folder of this
// user and every one of the variables still points into it: a name inherited
// from anywhere else gets a fresh state, never the user's folders. The folder
// goes when the program that made it ends. Tests that make their own
// temporary registry or folders still do, inside this state. A fresh state
// comes without a simulated network (QUENDO_PORT_SHIFT): the program takes
// one of its own (numbered_network.cpp).
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr char kMarker[] = "QUENDO_TEST_STATE";
// Every variable of the state; each lies inside its folder.
constexpr const char* kStateVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                           "XDG_STATE_HOME", "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR",
                                           "VORQ_REGISTRY",  "TMPDIR"};

[[noreturn]] void Refuse(const std::string& what) {
  // Going on would run the tests on the user's own state.
  fprintf(stderr, "quendo test: %s: no private state, no tests run\n", what.c_str());
  _Exit(2);
}

void Set(const char* name, const std::filesystem::path& value) {
  if (setenv(name, value.c_str(), 1) != 0) Refuse(std::string("cannot set ") + name);
}

std::filesystem::path Folder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error || chmod(path.c_str(), 0700) != 0) Refuse("cannot make " + path.string());
  return path;
}

// Whether `path` names something below `root`; both absolute, compared
// after ".." and "." are resolved.
bool Below(const std::filesystem::path& path, const std::filesystem::path& root) {
  if (!path.is_absolute()) return false;
  const std::filesystem::path normal = path.lexically_normal();
  const auto [rootEnd, pathEnd] = std::mismatch(root.begin(), root.end(), normal.begin(), normal.end());
  return rootEnd == root.end() && pathEnd != normal.end();
}

// Whether the state named by QUENDO_TEST_STATE can be shared: a folder of
// this user's, mode 0700, that every variable of the state points into.
bool InheritedStateHolds() {
  const char* inherited = getenv(kMarker);
  if (inherited == nullptr || inherited[0] != '/') return false;
  struct stat folder {};
  if (lstat(inherited, &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != getuid() ||
      (folder.st_mode & 0777) != 0700) {
    return false;
  }
  const std::filesystem::path root = std::filesystem::path(inherited).lexically_normal();
  return std::all_of(std::begin(kStateVariables), std::end(kStateVariables), [&](const char* name) {
    const char* value = getenv(name);
    return value != nullptr && Below(value, root);
  });
}

class PrivateUserState {
 public:
  PrivateUserState() {
    if (InheritedStateHolds()) return;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "quendo-user-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) Refuse("cannot make a folder like " + pattern);
    root_ = pattern;
    owner_ = getpid();
    const std::filesystem::path home = Folder(root_ / "home");
    const std::filesystem::path data = Folder(home / ".local" / "share");
    Set("HOME", home);
    Set("XDG_CONFIG_HOME", Folder(home / ".config"));
    Set("XDG_DATA_HOME", data);
    Set("XDG_STATE_HOME", Folder(home / ".local" / "state"));
    Set("XDG_CACHE_HOME", Folder(home / ".cache"));
    Set("XDG_RUNTIME_DIR", Folder(root_ / "runtime"));
    Set("VORQ_REGISTRY", data / "quendo" / "registry.db");
    Set("TMPDIR", Folder(root_ / "tmp"));
    Set(kMarker, root_);
    if (unsetenv("QUENDO_PORT_SHIFT") != 0) Refuse("cannot clear QUENDO_PORT_SHIFT");
  }
  ~PrivateUserState() {
    // A forked child that ends through exit() leaves the folder to its maker.
    if (root_.empty() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateUserState(const PrivateUserState&) = delete;
  PrivateUserState& operator=(const PrivateUserState&) = delete;

 private:
  std::filesystem::path root_;
  pid_t owner_ = 0;
};

// First of the program's own initialisers, so none of them sees the user's
// folders.
__attribute__((init_priority(101))) PrivateUserState privateUserState;

}  // namespace
