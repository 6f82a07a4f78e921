/*
 * Walks the system's acquisitions in order, gives each the next file name that is not reserved and
 * saves it there. The writer class wraps this walk and turns a thrown COM error into an empty
 * optional.
 */
#include "document/acquisition_files.h"

#include <algorithm>

#include "com/ccombstr.h"
#include "com/com_error.h"
#include "document/acquisition_file_names.h"
#include "ui/display_com_error.h"

namespace explorer {

std::vector<std::string> SaveAcquisitionFiles(IVyxSystem* system, std::string_view projectPath,
                                              const std::vector<std::string>& untouchable) {
  const std::string base = ProjectBaseName(projectPath);
  LONG count = 0;
  com::ThrowIfFailed(system->get_Count(&count), system);
  std::vector<std::string> files;
  int position = 0;
  const auto nextFreeName = [&] {
    for (;;) {
      // The position also advances past a reserved name: with base "p" and "p_1.xml" untouchable,
      // three acquisitions get p_0, p_2 and p_3.
      std::string name = AcquisitionFileName(base, position++);
      if (std::find(untouchable.begin(), untouchable.end(), name) == untouchable.end()) return name;
    }
  };
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IAcq> acq;
    com::ThrowIfFailed(system->get_Item(i + 1, &acq), system);
    LONG index = 0;
    com::ThrowIfFailed(acq->get_Index(&index), acq);
    std::string name = nextFreeName();
    com::ThrowIfFailed(system->SaveAcq(index, CComBSTR::FromUtf8(name)), system);
    files.push_back(std::move(name));
  }
  return files;
}

std::optional<std::vector<std::string>> SystemAcquisitionFileWriter::WriteAcquisitionFiles(
    std::string_view projectPath, const std::vector<std::string>& untouchable) {
  std::optional<std::vector<std::string>> files;
  // The assignment happens only when every save succeeded, so a throw leaves `files` empty.
  ui::CatchComError([&] { files = SaveAcquisitionFiles(system_.Get(), projectPath, untouchable); });
  return files;
}

}  // namespace explorer
