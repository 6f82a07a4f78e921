/*
 * Builds a second computer in a folder, with its own registry, machine file and log, and runs the
 * daemon on it as a child process. The tests reach that registry by switching the database in use
 * and back again, the registration tool and the daemon through VORQ_REGISTRY. A failure is kept in
 * error_, which makes Start refuse from then on. While the daemon runs, its pid serves to signal
 * it and to read its usage from /proc.
 */
#include "other_computer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "registry/database.h"
#include "registry/reg_helpers.h"
#include "remote/settings.h"
#include "sim/machine_description.h"
#include "testing/wait_until.h"
#include "vorq/config_store/simulated_machine.h"

// POSIX leaves this declaration to the program; Start copies the list for the daemon.
extern char** environ;

namespace remote_test {

// A success is a real connection, closed at once, so the listener sees one short visit for each
// probe. Text that is not a numeric IPv4 address gives false before a socket is made.
bool Accepts(const std::string& address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  ::close(fd);
  return connected;
}

// The quotes keep paths with spaces whole for the shell. The result is 0 only when the shell ran
// and the tool exited with 0.
bool RegisterModule(const std::string& registryFile, const std::string& module) {
  const std::string command = "VORQ_REGISTRY='" + registryFile + "' '" + QVN_REGSVR + "' '" + module + "' >/dev/null";
  return std::system(command.c_str()) == 0;
}

void ConfigureComputer(const std::string& computer, std::uint16_t port, const std::filesystem::path& secretFile,
                       const std::string& address) {
  const std::string key = std::string(remote::kComputersKey) + "\\" + computer;
  registry::WriteString(HKEY_LOCAL_MACHINE, key, "Address", address);
  registry::WriteDword(HKEY_LOCAL_MACHINE, key, "Port", port);
  registry::WriteString(HKEY_LOCAL_MACHINE, key, "SecretFile", secretFile.string());
}

// Nothing stops at the first failure: later steps still run, and a later message replaces an
// earlier one.
OtherComputer::OtherComputer(const std::filesystem::path& folder, const std::string& clientRegistry,
                             std::string address)
    : folder_(folder), clientRegistry_(clientRegistry), secret_(folder / "config" / "other.key"),
      address_(std::move(address)) {
  std::filesystem::create_directories(folder_);
  const std::string registryFile = (folder_ / "registry.db").string();
  // Registry writes from here until the switch back go to the other computer.
  registry::UseDatabase(registryFile);
  if (!vorq::config_store::writeSimulatedMachineStore().ok()) error_ = "the other computer's store was refused";
  registry::WriteDword(HKEY_LOCAL_MACHINE, remote::kServerKey, "Port", ports_.commandPort());
  registry::WriteString(HKEY_LOCAL_MACHINE, remote::kServerKey, "SecretFile", secret_.string());
  registry::WriteMultiSz(HKEY_LOCAL_MACHINE, remote::kServerKey, "Addresses", {address_});
  registry::UseDatabase(clientRegistry);

  sim::MachineDescription machine = sim::defaultMachineDescription();
  std::erase_if(machine.devices, [](const sim::DeviceDescription& d) { return d.kind == "pelmora2000net"; });
  if (const std::string saved = sim::saveMachineDescription(folder_ / "machine.xml", machine); !saved.empty()) {
    error_ = saved;
  }
  // These need no switch of registry, since the command names its file itself.
  if (!RegisterModule(registryFile, QUENDO_SERVER_MODULE) || !RegisterModule(registryFile, QUENDO_MODEL_MODULE)) {
    error_ = "the other computer's classes were not registered";
  }
}

OtherComputer::~OtherComputer() { Stop(); }

void OtherComputer::Stop() {
  // A pid of -1 would make kill signal every process it may, so no signal goes out without a
  // daemon.
  if (daemon_ > 0) {
    ::kill(daemon_, SIGCONT);  // a frozen daemon ends too
    ::kill(daemon_, SIGTERM);
    int status = 0;
    ::waitpid(daemon_, &status, 0);
  }
  // The wait above has reaped the child; forgetting its pid makes a second Stop, such as the
  // destructor's, do nothing.
  daemon_ = -1;
}

void OtherComputer::Freeze(bool frozen) {
  // SIGSTOP can be neither caught nor ignored, so the daemon has no say in it.
  if (daemon_ > 0) ::kill(daemon_, frozen ? SIGSTOP : SIGCONT);
}

void OtherComputer::SetServerNumber(const char* name, std::uint32_t value) {
  registry::UseDatabase((folder_ / "registry.db").string());
  registry::WriteDword(HKEY_LOCAL_MACHINE, remote::kServerKey, name, value);
  registry::UseDatabase(clientRegistry_);
}

// address_ stays as it was, so Start still probes the address given at construction.
void OtherComputer::SetServerAddresses(const std::vector<std::string>& addresses) {
  registry::UseDatabase((folder_ / "registry.db").string());
  registry::WriteMultiSz(HKEY_LOCAL_MACHINE, remote::kServerKey, "Addresses", addresses);
  registry::UseDatabase(clientRegistry_);
}

namespace {

// The fields of /proc/PID/stat after the command's name in parentheses,
// its state first.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The name may itself hold spaces and parentheses, so the cut is at the last one: "7 (a) b) S 1"
  // leaves "S 1".
  std::istringstream read(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; read >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

double OtherComputer::CpuSeconds() const {
  // The 12th and 13th: the user and system time, in clock ticks.
  const std::vector<std::string> fields = StatFields(daemon_);
  if (fields.size() < 13) return 0;
  // With pid and name cut off, index 11 is field 14 of the whole line. 250 and 50 ticks at 100 a
  // second make 3 seconds.
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int OtherComputer::Threads() const {
  const std::vector<std::string> fields = StatFields(daemon_);
  return fields.size() < 18 ? 0 : std::stoi(fields[17]);
}

std::string OtherComputer::Log() const {
  std::ifstream in(folder_ / "server.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool OtherComputer::Start(const std::vector<std::string>& launcher) {
  if (!error_.empty()) return false;
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) settings.emplace_back(*e);
  // An inherited entry left beside the new one would give two of the same name, and the daemon
  // could find the client's.
  std::erase_if(settings, [](const std::string& s) {
    return s.starts_with("VORQ_REGISTRY=") || s.starts_with("XDG_RUNTIME_DIR=") || s.starts_with("QUENDO_MACHINE=");
  });
  settings.push_back("VORQ_REGISTRY=" + (folder_ / "registry.db").string());
  settings.push_back("XDG_RUNTIME_DIR=" + folder_.string());
  settings.push_back("QUENDO_MACHINE=" + (folder_ / "machine.xml").string());
  std::vector<char*> envp;
  // These point into the strings of `settings`, which must not grow or change until the spawn.
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> command = launcher;
  command.emplace_back(QUENDO_SERVER_DAEMON);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (folder_ / "server.log").string();
  // Appending keeps the output of earlier starts, so Log returns that of all of them.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // No PATH search is done here, so the first word has to be a path. Errors come back as the
  // result.
  const int spawned = ::posix_spawn(&daemon_, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // The pid is unspecified after a failed spawn and must not reach Stop's kill.
    daemon_ = -1;
    error_ = command.front() + " did not start";
    return false;
  }
  // When this wait fails the daemon keeps its pid here, so Stop still ends it.
  if (!test_support::WaitUntil([&] { return Accepts(address_, port()); })) {
    error_ = "quendo-server does not accept connections";
    return false;
  }
  return true;
}

}  // namespace remote_test
