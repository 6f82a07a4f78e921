// Every test program runs on state of its own, never its user's: before any
// other initialiser of the program it makes a fresh folder and points HOME,
// the XDG folders (the runtime folder mode 0700) and VORQ_REGISTRY into it,
// so that no test reads or writes the user's registry, settings, data or
// locks. ctest starts each test in a process of its own, so each test gets a
// fresh registry; programs a test starts inherit the state, and a test program
// started by another test keeps the one it inherits (QUENDO_TEST_STATE). The
// folder goes when the program that made it ends. Tests that make their own
// temporary registry or folders still do, inside this state.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr char kMarker[] = "QUENDO_TEST_STATE";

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

class PrivateUserState {
 public:
  PrivateUserState() {
    if (const char* inherited = getenv(kMarker); inherited && std::filesystem::is_directory(inherited)) return;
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
    Set(kMarker, root_);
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
