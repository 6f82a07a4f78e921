#include "document/brisel_doc.h"

#include <stdexcept>

#include "com/com_error.h"
#include "ui/archive_file.h"

namespace explorer {

ProjectFileRead::Status CBriselDoc::OnOpenDocument(const std::filesystem::path& path, std::string* readError) {
  const std::vector<BYTE> bytes = ui::ReadArchiveFile(path);
  ui::ArchiveReader archive(bytes);
  const ProjectFileRead::Status status = Serialize(archive, readError);
  m_strPathName = path.string();
  return status;
}

bool CBriselDoc::OnSaveDocument(const std::filesystem::path& path, LONG selectedAcq) {
  ui::ArchiveWriter archive;
  if (!Serialize(archive, selectedAcq, path.string())) return false;
  ui::WriteArchiveFile(path, archive.Bytes());
  m_strPathName = path.string();
  return true;
}

bool CBriselDoc::Serialize(ui::ArchiveWriter& archive, LONG selectedAcq, const std::string& projectPath) {
  if (m_pTreeView != nullptr) {
    auto files = m_pTreeView->WriteAcquisitionFiles(projectPath, unloadedAcqFiles_);
    if (!files) return false;
    files->insert(files->end(), unloadedAcqFiles_.begin(), unloadedAcqFiles_.end());
    m_acqFiles = std::move(*files);
  }
  try {
    WriteProjectFile(archive, ProjectFileContents{m_acqFiles, selectedAcq});
  } catch (const std::length_error&) {
    // A path too long for the format ends the project file there; what was
    // written before it stays.
  }
  return true;
}

ProjectFileRead::Status CBriselDoc::Serialize(ui::ArchiveReader& archive, std::string* readError) {
  ProjectFileRead read = ReadProjectFile(archive);
  if (read.status != ProjectFileRead::Status::OtherMagic) m_acqFiles = std::move(read.contents.acqFiles);
  if (read.status == ProjectFileRead::Status::Complete) m_nSelectedAcq = read.contents.selectedAcq;
  if (readError != nullptr) *readError = std::move(read.error);
  return read.status;
}

void CBriselDoc::OnAcquisitionCloseUp(const SendHint& sendToAllViews) const { sendToAllViews(HINT_ACQ_SELECTED); }

void CBriselDoc::CloseAcquisition(const SendHint& sendToAllViews) {
  // The readings end whichever acquisition they run on.
  if (m_bReadings) sendToAllViews(HINT_READINGS_OFF);
  if (!m_pAcq) return;
  BOOL active = FALSE;
  com::ThrowIfFailed(m_pAcq->get_Active(&active), m_pAcq);
  if (active) com::ThrowIfFailed(m_pAcq->Disarm(), m_pAcq);
}

}  // namespace explorer
