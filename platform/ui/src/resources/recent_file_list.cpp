/*
 * Keeps recently used paths, newest first and at most size_ of them, and moves them to and from a
 * profile section. Add and Remove change only the list in memory, so a change lasts only once
 * WriteList has run.
 */
#include "ui/recent_file_list.h"

#include <algorithm>

namespace ui {

std::string RecentFileList::EntryName(std::size_t index) { return "File" + std::to_string(index + 1); }

void RecentFileList::ReadList() {
  entries_.clear();
  for (std::size_t i = 0; i < size_; ++i) {
    std::string path = profile_.GetProfileString(kRecentFileSection, EntryName(i), "");
    // The first empty entry ends the list: with File1 and File3 but no File2, only File1 is
    // loaded.
    if (path.empty()) break;
    entries_.push_back(std::move(path));
  }
}

bool RecentFileList::WriteList() {
  // The section is rewritten whole, so that no entry of a longer list stays behind.
  bool written = profile_.DeleteSection(kRecentFileSection);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The call stands before the &&, so later entries are still written after one has failed.
    written = profile_.WriteProfileString(kRecentFileSection, EntryName(i), entries_[i]) && written;
  }
  return written;
}

// A path already listed moves to the front instead of appearing twice: adding C to A, B, C gives
// C, A, B. The match is exact, so another spelling of the same file is a new entry.
void RecentFileList::Add(std::string_view path) {
  if (path.empty() || size_ == 0) return;
  const auto earlier = std::find(entries_.begin(), entries_.end(), path);
  if (earlier != entries_.end()) entries_.erase(earlier);
  entries_.insert(entries_.begin(), std::string(path));
  if (entries_.size() > size_) entries_.resize(size_);
}

void RecentFileList::Remove(std::size_t index) {
  if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace ui
