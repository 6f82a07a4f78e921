// The files the data store writes: the data file (raw 32-bit floats, block
// after block) and its descriptor beside it. Names come from the client, so
// only regular files are ever opened: a name that is a symbolic link or leads
// to a directory, a FIFO or a device is refused before anything is written.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quendo {

class RegularFile {
 public:
  enum class Mode {
    OpenOrCreate,  // read access; an existing file is left as it is
    Replace,       // write access; created, or emptied when it exists
  };

  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // False when the path cannot be opened that way, is a symbolic link or is
  // not a regular file; Failure() then says why.
  bool Open(const std::string& path, Mode mode) noexcept;
  // Why the last Open failed: the system's reason, or that the name is not
  // a regular file.
  const char* Failure() const noexcept { return failure_; }
  // Appends every byte or answers false.
  bool Append(std::span<const std::byte> bytes) noexcept;
  // False when the file could not be flushed and closed cleanly.
  bool Close() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
  const char* failure_ = "";
};

// The descriptor's path: the data file's name with its extension (after the
// last dot of the file name, not of a folder) replaced by "dsc"; a name
// without an extension gets ".dsc" added.
std::string DescriptorPath(std::string_view dataFile);

// Where the data file goes unless the client names one: QuendoData.bin in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share).
std::string DefaultDataFilePath();

// The default data file's folder is the user's data folder, which a fresh
// account may not have yet: when `path` is the default data file, makes its
// missing folders (private to the user). Any other name is the client's
// and is left as it stands.
void MakeDefaultDataFolder(const std::string& path);

// The text of a failure to create or open the data file (`code`'s own text),
// naming the file and the system's reason.
std::string FileFailureText(std::string_view codeText, const std::string& path, const RegularFile& file);

}  // namespace quendo
