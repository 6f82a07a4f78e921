// Reading and writing an archive's file as a whole. Only regular files are
// read or replaced: a name from outside input never opens a device or a pipe.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "wintypes/wintypes.h"

namespace ui {

class FileException : public std::runtime_error {
 public:
  enum class Cause { FileNotFound, BadPath, AccessDenied, InvalidFile, Generic };
  FileException(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
  Cause cause() const noexcept { return cause_; }

 private:
  Cause cause_;
};

// Files larger than this are not archives of ours (InvalidFile).
inline constexpr std::uintmax_t kLargestArchiveFile = 64u << 20;

std::vector<BYTE> ReadArchiveFile(const std::filesystem::path& path);
// Creates or replaces the file with `bytes`.
void WriteArchiveFile(const std::filesystem::path& path, std::span<const BYTE> bytes);

}  // namespace ui
