// The recent-file list: the last files a program opened, most recent first,
// kept in its profile as the entries "File1" to "File<n>" of the section
// "Recent File List".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/profile.h"

namespace ui {

inline constexpr const char* kRecentFileSection = "Recent File List";

class RecentFileList {
 public:
  RecentFileList(Profile profile, std::size_t size) : profile_(std::move(profile)), size_(size) {}

  // The entry name of position `index` (from 0): "File1", "File2", ...
  static std::string EntryName(std::size_t index);

  // Replaces the list by the profile's entries (a missing entry ends it).
  void ReadList();
  // Rewrites the section with the list; false when the registry refused.
  bool WriteList();

  // Puts `path` first, dropping an earlier place of the same path and the
  // oldest entry when the list is full. An empty path is ignored.
  void Add(std::string_view path);
  void Remove(std::size_t index);

  const std::vector<std::string>& Entries() const noexcept { return entries_; }
  std::size_t Size() const noexcept { return size_; }

 private:
  Profile profile_;
  std::size_t size_;
  std::vector<std::string> entries_;
};

}  // namespace ui
