// Names of the acquisition files kept beside a project file: the project
// path without its extension, "_", the acquisition's position from 0, ".xml".
#pragma once

#include <string>
#include <string_view>

namespace explorer {

// The path up to, not including, its last '.'; a '.' in the first character
// does not count, and a path without any other '.' is used whole. Only the
// last '.' is looked at, so a '.' in a folder name cuts there too.
std::string ProjectBaseName(std::string_view projectPath);

// "<base>_<position>.xml".
std::string AcquisitionFileName(std::string_view base, int position);

}  // namespace explorer
