// The services that read the system or the registry rather than show a
// window: help pages under the help root and the viewer that opens them and
// the memory figures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "registry/reg_helpers.h"
#include "testing/temp_folder.h"
#include "testing/temp_registry.h"
#include "testing/wait_until.h"
#include "ui/services/services.h"
#include "ui/services/toolkit_settings.h"

namespace {

TEST(HelpRoot, IsTheSettingOrElseTheUsersDataFolder) {
  test_support::TempRegistry registry;
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  // With no setting stored, the root is quendo/help under XDG_DATA_HOME. Once the setting is
  // written it wins, and it is used as it stands.
  EXPECT_EQ(ui::HelpRoot(), "/data/home/quendo/help");
  ASSERT_EQ(registry::WriteString(ui::kToolkitSettingsRoot, ui::kToolkitSettingsKey, ui::kHelpRootValue, "/opt/help"),
            ERROR_SUCCESS);
  EXPECT_EQ(ui::HelpRoot(), "/opt/help");

  struct Case {
    const char* topic;
    std::optional<std::string> page;
  };
  // A topic is always taken relative to the root: leading slashes are dropped, backslashes become
  // slashes, and "." and ".." are folded. A topic that names nothing, or that climbs above the
  // root after folding, gives no page.
  const Case cases[] = {
      {"Reference/Objects/Range.htm", "/opt/help/Reference/Objects/Range.htm"},
      {"/Reference/Objects/Acq.htm", "/opt/help/Reference/Objects/Acq.htm"},
      {"\\Guide\\Start.htm", "/opt/help/Guide/Start.htm"},
      {"Guide/./x/../Start.htm", "/opt/help/Guide/Start.htm"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"../etc/passwd", std::nullopt},
      {"Guide/../../etc/passwd", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::filesystem::path> page = ui::HelpPage(c.topic);
    // The path is turned into a string so that both sides have the same optional type, and an
    // absent page is compared as nullopt.
    EXPECT_EQ(page ? std::optional<std::string>(page->string()) : std::nullopt, c.page) << c.topic;
  }
}

TEST(HelpLauncher, HandsThePageToTheViewerAsOneArgumentAndReportsWhatCannotOpen) {
  test_support::TempRegistry registry;
  test_support::TempFolder folder("ui-help");
  // A root whose name a shell would split and run.
  const std::filesystem::path root = folder / "help; touch pwned";
  std::filesystem::create_directories(root / "Reference");
  std::ofstream(root / "Reference" / "Acq.htm") << "<html></html>";
  ASSERT_EQ(registry::WriteString(ui::kToolkitSettingsRoot, ui::kToolkitSettingsKey, ui::kHelpRootValue, root.string()),
            ERROR_SUCCESS);
  const std::filesystem::path viewer = folder / "viewer";
  const std::filesystem::path seen = folder / "seen";
  std::ofstream(viewer) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << seen.string() << ".part'\nmv '"
                        << seen.string() << ".part' '" << seen.string() << "'\n";
  // The script needs the execute permission, or the launcher could not start it.
  ASSERT_EQ(::chmod(viewer.c_str(), 0700), 0);

  auto launcher = ui::MakeDesktopHelpLauncher(viewer.string());
  ASSERT_TRUE(launcher->ShowTopic("/Reference/Acq.htm"));
  // The viewer is a process of its own and may still be running when ShowTopic returns, so the
  // test waits for its file.
  ASSERT_TRUE(test_support::WaitUntil([&] { return std::filesystem::exists(seen); }));
  std::stringstream arguments;
  arguments << std::ifstream(seen).rdbuf();
  // A count of 1 shows that the spaces and the semicolon in the root's name did not split the
  // path.
  EXPECT_EQ(arguments.str(), "1|" + (root / "Reference" / "Acq.htm").string() + "|");
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));

  EXPECT_FALSE(launcher->ShowTopic("Reference/Missing.htm")) << "a page that is not there";
  EXPECT_FALSE(launcher->ShowTopic("Reference")) << "a folder is no page";
  EXPECT_FALSE(ui::MakeDesktopHelpLauncher((folder / "no-viewer").string())->ShowTopic("Reference/Acq.htm"))
      << "a viewer that cannot start";
}

TEST(MemoryStatus, ComesFromTotalAndAvailableMemory) {
  const auto status = ui::ParseMeminfo("MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2000000 kB\n");
  ASSERT_TRUE(status);
  // The figures are given in kB and reported in bytes, at 1024 bytes each.
  EXPECT_EQ(status->totalPhys, 8000000ull * 1024);
  EXPECT_EQ(status->availPhys, 2000000ull * 1024);
  // The load is the share that is not available: (8000000 - 2000000) / 8000000 is 75 percent.
  // MemFree plays no part.
  EXPECT_EQ(status->memoryLoad, 75u);
  // Both figures must be there and be numbers, and the name must match in full, so "MemTotalX"
  // does not count as MemTotal. A total of 0 is refused too, since the load is a share of it.
  for (const char* bad : {"", "MemTotal: 10 kB\n", "MemAvailable: 1 kB\n", "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
                          "MemTotal: x kB\nMemAvailable: 1 kB\n", "MemTotalX: 10 kB\nMemAvailable: 1 kB\n"}) {
    EXPECT_EQ(ui::ParseMeminfo(bad), std::nullopt) << bad;
  }
  // The real figures differ from machine to machine, so only their bounds are checked.
  const auto real = ui::DesktopServices().memoryStatus->Read();
  ASSERT_TRUE(real) << "this machine's /proc/meminfo";
  EXPECT_GT(real->totalPhys, 0u);
  EXPECT_LE(real->availPhys, real->totalPhys);
  EXPECT_LE(real->memoryLoad, 100u);
}

}  // namespace
