/*
 * Keeps one project's state and moves it to and from the project file, and ends acquisition runs
 * before a project, an acquisition or the program goes away. Saving goes through the tree view
 * first, because the list of files it answers is what the project file then stores. The closing
 * methods share the current acquisition and the watched runs: they query the model on the calling
 * thread, hand slow device work to CallUnit, and tell the views afterwards through the hint
 * callback.
 */
#include "document/brisel_doc.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "com/com_error.h"
#include "com/model_client.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "ui/archive_file.h"
#include "unit_call.h"

namespace explorer {

std::string CBriselDoc::GetTitle() const {
  return m_strPathName.empty() ? kUntitledProject : std::filesystem::path(m_strPathName).filename().string();
}

ProjectFileRead::Status CBriselDoc::OnOpenDocument(const std::filesystem::path& path, std::string* readError) {
  const std::vector<BYTE> bytes = ui::ReadArchiveFile(path);
  ui::ArchiveReader archive(bytes);
  const ProjectFileRead::Status status = Serialize(archive, readError);
  // Set whatever the status is, since only a throw from the file read above leaves the old path in
  // place.
  m_strPathName = path.string();
  return status;
}

bool CBriselDoc::OnSaveDocument(const std::filesystem::path& path, LONG selectedAcq) {
  ui::ArchiveWriter archive;
  // The archive is filled in memory, so a false answer here comes before anything touches the
  // project file on disk.
  if (!Serialize(archive, selectedAcq, path.string())) return false;
  ui::WriteArchiveFile(path, archive.Bytes());
  m_strPathName = path.string();
  return true;
}

bool CBriselDoc::Serialize(ui::ArchiveWriter& archive, LONG selectedAcq, const std::string& projectPath) {
  if (m_pTreeView != nullptr) {
    auto files = m_pTreeView->WriteAcquisitionFiles(projectPath, unloadedAcqFiles_);
    if (!files) return false;
    // Written files come first, so the list need not follow the numbers in the names: with p_1.xml
    // unloaded and two acquisitions saved, it is p_0, p_2, p_1.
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
  if (read.status == ProjectFileRead::Status::Complete || read.status == ProjectFileRead::Status::Damaged) {
    m_acqFiles = std::move(read.contents.acqFiles);
  }
  // The selected position is the last field of the file, so it has been read only when the status
  // is Complete; otherwise the previous value stands.
  if (read.status == ProjectFileRead::Status::Complete) m_nSelectedAcq = read.contents.selectedAcq;
  if (readError != nullptr) *readError = std::move(read.error);
  return read.status;
}

void CBriselDoc::OnAcquisitionCloseUp(const SendHint& sendToAllViews) const { sendToAllViews(HINT_ACQ_SELECTED); }

namespace {

// Answers whether it was armed.
bool DisarmIfActive(IAcq* acq) {
  // Asking first makes a repeated call on an acquisition that already reports inactive harmless:
  // it sends no second Disarm.
  BOOL active = FALSE;
  com::ThrowIfFailed(acq->get_Active(&active), acq);
  if (active) com::ThrowIfFailed(acq->Disarm(), acq);
  return active != FALSE;
}

}  // namespace

void CBriselDoc::CloseAcquisition(const SendHint& sendToAllViews) {
  // The readings end whichever acquisition they run on.
  if (m_bReadings) sendToAllViews(HINT_READINGS_OFF);
  // Runs armed on an acquisition that is no longer the current one as well.
  const std::vector<CComPtr<IAcq>> runs = std::exchange(watchedRuns_, {});
  // A watched run counts as ended even if its acquisition is already inactive, so the views still
  // hear the hint.
  bool ended = !runs.empty();
  BOOL active = FALSE;
  if (m_pAcq) com::ThrowIfFailed(m_pAcq->get_Active(&active), m_pAcq);
  if (ended || active) {
    // A disarm is an exchange with each unit: seconds on a late one.
    const CComPtr<IAcq> current = m_pAcq;
    // The step writes `ended` by reference and it is read right after, so this relies on CallUnit
    // returning only once the step has run.
    CallUnit("Closing the project", {{"Disarming the acquisitions...", [&] {
                                        for (const CComPtr<IAcq>& run : runs) DisarmIfActive(run);
                                        // The current acquisition may also be among the watched
                                        // runs; the loop has then disarmed it already and its
                                        // active state is asked again here.
                                        if (current && DisarmIfActive(current)) ended = true;
                                      }}});
  }
  if (ended) sendToAllViews(HINT_DISARM);
}

std::vector<CComPtr<IAcq>> CBriselDoc::ProjectAcquisitions() const {
  std::vector<CComPtr<IAcq>> acquisitions;
  if (!m_pAcq) return acquisitions;
  const CComPtr<IVyxSystem> system = com::Get<CComPtr<IVyxBase>>(m_pAcq, &IAcq::get_Parent).As<IVyxSystem>();
  // Without a system to list from, the current acquisition stands for the whole project.
  if (!system) return {m_pAcq};
  // The model's collections count from 1.
  for (LONG a = 1; a <= com::CountOf(system); ++a) {
    if (const CComPtr<IAcq> acq = com::ItemOf(system, a).As<IAcq>()) acquisitions.push_back(acq);
  }
  return acquisitions;
}

void CBriselDoc::LetGoOffThread(std::vector<CComPtr<IAcq>> acquisitions, const std::string& caption) {
  if (acquisitions.empty()) return;
  // Clearing inside the step drops the references there. Callers must move theirs in: a copy kept
  // outside would hold the acquisitions alive past this step.
  CallUnit(caption, {{kGivingBackTheDevices, [&] { acquisitions.clear(); }}});
}

void CBriselDoc::ReleaseLockedDevices() {
  if (!m_pAcq) return;
  const CComPtr<IVyxSystem> system = com::Get<CComPtr<IVyxBase>>(m_pAcq, &IAcq::get_Parent).As<IVyxSystem>();
  if (!system) return;
  // The locked devices are collected first, so that no progress window appears when there are
  // none.
  std::vector<CComPtr<IDeviceNoExpansion>> locked;
  for (LONG a = 1; a <= com::CountOf(system); ++a) {
    const auto devices = com::Get<CComPtr<IDevices>>(com::ItemOf(system, a), &IAcq::get_Devices);
    for (LONG d = 1; d <= com::CountOf(devices); ++d) {
      const CComPtr<IDeviceNoExpansion> device = com::ItemOf(devices, d).As<IDeviceNoExpansion>();
      // Any non-zero value counts as locked, not just VARIANT_TRUE.
      if (device && (com::Get<VARIANT_BOOL>(device, &IDeviceNoExpansion::get_ManualLock) & 0xFFFF) != 0) {
        locked.push_back(device);
      }
    }
  }
  if (locked.empty()) return;
  CallUnit("Closing the devices", {{"Giving back the devices that were locked...", [&] {
                                      for (const CComPtr<IDeviceNoExpansion>& device : locked) {
                                        com::ThrowIfFailed(device->put_ManualLock(VARIANT_FALSE), device);
                                      }
                                    }}});
}

void CBriselDoc::EndRunsOf(IAcq* acq, const SendHint& sendToAllViews) {
  if (!acq) return;
  if (m_bReadings && readingsAcq_.IsEqualObject(acq)) sendToAllViews(HINT_READINGS_OFF);
  // Noted before EndWatch removes the entry, because the hint at the end depends on it.
  const bool watched = std::any_of(watchedRuns_.begin(), watchedRuns_.end(),
                                   [acq](const CComPtr<IAcq>& run) { return run.IsEqualObject(acq); });
  BOOL active = FALSE;
  com::ThrowIfFailed(acq->get_Active(&active), acq);
  bool armed = false;
  if (active) {
    // A disarm is an exchange with each unit: seconds on a late one.
    const std::string name = com::NameOf(CComPtr<IAcq>(acq)).ToUtf8();
    CallUnit("Disarming " + name, {{"Disarming " + name + "...", [&] { armed = DisarmIfActive(acq); }}});
  }
  // With A and B watched, ending A leaves B in the list and no hint goes out; ending B then
  // empties it and the views are told.
  EndWatch(acq);
  // The views leave the armed state as after Disarm, unless another run goes on.
  if ((watched || armed) && watchedRuns_.empty()) sendToAllViews(HINT_DISARM);
}

void CBriselDoc::WatchRun(IAcq* acq) {
  // Null and an acquisition already watched are ignored, so each run appears once. Identity is
  // asked of the object, since one COM object can be reached through different interface pointers.
  if (acq && std::none_of(watchedRuns_.begin(), watchedRuns_.end(),
                          [acq](const CComPtr<IAcq>& run) { return run.IsEqualObject(acq); })) {
    watchedRuns_.emplace_back(acq);
  }
}

void CBriselDoc::EndWatch(IAcq* acq) {
  std::erase_if(watchedRuns_, [acq](const CComPtr<IAcq>& run) { return run.IsEqualObject(acq); });
}

}  // namespace explorer
