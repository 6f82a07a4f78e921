#include "document/acquisition_file_names.h"

namespace explorer {

std::string ProjectBaseName(std::string_view projectPath) {
  // Only the file name's own extension goes: a '.' in a folder name would
  // put the acquisition files outside the project's folder.
  const std::size_t slash = projectPath.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = projectPath.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(projectPath);
  return std::string(projectPath.substr(0, dot));
}

std::string AcquisitionFileName(std::string_view base, int position) {
  return std::string(base) + "_" + std::to_string(position) + ".xml";
}

}  // namespace explorer
