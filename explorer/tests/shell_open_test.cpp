// The shell's open of a project file reaching the explorer already running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace
