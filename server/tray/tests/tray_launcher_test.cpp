// The tray launcher, driven offscreen on a temporary registry in which the
// remote-device server's class is registered: it holds a serving server
// until Exit, and the user's "Run on startup" choice survives a restart.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QLabel>
#include <QTextLayout>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "autostart_entry.h"
#include "com/apartment.h"
#include "registry/reg_helpers.h"
#include "remote/settings.h"
#include "testing/loopback_ports.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_registry.h"
#include "tray_launcher.h"
#include "gui_test_support.h"
#include "testing/text_fits.h"
#include "testing/xvfb_run.h"
#include "ui/services/services.h"
#include "ui/testing/recording_services.h"

namespace {

using launcher::TrayLauncher;

class TrayLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const std::string command = "VORQ_REGISTRY='" + registry_.databasePath() + "' '" + QVN_REGSVR + "' '" +
                                QUENDO_SERVER_MODULE + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    registry::WriteDword(HKEY_LOCAL_MACHINE, remote::kServerKey, "Port", ports_.commandPort());
    registry::WriteString(HKEY_LOCAL_MACHINE, remote::kServerKey, "SecretFile",
                          (config_ / "server.key").string());
  }
  void TearDown() override { CoUninitialize(); }

  std::string EntryText() const {
    std::ifstream in(autostart_.path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test_support::TempRegistry registry_{"quendo-launcher"};
  test_support::LoopbackPortPair ports_;
  ui::testing::RecordingServices services_;
  std::filesystem::path config_ = registry_.folder() / "config";
  ownership::StatePath autostart_ = launcher::AutostartEntry({"XDG_CONFIG_HOME", config_, {}});
  std::string program_ = "/opt/quendo/bin/tivorne";
};

TEST_F(TrayLauncherTest, ItServesWhileItRunsAndExitFromItsMenuStopsTheServer) {
  TrayLauncher tray(autostart_, program_);
  ASSERT_TRUE(tray.Start(true));
  EXPECT_EQ(tray.tray().toolTip(), "Win9x Quendo Server tivorne");
  ASSERT_TRUE(tray.HoldsServer());
  EXPECT_TRUE(test_support::AcceptsOnLoopback(ports_.commandPort()));

  // The right button pops the menu up as well, as Linux trays expect.
  services_.popupMenu->command = 0;
  tray.OnTrayActivated(QSystemTrayIcon::Context);
  ASSERT_EQ(services_.popupMenu->tracked.size(), 1u);
  EXPECT_TRUE(tray.HoldsServer()) << "the menu was dismissed";
  tray.OnTrayActivated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(services_.popupMenu->tracked.size(), 1u);
  services_.popupMenu->command = launcher::kExit;
  tray.OnTrayActivated(QSystemTrayIcon::Trigger);
  ASSERT_EQ(services_.popupMenu->tracked.size(), 2u);
  const std::vector<ui::MenuItem>& items = services_.popupMenu->tracked[1].items;
  ASSERT_EQ(items.size(), 4u);
  const std::pair<UINT, std::string> expected[] = {
      {launcher::kRunOnStartup, "&Run on startup"}, {launcher::kHelp, "&Help"}, {0, ""}, {launcher::kExit, "&Exit"}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].command, expected[i].first);
    EXPECT_EQ(items[i].text, expected[i].second);
  }
  EXPECT_TRUE(items[0].checked);
  EXPECT_FALSE(tray.HoldsServer());
  EXPECT_FALSE(test_support::AcceptsOnLoopback(ports_.commandPort()));
}

// The program as its user ends it, on an X display of its own with a system
// tray: a right click on the icon, then Exit from its menu. The server stops
// and the program ends with status 0 (the icon goes after the click's
// handler has returned).
TEST_F(TrayLauncherTest, ExitFromTheTrayMenuEndsTheProgramWithStatus0) {
  if (!test_support::XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
  using test_support::ShellQuoted;
  const char* asan = std::getenv("ASAN_OPTIONS");
  // A sanitized program's leak check cannot run connected to the X server.
  const std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  const std::string program = "env -u QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS=" +
                              ShellQuoted("unix:path=" + (registry_.folder() / "no-bus").string()) +
                              " ASAN_OPTIONS=" + ShellQuoted(asanOptions) +
                              " VORQ_REGISTRY=" + ShellQuoted(registry_.databasePath()) + " " + ShellQuoted(TIVORNE);
  const test_support::CommandRun run = test_support::RunCommand(
      "/bin/sh " + ShellQuoted(QUENDO_WITH_XVFB) + " 1280x1024x24 /bin/sh " + ShellQuoted(QUENDO_WITH_TRAY_HOST) +
      " " + ShellQuoted(QUENDO_TRAY_HOST) + " e 60 " + program + " 2>&1");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  if (WEXITSTATUS(run.status) == 77) GTEST_SKIP() << run.output;
  EXPECT_NE(run.output.find("tray-host: typed e"), std::string::npos) << "Exit was chosen from the menu\n"
                                                                      << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_FALSE(test_support::AcceptsOnLoopback(ports_.commandPort())) << "the server stopped";
}

TEST_F(TrayLauncherTest, UncheckingRunOnStartupSurvivesARestart) {
  {
    TrayLauncher tray(autostart_, program_);
    tray.Load();
    EXPECT_TRUE(tray.RunsOnStartup());
    EXPECT_NE(EntryText().find("Exec=\"/opt/quendo/bin/tivorne\"\n"), std::string::npos) << EntryText();
    EXPECT_EQ(launcher::ReadAutostartChoice(autostart_), true);
    tray.Run(launcher::kRunOnStartup);
    EXPECT_FALSE(tray.RunsOnStartup());
    EXPECT_EQ(launcher::ReadAutostartChoice(autostart_), false);
  }
  TrayLauncher again(autostart_, program_);
  again.Load();
  ASSERT_TRUE(again.HoldsServer());
  EXPECT_FALSE(again.RunsOnStartup());
  EXPECT_EQ(launcher::ReadAutostartChoice(autostart_), false);
  again.Run(launcher::kRunOnStartup);
  EXPECT_EQ(launcher::ReadAutostartChoice(autostart_), true);
}

TEST_F(TrayLauncherTest, HelpSaysWhatTheLauncherIsFor) {
  TrayLauncher tray(autostart_, program_);
  tray.Run(launcher::kHelp);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  const ui::MessageBoxRequest& box = services_.messageBox->shown[0];
  EXPECT_EQ(box.caption, "Quendo Server Tivorne for Windows 9x");
  EXPECT_EQ(box.flags, ui::MB_ICONINFORMATION);
  EXPECT_EQ(box.text,
            "This program launches the Quendo Server Application for Windows 9x.\n\n"
            "Unlike Windows NT, Windows 9x requires that DCOM Servers must already "
            "be running before thay can be connected to remotely.  This program "
            "launches the Quendo server at startup.  To disable this feature, uncheck "
            "the option to Run the Server on Startup.");
}

// The lines a label lays its text out in, with whether each ends its
// paragraph (paragraphs are parted by an empty line).
std::vector<std::pair<QString, bool>> LaidOutLines(const QLabel& label) {
  std::vector<std::pair<QString, bool>> lines;
  const int width = label.contentsRect().width();
  for (const QString& paragraph : label.text().split(QStringLiteral("\n\n"))) {
    const QStringList segments = paragraph.split(QLatin1Char('\n'));
    for (int s = 0; s < segments.size(); ++s) {
      QTextLayout layout(segments[s], label.font());
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
      layout.endLayout();
      for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.emplace_back(segments[s].mid(line.textStart(), line.textLength()).trimmed(),
                           s + 1 == segments.size() && i + 1 == layout.lineCount());
      }
    }
  }
  return lines;
}

// As the desktop shows it: paragraphs wrapped at the box's width, no line
// but a paragraph's last holding a single word, and every text fits.
TEST_F(TrayLauncherTest, TheHelpBoxLaysItsTextOutAsParagraphs) {
  TrayLauncher tray(autostart_, program_);
  tray.Run(launcher::kHelp);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  ui_test::WhenShown([](QWidget& window) {
    auto* label = window.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(test_support::SaveScreenshot(window, ui_test::Artifact("tivorne_help.png")));
    test_support::ExpectTextFits(window, QStringLiteral("tivorne_help.png"));
    const auto lines = LaidOutLines(*label);
    EXPECT_GE(lines.size(), 3u);
    for (const auto& [line, endsParagraph] : lines) {
      EXPECT_TRUE(endsParagraph || line.contains(QLatin1Char(' '))) << "a line of one word: " << line.toStdString();
    }
    static_cast<QDialog&>(window).accept();
  });
  ui::DesktopServices().messageBox->Show(services_.messageBox->shown[0]);
}

// As after a set-up that registered only the model: the box names the class
// and the command that registers it, and the launcher ends.
TEST_F(TrayLauncherTest, AnUnregisteredServerIsNamedWithItsRegistrationCommand) {
  const std::string command = "VORQ_REGISTRY='" + registry_.databasePath() + "' '" + QVN_REGSVR + "' -u '" +
                              QUENDO_SERVER_MODULE + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  TrayLauncher tray(autostart_, program_);
  EXPECT_FALSE(tray.Start(true));
  EXPECT_FALSE(tray.HoldsServer());
  EXPECT_FALSE(tray.tray().isVisible());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  const std::string& text = services_.messageBox->shown[0].text;
  EXPECT_NE(text.find("QuendoServer.QvnServer.1 is not registered"), std::string::npos) << text;
  EXPECT_NE(text.find("qvnregsvr"), std::string::npos) << text;
  EXPECT_EQ(text.find("Invalid class string"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(autostart_.path()));
}

TEST_F(TrayLauncherTest, WithNoSystemTrayItSaysSoAndEnds) {
  TrayLauncher tray(autostart_, program_);
  EXPECT_FALSE(tray.Start(false));
  EXPECT_FALSE(tray.HoldsServer());
  EXPECT_FALSE(test_support::AcceptsOnLoopback(ports_.commandPort()));
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_NE(services_.messageBox->shown[0].text.find("no system tray"), std::string::npos)
      << services_.messageBox->shown[0].text;
  EXPECT_FALSE(std::filesystem::exists(autostart_.path()));
}

TEST_F(TrayLauncherTest, AServerThatCannotStartIsReportedAndNoEntryIsWritten) {
  // The secret's folder is a file: no secret, no server.
  const std::filesystem::path blocker = registry_.folder() / "blocker";
  std::ofstream(blocker) << "x";
  registry::WriteString(HKEY_LOCAL_MACHINE, remote::kServerKey, "SecretFile", (blocker / "server.key").string());
  TrayLauncher tray(autostart_, program_);
  EXPECT_FALSE(tray.Load()) << "the launcher ends";
  EXPECT_FALSE(tray.HoldsServer());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_NE(services_.messageBox->shown[0].text.find("The remote-device server cannot start"), std::string::npos)
      << services_.messageBox->shown[0].text;
  EXPECT_FALSE(std::filesystem::exists(autostart_.path()));
}

}  // namespace

namespace {

// The user's autostart folder is not the user's alone: open to every user
// (0777), or another user's. Another user has planted an entry with the
// choice switched off, and beside it the launcher's temporary file as a
// link to the user's secret key. The launcher neither reads the planted
// choice nor writes through the link: it serves, runs on startup as it
// does the first time, and says which variable and folder are at fault,
// at its start and again when the menu's choice cannot be kept.
TEST_F(TrayLauncherTest, AnAutostartFolderOthersMayWriteInIsNeitherReadNorWrittenThrough) {
  constexpr uid_t kOther = 46102;
  const struct {
    const char* what;
    mode_t mode;
    bool theirs;
    const char* fault;
  } cases[] = {
      {"open to every user", 0777, false, " may be written by others"},
      {"another user's", 0755, true, " is not this user's own (it belongs to user 46102)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.theirs && ::geteuid() != 0) continue;  // only root gives a folder to another user here
    services_.messageBox->shown.clear();
    const std::filesystem::path folder = autostart_.path().parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path key = config_ / "quendo" / "remote-server.key";
    std::filesystem::create_directories(key.parent_path());
    const std::string secret = "the user's own secret key\n";
    std::ofstream(key) << secret;
    const std::string planted = "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n";
    std::ofstream(autostart_.path()) << planted;
    const std::filesystem::path link = autostart_.path().string() + ".new";
    std::filesystem::create_symlink(key, link);
    for (const auto& made : {folder, autostart_.path()}) {
      ASSERT_EQ(::lchown(made.c_str(), c.theirs ? kOther : ::geteuid(), static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);

    TrayLauncher tray(autostart_, program_);
    ASSERT_TRUE(tray.Load()) << "the server is held all the same";
    EXPECT_TRUE(tray.HoldsServer());
    EXPECT_TRUE(tray.RunsOnStartup()) << "the planted choice was taken as the user's";
    tray.Run(launcher::kRunOnStartup);

    std::ifstream in(key);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), secret) << "the key was written through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(EntryText(), planted);
    const std::string refusal = "XDG_CONFIG_HOME names " + config_.string() + ", and the folder " + folder.string() +
                                c.fault;
    ASSERT_EQ(services_.messageBox->shown.size(), 2u) << "said at the start and when the choice is not kept";
    for (const ui::MessageBoxRequest& box : services_.messageBox->shown) {
      EXPECT_NE(box.text.find("The autostart entry " + autostart_.path().string() + " cannot be written"),
                std::string::npos)
          << box.text;
      EXPECT_NE(box.text.find(refusal), std::string::npos) << box.text;
    }
  }
}

// A temporary entry left beside the entry in the user's own folder (here a
// link to the secret key) is replaced, never written through: the entry is
// made anew and renamed over the old one.
TEST_F(TrayLauncherTest, ATemporaryEntryLeftBesideItIsReplacedNotWrittenThrough) {
  const std::filesystem::path folder = autostart_.path().parent_path();
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const std::filesystem::path key = config_ / "secret.key";
  std::ofstream(key) << "the user's own secret key\n";
  const std::filesystem::path left = autostart_.path().string() + ".new";
  std::filesystem::create_symlink(key, left);

  TrayLauncher tray(autostart_, program_);
  ASSERT_TRUE(tray.Load());
  EXPECT_TRUE(services_.messageBox->shown.empty());
  EXPECT_EQ(std::filesystem::file_size(key), 26u) << "the key was written through the link";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(left)));
  EXPECT_FALSE(std::filesystem::is_symlink(autostart_.path()));
  EXPECT_NE(EntryText().find("Hidden=false\n"), std::string::npos) << EntryText();
  EXPECT_EQ(launcher::ReadAutostartChoice(autostart_), true);
}

}  // namespace
