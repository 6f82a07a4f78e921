// The project file (".qvx"): a magic string, the count and paths of the
// acquisition files, and the position of the acquisition selected in the
// toolbar's box, in the platform's archive format:
//   string  "ZANTRO_BRISEL_SETUP_FILE"
//   LONG    N
//   N x string   acquisition file paths, in the acquisitions' order
//   LONG    selected position from 0, -1 when the box had no current entry
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/archive.h"
#include "wintypes/wintypes.h"

namespace explorer {

inline constexpr std::string_view kProjectFileMagic = "ZANTRO_BRISEL_SETUP_FILE";
inline constexpr LONG kNoSelectedAcquisition = -1;

struct ProjectFileContents {
  std::vector<std::string> acqFiles;
  LONG selectedAcq = kNoSelectedAcquisition;
};

// What reading found. An empty file is how a new project starts: it holds
// nothing. A file that does not start with the magic (another string, or
// none that can be read) is read no further. A file that ends early or is
// damaged after the magic keeps the paths read before the damage
// (`contents` holds them; `selectedAcq` keeps its initial value).
struct ProjectFileRead {
  enum class Status { Complete, Empty, OtherMagic, Damaged };
  Status status = Status::Complete;
  ProjectFileContents contents;
  // Where reading stopped and why; empty when complete.
  std::string error;
};

// Throws std::length_error for a path of 4 GiB or more (what was written
// before it stays in the writer).
void WriteProjectFile(ui::ArchiveWriter& archive, const ProjectFileContents& contents);

// Never reads past the archive's end; a count larger than the file can hold
// fails at the first missing path, without reserving room for it.
ProjectFileRead ReadProjectFile(ui::ArchiveReader& archive);

}  // namespace explorer
