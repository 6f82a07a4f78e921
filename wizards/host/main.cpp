// qvnwiz: runs a code wizard on a new project.
//   qvnwiz <wizard> <project name> [<parent folder>]
// <wizard> is Gorvath (fetch-data sample), Pinnoch (peek-data sample) or a
// wizard file. The project is created in <parent folder>/<project name>.
#include <cstdio>
#include <string>

#include "wizard_host/generate.h"
#include "wizard_host/wizard_module.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: qvnwiz <Gorvath|Pinnoch|wizard file> <project name> [<parent folder>]\n");
    return 2;
  }
  const auto module = qvnwiz::WizardModule::Load(argv[1]);
  if (!module.ok()) {
    std::fprintf(stderr, "qvnwiz: %s\n", module.error.c_str());
    return 1;
  }
  const auto project = qvnwiz::GenerateProject(*module.value, argv[2], argc == 4 ? argv[3] : ".");
  if (!project.ok()) {
    std::fprintf(stderr, "qvnwiz: %s\n", project.error.c_str());
    return 1;
  }
  if (!project.value.confirmation.empty()) std::printf("%s\n", project.value.confirmation.c_str());
  for (const std::string& file : project.value.files) {
    std::printf("  %s\n", (project.value.folder / file).c_str());
  }
  return 0;
}
