// The pages of a Tremolux module's own sheet: the option card fitted in a
// Tqm10, Tqm10A or Tqm10H (by the page's type code 112, 113 or 114) and the
// Tqm14's excitation source. Each takes the module through SetObject.
#pragma once

#include <memory>

#include "sheets/field_table_page.h"

namespace explorer::sheets {

// Null for a type code that names no Tqm10 module.
std::unique_ptr<FieldTablePage> ModuleOptionCardPage(int type);
std::unique_ptr<FieldTablePage> Tqm14ExcitationPage();

}  // namespace explorer::sheets
