// The explorer's document: one project. The project file holds only the
// paths of the acquisition files and the selected acquisition's position;
// the acquisitions themselves live in XML files beside it, written through
// the view that owns the system object when the project is saved. The
// document also carries what the views share: the current acquisition and
// the readings column's flag and acquisition.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "document/acquisition_files.h"
#include "document/project_file.h"
#include "document/view_hints.h"
#include "quendo/acquisition.h"
#include "ui/archive.h"

namespace explorer {

// The title of a project that has no file yet (the document's new-file name).
inline constexpr const char* kUntitledProject = "Brisel1";
// The step of letting go of acquisitions, shown in its progress window.
inline constexpr const char* kGivingBackTheDevices = "Giving back the devices...";

class CBriselDoc {
 public:
  // The project file's name, or kUntitledProject before it has one.
  std::string GetTitle() const;

  using SendHint = std::function<void(ViewHint)>;

  // Reads the project file. A file that cannot be read as a whole throws
  // ui::FileException and leaves the document as it was. Otherwise the
  // project opens, m_strPathName becomes `path`, and the answer says how
  // far reading got: an empty file or one with another magic opens with no
  // acquisition files, a damaged one with the paths read before the damage
  // (the program opens only a whole project: see CBriselApp).
  ProjectFileRead::Status OnOpenDocument(const std::filesystem::path& path, std::string* readError = nullptr);

  // The acquisition files are written first, named after `path` (Save As),
  // then the project file replaces the previous one in one step, with
  // `selectedAcq`, the current position of the toolbar's acquisition box (-1
  // when it has none); m_strPathName becomes `path`. Answers false, with the
  // project file and m_strPathName as they were, when an acquisition could
  // not be saved (its failure already shown). A write failure of the project
  // file throws ui::FileException, also with m_strPathName as it was.
  bool OnSaveDocument(const std::filesystem::path& path, LONG selectedAcq);

  // The archive's halves of the project file. Storing lets the tree view
  // write the acquisition files beside `projectPath` first and answers false
  // when it could not, having stored nothing. Without a tree view the
  // previous list is stored. Listed files that failed to load are never
  // written over and stay listed after the ones written.
  bool Serialize(ui::ArchiveWriter& archive, LONG selectedAcq, const std::string& projectPath);
  ProjectFileRead::Status Serialize(ui::ArchiveReader& archive, std::string* readError = nullptr);

  // The drop-down list of the toolbar's acquisition box closed.
  void OnAcquisitionCloseUp(const SendHint& sendToAllViews) const;
  // Before the project closes: turns the readings column off and disarms
  // the current acquisition and every watched run that is active, so that
  // no run outlives its project and every device is given back; the views
  // hear HINT_DISARM when a run ended. The disarms go off the window's
  // thread with their progress. A COM failure throws com::ComError to the
  // caller.
  void CloseAcquisition(const SendHint& sendToAllViews);
  // Every acquisition of the project (the system's that holds the current one).
  std::vector<CComPtr<IAcq>> ProjectAcquisitions() const;
  // Lets go of `acquisitions` off the window's thread, with its progress
  // under `caption`: the last reference to an acquisition gives its devices
  // back, and waits for a run's release still under way (seconds on a late
  // unit).
  static void LetGoOffThread(std::vector<CComPtr<IAcq>> acquisitions, const std::string& caption);
  // Before the program ends: every device of the project's acquisitions
  // that the user locked gives its unit back, off the window's thread with
  // its progress (a late unit takes seconds to close). A COM failure throws
  // com::ComError to the caller.
  void ReleaseLockedDevices();
  // Before `acq` leaves the project: readings on it end, a run of it is
  // disarmed and its watch dropped, so that nothing of it keeps a device or
  // reaches the views later; when no other run is watched, the views hear
  // HINT_DISARM as after a Disarm. A COM failure throws com::ComError, with
  // the watch kept (the acquisition is not to be removed then).
  void EndRunsOf(IAcq* acq, const SendHint& sendToAllViews);
  void SetAcquisition(IAcq* acq) { m_pAcq = acq; }

  // The runs the data view watches, oldest first: each acquisition armed
  // through it stays here until its run has ended and its scans are fetched.
  void WatchRun(IAcq* acq);
  void EndWatch(IAcq* acq);
  const std::vector<CComPtr<IAcq>>& WatchedRuns() const { return watchedRuns_; }

  // Changed since it was opened or saved: the user is asked before it closes.
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  bool IsModified() const { return modified_; }

  CComPtr<IAcq> m_pAcq;
  LONG m_nSelectedAcq = kNoSelectedAcquisition;
  bool m_bReadings = false;
  // The acquisition the readings column runs on while m_bReadings is set:
  // the one that was current when it was switched on.
  CComPtr<IAcq> readingsAcq_;
  IAcquisitionFileWriter* m_pTreeView = nullptr;
  std::string m_strPathName;
  std::vector<std::string> m_acqFiles;
  // Listed acquisition files the tree view could not load.
  std::vector<std::string> unloadedAcqFiles_;
  bool modified_ = false;

 private:
  std::vector<CComPtr<IAcq>> watchedRuns_;
};

}  // namespace explorer
