// The shell's open of a project file reaching the explorer already running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/shell_open.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_folder.h"

namespace {

using explorer::ForwardShellOpen;
using explorer::ShellOpenServer;

TEST(ShellOpen, ASecondStartHandsItsFileToTheRunningExplorer) {
  test_support::OffscreenApp();
  test_support::TempFolder folder("brisel-shell-open");
  const QString socket = QString::fromStdString((folder / "open").string());
  EXPECT_FALSE(ForwardShellOpen("/data/Rig.qvx", socket)) << "nobody listens: the caller opens it itself";

  std::vector<QString> opened;
  const ShellOpenServer server([&](const QString& path) { opened.push_back(path); }, socket);
  ASSERT_TRUE(server.listening());
  ASSERT_TRUE(ForwardShellOpen(QString::fromUtf8("/data/Prüfstand 2.qvx"), socket));
  EXPECT_FALSE(ForwardShellOpen(QString(5000, 'x'), socket)) << "no path is that long";
  QElapsedTimer waited;
  waited.start();
  while (opened.empty() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, std::vector<QString>{QString::fromUtf8("/data/Prüfstand 2.qvx")});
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
  ASSERT_TRUE(other.listen("brisel-open")) << other.errorString().toStdString();
  EXPECT_TRUE(explorer::ShellOpenSocketPath().isEmpty());
  EXPECT_FALSE(ForwardShellOpen("/data/Rig.qvx")) << "handed to a socket outside the private folder";
  QCoreApplication::processEvents();
  QLocalSocket* taken = other.nextPendingConnection();
  EXPECT_EQ(taken, nullptr);
  const ShellOpenServer server([](const QString&) {});
  EXPECT_FALSE(server.listening());
}

}  // namespace
