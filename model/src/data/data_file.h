// The files the data store writes: the data file (raw 32-bit floats, block
// after block) and its descriptor beside it. Names come from the client, so
// only regular files are ever opened: a name that is a symbolic link or leads
// to a directory, a FIFO or a device is refused before anything is written.
// The default data file is the user's own: it and its descriptor are made
// and opened only through the user's data folder, once that folder and every
// folder on its way are found to be the user's alone, as the registry's are
// (ownership/state_path.h); otherwise the open fails naming the variable that
// placed the folder, and nothing is made.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ownership/state_path.h"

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
  // not a regular file, or is the default data file (or its descriptor) and
  // the user's data folder is not the user's alone; Failure() then says why.
  bool Open(const std::string& path, Mode mode);
  // Why the last Open failed: the system's reason, that the name is not a
  // regular file, or why the data folder is not used.
  const std::string& Failure() const noexcept { return failure_; }
  // Appends every byte or answers false.
  bool Append(std::span<const std::byte> bytes) noexcept;
  // False when the file could not be flushed and closed cleanly.
  bool Close() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }

 private:
  // The regular file `name` in `folder` (AT_FDCWD: as the name stands)
  // opened, its descriptor; -1 with failure_ said otherwise.
  int OpenIn(int folder, const std::string& name, Mode mode);

  int fd_ = -1;
  std::string failure_;
};

// The descriptor's path: the data file's name with its extension (after the
// last dot of the file name, not of a folder) replaced by "dsc"; a name
// without an extension gets ".dsc" added.
std::string DescriptorPath(std::string_view dataFile);

// Where the data file goes unless the client names one: QuendoData.bin in the
// user's data folder (ownership/data_home.h: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share), which a fresh account may not have
// yet: it is made (private to the user) when the file is opened.
ownership::StatePath DefaultDataFilePlace();
std::string DefaultDataFilePath();

// The text of a failure to create or open the data file (`code`'s own text),
// naming the file (shown as every refusal shows a value: a long name cut,
// its length given) and the system's reason.
std::string FileFailureText(std::string_view codeText, const std::string& path, const RegularFile& file);

}  // namespace quendo
