#include "document/acquisition_file_names.h"

namespace explorer {

std::string ProjectBaseName(std::string_view projectPath) {
  const std::size_t dot = projectPath.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(projectPath);
  return std::string(projectPath.substr(0, dot));
}

std::string AcquisitionFileName(std::string_view base, int position) {
  return std::string(base) + "_" + std::to_string(position) + ".xml";
}

}  // namespace explorer
