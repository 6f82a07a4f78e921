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

void CBriselDoc::OnSaveDocument(const std::filesystem::path& path, LONG selectedAcq) {
  m_strPathName = path.string();
  ui::ArchiveWriter archive;
  Serialize(archive, selectedAcq);
  ui::WriteArchiveFile(path, archive.Bytes());
}

void CBriselDoc::Serialize(ui::ArchiveWriter& archive, LONG selectedAcq) {
  if (m_pTreeView != nullptr) {
    if (auto files = m_pTreeView->WriteAcquisitionFiles(m_strPathName)) m_acqFiles = std::move(*files);
  }
  try {
    WriteProjectFile(archive, ProjectFileContents{m_acqFiles, selectedAcq});
  } catch (const std::length_error&) {
    // A path too long for the format ends the project file there; what was
    // written before it stays, as with any other failure while storing.
  }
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
  if (!m_pAcq) return;
  if (m_bReadings) sendToAllViews(HINT_READINGS_OFF);
  BOOL active = FALSE;
  com::ThrowIfFailed(m_pAcq->get_Active(&active), m_pAcq);
  if (active) com::ThrowIfFailed(m_pAcq->Disarm(), m_pAcq);
}

}  // namespace explorer
