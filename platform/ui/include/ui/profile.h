// A program's settings in the per-user registry, addressed as the platform's
// profile calls address them: HKEY_CURRENT_USER\Software\<registry key>\<application>\<section>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

class Profile {
 public:
  Profile(std::string registryKey, std::string application)
      : registryKey_(std::move(registryKey)), application_(std::move(application)) {}

  // The key path of a section under HKEY_CURRENT_USER.
  std::string SectionPath(std::string_view section) const;

  // The entry's text, or `fallback` when it is missing or not a text.
  std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view fallback) const;
  // Writes the entry (nullopt deletes it; a missing entry counts as deleted); false on failure.
  bool WriteProfileString(std::string_view section, std::string_view entry, std::optional<std::string_view> value);
  // Deletes the section with all its entries; false on failure (a missing section counts as deleted).
  bool DeleteSection(std::string_view section);

 private:
  std::string registryKey_;
  std::string application_;
};

}  // namespace ui
