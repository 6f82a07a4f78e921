// What a code-wizard library sees of the wizard host: the wizard object it
// registers, the two host calls it makes, and the table of its templates.
//
// A wizard library links the host library. When it is loaded it registers
// its one wizard object (SetCustomAppWizClass); the host then initialises
// it, puts the project's macros into its dictionary, asks for its next
// step, and expands the library's templates (QvnWizardTemplates) into the
// new project.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qvnwiz {

// Template macros by name, case-sensitive ("Doc" and "DOC" differ).
using MacroDictionary = std::map<std::string, std::string>;

// A page the wizard offers. The wizards here have none.
class AppWizStepDlg;

class CustomAppWiz {
 public:
  virtual ~CustomAppWiz();
  // The host's defaults do nothing and offer no step.
  virtual void InitCustomAppWiz();
  virtual void ExitCustomAppWiz();
  // The step after `current` (null: the first); null when the host may
  // generate the project.
  virtual AppWizStepDlg* Next(AppWizStepDlg* current);

  MacroDictionary m_Dictionary;
};

// Called by a wizard library as it is loaded (null as it is unloaded).
void SetCustomAppWizClass(CustomAppWiz* wizard);
// The number of pages the wizard shows; called from InitCustomAppWiz.
void SetNumberOfSteps(int steps);
// A debug trace: kept in the host's trace log, and written to stderr when
// QUENDO_WIZARD_TRACE is set.
void Trace(std::string_view text);

// For the host and tests.
CustomAppWiz* RegisteredWizard();
int NumberOfSteps();
std::vector<std::string> TraceLog();
void ClearTraceLog();

}  // namespace qvnwiz

// One template file carried by a wizard library, under its upper-case
// resource name ("NEWPROJ.INF", "ROOT.CPP").
struct QvnTemplateResource {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Exported by every wizard library: its templates.
extern "C" using QvnWizardTemplatesFn = const QvnTemplateResource* (*)(std::size_t* count);
inline constexpr const char* kQvnWizardTemplatesSymbol = "QvnWizardTemplates";
