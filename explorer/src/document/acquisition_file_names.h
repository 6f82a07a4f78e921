// Names of the acquisition files kept beside a project file: the project
// path without its extension, "_", the acquisition's position from 0, ".xml".
#pragma once

#include <string>
#include <string_view>

namespace explorer {

// The path up to, not including, the last '.' of its file name; a '.' that
// starts the file name does not count, nor does one in a folder name, and a
// file name without any other '.' is used whole.
std::string ProjectBaseName(std::string_view projectPath);

// "<base>_<position>.xml".
std::string AcquisitionFileName(std::string_view base, int position);

}  // namespace explorer
