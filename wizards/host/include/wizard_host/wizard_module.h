// A loaded code-wizard library: the wizard object it registered and the
// templates it carries. Unloading it destroys the wizard.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "wizard_host/custom_app_wiz.h"
#include "wizard_host/result.h"

namespace qvnwiz {

class WizardModule {
 public:
  // `wizard` is a library file, or the name of a wizard built here
  // ("Gorvath", "Pinnoch", any case), found beside the host library.
  static Result<std::shared_ptr<WizardModule>> Load(std::string_view wizard);
  ~WizardModule();
  WizardModule(const WizardModule&) = delete;
  WizardModule& operator=(const WizardModule&) = delete;

  CustomAppWiz& Wizard() const { return *wizard_; }
  std::span<const QvnTemplateResource> Templates() const { return templates_; }
  // By resource name, without regard to case; null when missing.
  const QvnTemplateResource* FindTemplate(std::string_view name) const;

 private:
  WizardModule(void* handle, CustomAppWiz* wizard, std::span<const QvnTemplateResource> templates)
      : handle_(handle), wizard_(wizard), templates_(templates) {}

  void* handle_;
  CustomAppWiz* wizard_;
  std::span<const QvnTemplateResource> templates_;
};

// The file of a wizard built here, by its name; empty for an unknown name.
std::filesystem::path BuiltWizardPath(std::string_view name);

}  // namespace qvnwiz
