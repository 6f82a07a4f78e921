/*
 * Finds the file of a help topic below the help folder, which comes from the toolkit's settings or
 * else from the user's data folder. It only builds the path; whether the page exists is for the
 * caller to check.
 */
#include <cstdlib>

#include "registry/reg_helpers.h"
#include "ui/services/help_launcher.h"
#include "ui/services/toolkit_settings.h"

namespace ui {
namespace {

std::filesystem::path DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as it would depend on the working directory.
  if (data && *data == '/') return data;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
}

}  // namespace

std::filesystem::path HelpRoot() {
  const std::optional<std::string> root = registry::ReadString(kToolkitSettingsRoot, kToolkitSettingsKey, kHelpRootValue);
  if (root && !root->empty()) return *root;
  return DataHome() / "quendo" / "help";
}

std::optional<std::filesystem::path> HelpPage(std::string_view topic) {
  std::string relative(topic);
  // Topics may use backslashes. Leading slashes are dropped after this, since joining an absolute
  // path to the help folder would replace that folder.
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (relative.empty()) return std::nullopt;
  // Normalising moves any ".." that climbs out to the front, so testing the first component is
  // enough: "a/../../b" becomes "../b" and is refused.
  const std::filesystem::path page = std::filesystem::path(relative).lexically_normal();
  if (page.empty() || *page.begin() == "..") return std::nullopt;
  return HelpRoot() / page;
}

}  // namespace ui
