// Generation of a new project: the host's whole run of one wizard.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "wizard_host/result.h"
#include "wizard_host/wizard_module.h"

namespace qvnwiz {

struct GeneratedProject {
  std::filesystem::path folder;
  std::vector<std::string> files;  // relative to folder, in template-list order
  std::string confirmation;        // the expanded CONFIRM.INF, empty without one
};

// Checks the name, lets the wizard initialise and take its steps, sets the
// host's macros, and expands the wizard's templates into `parent`/`name`,
// which must not exist yet or be an empty folder. Nothing is written when
// the name, the folder, the list or a template is refused.
Result<GeneratedProject> GenerateProject(const WizardModule& module, const std::string& name,
                                         const std::filesystem::path& parent);

}  // namespace qvnwiz
