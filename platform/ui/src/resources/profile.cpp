/*
 * Keeps an application's settings as registry strings below the current user's Software key, with
 * one subkey for each section. Reads, writes and deletions build their path in the same way, so
 * they agree on where a section lies.
 */
#include "ui/profile.h"

#include "registry/reg_helpers.h"

namespace ui {

std::string Profile::SectionPath(std::string_view section) const {
  return "Software\\" + registryKey_ + "\\" + application_ + "\\" + std::string(section);
}

std::string Profile::GetProfileString(std::string_view section, std::string_view entry,
                                      std::string_view fallback) const {
  return registry::ReadString(HKEY_CURRENT_USER, SectionPath(section), entry).value_or(std::string(fallback));
}

bool Profile::WriteProfileString(std::string_view section, std::string_view entry,
                                 std::optional<std::string_view> value) {
  // Without a value the entry is deleted. The key is opened rather than created for that, and a
  // missing key or entry counts as success, since the entry is gone either way.
  const std::string path = SectionPath(section);
  if (value) return registry::WriteString(HKEY_CURRENT_USER, path, entry, *value) == ERROR_SUCCESS;
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  // The view need not end in a zero, so the call gets a terminated copy.
  const LONG deleted = RegDeleteValueA(key, std::string(entry).c_str());
  RegCloseKey(key);
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

// Removes the section's key with everything below it; a section that does not exist counts as
// deleted.
bool Profile::DeleteSection(std::string_view section) {
  const LONG deleted = RegDeleteTreeA(HKEY_CURRENT_USER, SectionPath(section).c_str());
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

}  // namespace ui
