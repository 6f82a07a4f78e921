/*
 * Turns a loaded wizard and a project name into a folder of files. The name and target are checked
 * first, then the wizard completes its macro dictionary, and the expanded template list decides
 * which folders and files there are. All contents are built in memory before the first folder is
 * created, so a bad template, macro or destination leaves the disk untouched.
 */
#include "wizard_host/generate.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "wizard_host/macro_expand.h"
#include "wizard_host/project_name.h"
#include "wizard_host/template_list.h"

namespace qvnwiz {
namespace {

constexpr const char* kTemplateList = "NEWPROJ.INF";
constexpr const char* kConfirmation = "CONFIRM.INF";

struct PlannedFile {
  std::string path;  // relative, '/' separated
  std::string content;
};

std::string_view TextOf(const QvnTemplateResource& resource) {
  return {reinterpret_cast<const char*>(resource.data), resource.size};
}

// A relative path inside the project: no empty, "." or ".." part, no root.
bool StaysInside(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // The <= gives a trailing slash its own empty part: in "res/" the second round starts at 4,
  // equal to the size, finds "" and refuses the path.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsEmptyFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // With the error_code overloads a folder that cannot be read counts as not empty instead of
  // throwing.
  return std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error) && !error;
}

}  // namespace

Result<GeneratedProject> GenerateProject(const WizardModule& module, const std::string& name,
                                         const std::filesystem::path& parent) {
  using R = Result<GeneratedProject>;
  if (auto refused = ProjectNameError(name)) return R::Fail(*refused);
  const std::filesystem::path folder = parent / name;
  // symlink_status does not follow links, so a dangling link counts as existing and is refused
  // too.
  if (std::filesystem::exists(std::filesystem::symlink_status(folder)) && !IsEmptyFolder(folder)) {
    return R::Fail("the folder " + folder.string() + " already exists and is not empty");
  }

  CustomAppWiz& wizard = module.Wizard();
  wizard.InitCustomAppWiz();
  // Set after InitCustomAppWiz, so the host's values win over equal names, and before Next, where
  // a wizard derives further macros from "root".
  for (auto& [macro, text] : HostMacros(name)) wizard.m_Dictionary[macro] = text;
  // The wizards here have no pages: the first Next already ends the steps.
  for (AppWizStepDlg* step = wizard.Next(nullptr); step; step = wizard.Next(step)) {
  }
  const MacroDictionary& macros = wizard.m_Dictionary;

  const QvnTemplateResource* listResource = module.FindTemplate(kTemplateList);
  if (!listResource) return R::Fail("the wizard carries no template list (NEWPROJ.INF)");
  // The list is a template itself: its macros are resolved before parsing, so a destination may
  // contain the project name.
  const Result<std::string> listText = ExpandMacros(TextOf(*listResource), macros);
  if (!listText.ok()) return R::Fail("NEWPROJ.INF: " + listText.error);
  const Result<TemplateList> list = ParseTemplateList(listText.value);
  if (!list.ok()) return R::Fail(list.error);

  for (const std::string& sub : list.value.folders) {
    // One level only: "res" passes, "res/icons" does not. The plain create_directory below relies
    // on this.
    if (!StaysInside(sub) || sub.find('/') != std::string::npos) return R::Fail("the folder \"" + sub + "\" of the template list leaves the project");
  }
  std::vector<PlannedFile> planned;
  for (const TemplateEntry& entry : list.value.entries) {
    std::string path = entry.destination;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!StaysInside(path)) return R::Fail("the destination \"" + entry.destination + "\" leaves the project");
    const std::size_t slash = path.rfind('/');
    // "res\app.rc" has become "res/app.rc", so "res" must be among the listed folders, spelled in
    // the same case. A file at the top level needs no folder line.
    if (slash != std::string::npos &&
        std::find(list.value.folders.begin(), list.value.folders.end(), path.substr(0, slash)) == list.value.folders.end()) {
      return R::Fail("the destination \"" + path + "\" lies in a folder the template list does not create");
    }
    const QvnTemplateResource* resource = module.FindTemplate(entry.resource);
    if (!resource) return R::Fail("the wizard carries no template " + entry.resource);
    if (entry.binary) {
      // Binary templates are taken byte for byte, so a "$$" inside them is never read as a macro.
      planned.push_back({path, std::string(TextOf(*resource))});
      continue;
    }
    Result<std::string> text = ExpandMacros(TextOf(*resource), macros);
    if (!text.ok()) return R::Fail(entry.resource + ": " + text.error);
    planned.push_back({path, std::move(text.value)});
  }

  GeneratedProject project;
  project.folder = folder;
  // The confirmation is optional; without it the text stays empty.
  if (const QvnTemplateResource* confirm = module.FindTemplate(kConfirmation)) {
    Result<std::string> text = ExpandMacros(TextOf(*confirm), macros);
    if (!text.ok()) return R::Fail(std::string(kConfirmation) + ": " + text.error);
    project.confirmation = std::move(text.value);
  }

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const std::string& sub : list.value.folders) {
    // After a failure the remaining folders are skipped, which keeps the first error for the
    // message.
    if (!error) std::filesystem::create_directory(folder / sub, error);
  }
  if (error) return R::Fail("cannot create " + folder.string() + ": " + error.message());
  for (const PlannedFile& file : planned) {
    std::ofstream out(folder / file.path, std::ios::binary | std::ios::trunc);
    out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
    // A stream that failed to open or to write stays failed, so this one test covers opening,
    // writing and flushing.
    if (!out.flush()) return R::Fail("cannot write " + (folder / file.path).string());
    project.files.push_back(file.path);
  }
  wizard.ExitCustomAppWiz();
  return {std::move(project), {}};
}

}  // namespace qvnwiz
