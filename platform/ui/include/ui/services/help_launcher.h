// Help topics: pages under the help root (a setting in the registry),
// opened with the desktop's viewer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The help root: the value "HelpRoot" of the toolkit's settings key, or,
// when it is not set, the "quendo/help" folder of the user's data folder.
std::filesystem::path HelpRoot();
// The page of a topic ("Reference/Objects/Range.htm" or "/Reference/...")
// under the root; nullopt for an empty topic or one that would leave the root.
std::optional<std::filesystem::path> HelpPage(std::string_view topic);

class IHelpLauncher {
 public:
  virtual ~IHelpLauncher() = default;
  // Opens the topic's page; false when the page is not there or the viewer
  // could not be started.
  virtual bool ShowTopic(std::string_view topic) = 0;
};

// The desktop's launcher: starts `viewer` with the page's path as its one
// argument (an argument list, never a shell command line).
std::shared_ptr<IHelpLauncher> MakeDesktopHelpLauncher(std::string viewer = "xdg-open");

}  // namespace ui
