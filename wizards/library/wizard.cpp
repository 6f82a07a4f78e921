// The code wizard: one source, built once per wizard (Gorvath, Pinnoch).
// QVN_WIZARD_MODULE names the build ("GORVATH.AWX"); the templates come from
// the build's generated resource table.
#include <algorithm>
#include <cctype>
#include <string>

#include "wizard_host/custom_app_wiz.h"

#ifndef QVN_WIZARD_MODULE
#error "QVN_WIZARD_MODULE names the wizard's build"
#endif

#define QVN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

class QvnWizAppWiz final : public qvnwiz::CustomAppWiz {
 public:
  void InitCustomAppWiz() override {
    qvnwiz::SetNumberOfSteps(0);
    m_Dictionary.insert_or_assign("HELP", std::string("1"));
  }

  void ExitCustomAppWiz() override {}

  // No pages: the one step derives the document macros from the project
  // name and lets the host generate.
  qvnwiz::AppWizStepDlg* Next(qvnwiz::AppWizStepDlg*) override {
    const std::string root = m_Dictionary["root"];
    m_Dictionary["Doc"] = root.substr(0, 6);
    m_Dictionary["DOC"] = Upper(m_Dictionary["Doc"]);
    std::string type = root.substr(0, 4);
    type.resize(4, ' ');
    m_Dictionary["MAC_TYPE"] = Upper(type);
    return nullptr;
  }
};

// The library's lifetime: the wizard object lives from load to unload.
struct WizardLibrary {
  WizardLibrary() {
    qvnwiz::Trace(QVN_WIZARD_MODULE " Initializing!\n");
    qvnwiz::SetCustomAppWizClass(&wizard);
  }
  ~WizardLibrary() {
    qvnwiz::Trace(QVN_WIZARD_MODULE " Terminating!\n");
    if (qvnwiz::RegisteredWizard() == &wizard) qvnwiz::SetCustomAppWizClass(nullptr);
  }
  QvnWizAppWiz wizard;
};

WizardLibrary library;

}  // namespace

// The build's templates (generated from the template folder).
extern const QvnTemplateResource kQvnTemplates[];
extern const std::size_t kQvnTemplateCount;

QVN_EXPORT const QvnTemplateResource* QvnWizardTemplates(std::size_t* count) {
  if (count) *count = kQvnTemplateCount;
  return kQvnTemplates;
}
