/*
 * Finds a wizard library by built-in name or by path, loads it and gives access to its wizard
 * object and templates. The library registers its wizard while dlopen runs, so Load clears the
 * registration just before and reads it just after. The module owns the library handle; the wizard
 * and the templates belong to the library and must not be used once the module is destroyed.
 */
#include "wizard_host/wizard_module.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

namespace qvnwiz {
namespace {

// The wizards built here; their files lie beside the host library.
constexpr const char* kBuiltWizards[] = {"Gorvath", "Pinnoch"};
constexpr const char* kWizardSuffix = ".awx";

std::filesystem::path HostFolder() {
  Dl_info info{};
  // dladdr tells which file holds this function, so the wizards are found beside the host library
  // whatever the current folder is.
  if (!dladdr(reinterpret_cast<void*>(&BuiltWizardPath), &info) || !info.dli_fname) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

bool IsRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::filesystem::path BuiltWizardPath(std::string_view name) {
  for (const char* known : kBuiltWizards) {
    // The lengths are compared first because strncasecmp alone would accept a prefix such as
    // "Gor".
    if (name.size() == std::string_view(known).size() && strncasecmp(known, name.data(), name.size()) == 0) {
      // Uses the table's spelling, so "gorvath" still finds Gorvath.awx.
      return HostFolder() / (std::string(known) + kWizardSuffix);
    }
  }
  return {};
}

Result<std::shared_ptr<WizardModule>> WizardModule::Load(std::string_view wizard) {
  using R = Result<std::shared_ptr<WizardModule>>;
  // Only a slash makes the argument a path; a wizard file in the current folder has to be given as
  // "./name.awx".
  const bool isPath = wizard.find('/') != std::string_view::npos;
  const std::filesystem::path path = isPath ? std::filesystem::path(wizard) : BuiltWizardPath(wizard);
  if (path.empty()) return R::Fail("no wizard named \"" + std::string(wizard) + "\" (Gorvath or Pinnoch, or a wizard file)");
  if (!IsRegularFile(path)) return R::Fail("the wizard file " + path.string() + " is missing or not a regular file");
  // The wizard registers itself while the library loads, once per load.
  if (void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    // A successful RTLD_NOLOAD adds a reference to the library, which is given back here.
    dlclose(loaded);
    return R::Fail("the wizard " + path.string() + " is already loaded");
  }
  // Without this, a library that registers nothing would seem to own the previous wizard.
  SetCustomAppWizClass(nullptr);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return R::Fail("the wizard " + path.string() + " does not load: " + dlerror());
  CustomAppWiz* registered = RegisteredWizard();
  auto templates = reinterpret_cast<QvnWizardTemplatesFn>(dlsym(handle, kQvnWizardTemplatesSymbol));
  if (!registered || !templates) {
    dlclose(handle);
    return R::Fail("the library " + path.string() + " is not a code wizard (no wizard object or no templates)");
  }
  std::size_t count = 0;
  const QvnTemplateResource* first = templates(&count);
  // A null table counts as empty, whatever count says.
  return {std::shared_ptr<WizardModule>(new WizardModule(handle, registered, {first, first ? count : 0})), {}};
}

WizardModule::~WizardModule() {
  dlclose(handle_);
}

const QvnTemplateResource* WizardModule::FindTemplate(std::string_view name) const {
  // Names match without regard to case, and the first match wins.
  for (const QvnTemplateResource& resource : templates_) {
    const std::string_view own(resource.name);
    if (own.size() == name.size() && strncasecmp(own.data(), name.data(), name.size()) == 0) return &resource;
  }
  return nullptr;
}

}  // namespace qvnwiz
