// qvnregsvr: records (or with -u removes) the class registrations of an
// in-process COM server in the registry, as an installer does, so that
// clients create its classes by identity.
//   qvnregsvr [-u] [<server library>]
// Without a library: the servers of this prefix (lib/, or this folder in the
// build), the model's libQuendo.so and, where it was built, the
// remote-device server's libQuendoServer.so, so that one command readies
// both the explorer and the programs that serve this computer's devices.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <com/class_factory.h>

namespace {

struct DefaultServer {
  const char* file;
  bool required;
};
constexpr DefaultServer kDefaultServers[] = {{"libQuendo.so", true}, {"libQuendoServer.so", false}};

std::vector<std::filesystem::path> DefaultServers() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path bin = error ? std::filesystem::path(".") : self.parent_path();
  std::vector<std::filesystem::path> servers;
  for (const DefaultServer& server : kDefaultServers) {
    bool found = false;
    for (const std::filesystem::path& folder : {bin / "../lib", bin}) {  // installed, or in the build folder
      if (std::filesystem::exists(folder / server.file)) {
        servers.push_back(std::filesystem::weakly_canonical(folder / server.file));
        found = true;
        break;
      }
    }
    if (!found && server.required) servers.push_back(bin / "../lib" / server.file);
  }
  return servers;
}

// Loads the server and calls its entry; 0 on success.
int Call(const std::filesystem::path& server, bool unregister) {
  struct stat st {};
  if (stat(server.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "qvnregsvr: %s is missing or not a regular file\n", server.c_str());
    return 1;
  }
  void* module = dlopen(server.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "qvnregsvr: %s does not load: %s\n", server.c_str(), dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const auto call = reinterpret_cast<DllRegisterServerFn>(dlsym(module, entry));
  if (!call) {
    std::fprintf(stderr, "qvnregsvr: %s has no %s\n", server.c_str(), entry);
    dlclose(module);
    return 1;
  }
  const HRESULT hr = call();
  dlclose(module);
  if (FAILED(hr)) {
    std::fprintf(stderr, "qvnregsvr: %s of %s failed: 0x%08X\n", entry, server.c_str(), static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s: %s succeeded\n", server.c_str(), entry);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "-u") == 0) {
    unregister = true;
    ++next;
  }
  if (argc - next > 1) {
    std::fprintf(stderr, "usage: qvnregsvr [-u] [<server library>]\n");
    return 2;
  }
  const std::vector<std::filesystem::path> servers =
      next < argc ? std::vector<std::filesystem::path>{std::filesystem::absolute(argv[next])} : DefaultServers();
  int status = 0;
  for (const std::filesystem::path& server : servers) {
    if (Call(server, unregister) != 0) status = 1;
  }
  return status;
}
