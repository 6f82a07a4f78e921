// The shell's open of a project file reaching the explorer already running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/un.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/shell_open.h"
#include "kernel/file_lock.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_folder.h"

namespace {

using explorer::ForwardShellOpen;
using explorer::ShellOpenServer;

// The private folder lies in the temporary folder, at the end of a path of
// each length: a socket's name holds 108 bytes at most, which a long
// temporary folder's path alone can pass.
class ShellOpen : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(FolderPathLengths, ShellOpen, testing::Values(std::size_t{0}, std::size_t{120}));

TEST_P(ShellOpen, ASecondStartHandsItsFileToTheRunningExplorer) {
  test_support::OffscreenApp();
  test_support::TempFolder temp("brisel-shell-open");
  std::filesystem::path place = temp.path();
  if (place.string().size() + 1 < GetParam()) place /= std::string(GetParam() - place.string().size() - 1, 'x');
  std::filesystem::create_directory(place);
  std::filesystem::permissions(place, std::filesystem::perms::owner_all);
  const kernel::PrivateFolder folder = kernel::PrivateFolder::Open(place);
  ASSERT_TRUE(folder.usable()) << folder.why();
  EXPECT_FALSE(ForwardShellOpen("/data/Rig.qvx", folder)) << "nobody listens: the caller opens it itself";

  std::vector<QString> opened;
  const ShellOpenServer server([&](const QString& path) { opened.push_back(path); }, folder);
  ASSERT_TRUE(server.listening()) << place;
  // Another start opens the folder anew, as another process does.
  const kernel::PrivateFolder again = kernel::PrivateFolder::Open(place);
  ASSERT_TRUE(ForwardShellOpen(QString::fromUtf8("/data/Prüfstand 2.qvx"), again));
  EXPECT_FALSE(ForwardShellOpen(QString(5000, 'x'), again)) << "no path is that long";
  QElapsedTimer waited;
  waited.start();
  while (opened.empty() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, std::vector<QString>{QString::fromUtf8("/data/Prüfstand 2.qvx")});
  EXPECT_TRUE(std::filesystem::exists(place / "brisel-open")) << "the socket lies in the private folder";
}

// An environment variable unset for a test's length.
class Unset {
 public:
  explicit Unset(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
    unsetenv(name);
  }
  ~Unset() {
    if (value_) setenv(name_, value_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Without a private runtime folder there is no hand-over: a listener that
// another user put under the socket's name in the shared temporary folder
// gets nothing, and the file is opened by the program started with it.
TEST(ShellOpen, WithoutAPrivateRuntimeFolderNothingIsHandedOver) {
  test_support::OffscreenApp();
  const Unset runtime("XDG_RUNTIME_DIR"), cache("XDG_CACHE_HOME"), home("HOME");
  QLocalServer other;
  QLocalServer::removeServer("brisel-open");
  // Nobody can listen there when the temporary folder's path leaves no room
  // for the name in a socket's 108 bytes.
  if ((QDir::tempPath() + "/brisel-open").toUtf8().size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
    ASSERT_TRUE(other.listen("brisel-open")) << other.errorString().toStdString();
  }
  EXPECT_TRUE(explorer::ShellOpenSocketPath(kernel::RuntimeFolder()).isEmpty());
  EXPECT_FALSE(ForwardShellOpen("/data/Rig.qvx")) << "handed to a socket outside the private folder";
  QCoreApplication::processEvents();
  QLocalSocket* taken = other.nextPendingConnection();
  EXPECT_EQ(taken, nullptr);
  const ShellOpenServer server([](const QString&) {});
  EXPECT_FALSE(server.listening());
}

}  // namespace
