#include "module/module_info.h"

namespace quendo {

const char* ModuleVersion() { return kModuleVersion; }

}  // namespace quendo
