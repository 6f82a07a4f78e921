// Saving a project's acquisitions: each acquisition of the system goes to an
// XML file of its own beside the project file, named after the project.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/com_ptr.h"
#include "quendo/system.h"

namespace explorer {

// What the document asks, when the project is stored, of the view that owns
// the system object.
class IAcquisitionFileWriter {
 public:
  // Writes every acquisition beside `projectPath` and answers the files
  // written, in the acquisitions' order; nullopt when one could not be saved
  // (its failure already shown; the ones before it stay written). A name in
  // `untouchable` is never written: the next free position is used instead.
  virtual std::optional<std::vector<std::string>> WriteAcquisitionFiles(
      std::string_view projectPath, const std::vector<std::string>& untouchable) = 0;

 protected:
  ~IAcquisitionFileWriter() = default;
};

// Acquisition i (from 0, in the system's order) goes to
// AcquisitionFileName(ProjectBaseName(projectPath), p) through
// IVyxSystem::SaveAcq, where p counts from 0 and skips the names in
// `untouchable` (p == i when it is empty). Throws com::ComError at the first
// failing call.
std::vector<std::string> SaveAcquisitionFiles(IVyxSystem* system, std::string_view projectPath,
                                              const std::vector<std::string>& untouchable = {});

// The writer over one system object; a failure is shown with DisplayComError.
class SystemAcquisitionFileWriter final : public IAcquisitionFileWriter {
 public:
  explicit SystemAcquisitionFileWriter(CComPtr<IVyxSystem> system) : system_(std::move(system)) {}
  std::optional<std::vector<std::string>> WriteAcquisitionFiles(std::string_view projectPath,
                                                                const std::vector<std::string>& untouchable) override;

 private:
  CComPtr<IVyxSystem> system_;
};

}  // namespace explorer
