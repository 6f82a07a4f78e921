/*
 * Writes and reads the project file as a plain sequence: magic, number of paths, the paths,
 * selected position. Fields carry no tags, so both functions must keep the same order. Reading
 * reports trouble through the status and error text instead of letting an archive exception out.
 */
#include "document/project_file.h"

namespace explorer {

void WriteProjectFile(ui::ArchiveWriter& archive, const ProjectFileContents& contents) {
  archive.WriteString(kProjectFileMagic);
  archive.WriteLong(static_cast<LONG>(contents.acqFiles.size()));
  for (const std::string& path : contents.acqFiles) archive.WriteString(path);
  archive.WriteLong(contents.selectedAcq);
}

namespace {

std::string NotAProject(std::string_view detail) {
  return "The file is not a project file: it does not start with \"" + std::string(kProjectFileMagic) + "\"" +
         std::string(detail) + ".";
}

}  // namespace

ProjectFileRead ReadProjectFile(ui::ArchiveReader& archive) {
  ProjectFileRead read;
  if (archive.Remaining() == 0) {
    read.status = ProjectFileRead::Status::Empty;
    return read;
  }
  try {
    if (archive.ReadString() != kProjectFileMagic) {
      read.status = ProjectFileRead::Status::OtherMagic;
      read.error = NotAProject("");
      return read;
    }
  } catch (const ui::ArchiveException& error) {
    // A first string that cannot even be read is treated like a wrong magic, as nothing yet shows
    // this to be a project file.
    read.status = ProjectFileRead::Status::OtherMagic;
    read.error = NotAProject(std::string(" (") + error.what() + ")");
    return read;
  }
  std::string field;
  try {
    field = "the number of acquisition files";
    const LONG count = archive.ReadLong();
    for (LONG i = 0; i < count; ++i) {
      // Set before the read, so the handler can name what failed: "acquisition file path 2 of 3"
      // means one path was kept.
      field = "acquisition file path " + std::to_string(i + 1) + " of " + std::to_string(count);
      read.contents.acqFiles.push_back(archive.ReadString());
    }
    field = "the selected acquisition";
    read.contents.selectedAcq = archive.ReadLong();
  } catch (const ui::ArchiveException& error) {
    read.status = ProjectFileRead::Status::Damaged;
    read.error = "The project file is damaged: reading " + field + " failed (" + error.what() + ").";
  }
  return read;
}

}  // namespace explorer
