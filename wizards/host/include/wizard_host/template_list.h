// The template list ("NEWPROJ.INF") in the host's format:
//   $$// comment
//   /res                       creates the subfolder res
//   [=][:]RESOURCE<TAB>destination
// "=" marks a binary template (copied as it is), ":" a resource file; the
// destination may hold macros and '\' separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wizard_host/result.h"

namespace qvnwiz {

struct TemplateEntry {
  std::string resource;     // upper-case resource name
  std::string destination;  // as written, macros not expanded
  bool binary = false;
  bool resourceFile = false;
};

struct TemplateList {
  std::vector<std::string> folders;  // "/res" gives "res"
  std::vector<TemplateEntry> entries;
};

// Fails with the line number of what cannot be read.
Result<TemplateList> ParseTemplateList(std::string_view text);

}  // namespace qvnwiz
