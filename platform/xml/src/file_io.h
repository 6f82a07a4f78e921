#pragma once
// File access for load and save. Each function answers an error text, empty
// on success, naming the file and the cause.

#include <filesystem>
#include <string>
#include <string_view>

namespace xml::detail {

// Reads a whole file; anything but a regular file (a folder, a FIFO, a device)
// is refused without being read.
std::string readRegularFile(const std::filesystem::path& path, std::string& contents);

// Writes contents to a new file beside path, flushes it to disk and renames it
// over path: either the new file is complete or the old one is untouched.
std::string replaceFile(const std::filesystem::path& path, std::string_view contents);

}  // namespace xml::detail
