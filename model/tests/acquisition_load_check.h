// The two promises LoadAcq makes about any file, checked the same way by the
// model's tests and by the saved-acquisition fuzz target:
// - a load that fails leaves the system as it was: as many acquisitions,
//   each saving to the same text as before;
// - a load that succeeds gives an acquisition that saves, and what it saves
//   loads back and saves to the same text again.
// Texts are compared from the Acquisition element on: the header carries the
// time of saving. Uses only the model's public interfaces and no test
// framework, so a fuzz target can call it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "quendo/system.h"

namespace acquisition_test {

// A saved file's text from its Acquisition element on; empty when unreadable.
inline std::string SavedAcquisitionText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t start = text.find("<Acquisition");
  return start == std::string::npos ? std::string() : text.substr(start);
}

struct LoadCheck {
  HRESULT result = E_FAIL;  // what LoadAcq answered
  std::string broken;       // which promise failed and how; empty when both hold
};

class AcquisitionLoadChecker {
 public:
  // `folder` takes the checker's own files (saved.xml, again.xml, before-<n>.xml).
  AcquisitionLoadChecker(IVyxSystem* system, std::filesystem::path folder)
      : system_(system), folder_(std::move(folder)) {}

  // Loads `file` and checks the promise that applies. A successful load's
  // acquisitions are removed again, so the system ends as it began.
  LoadCheck Check(const std::filesystem::path& file) {
    LoadCheck check;
    const LONG countBefore = Count();
    const std::vector<std::string> before = SaveAll();
    CComPtr<IAcq> loaded;
    check.result = system_->LoadAcq(Bstr(file), &loaded);
    if (FAILED(check.result)) {
      if (loaded) check.broken = "a failed load handed out an acquisition";
      else if (Count() != countBefore) check.broken = "a failed load changed the number of acquisitions";
      else if (SaveAll() != before) check.broken = "a failed load changed an acquisition";
      return check;
    }
    if (Count() != countBefore + 1) {
      check.broken = "a successful load did not add one acquisition";
      return check;
    }
    check.broken = CheckRoundTrip(countBefore + 1);
    while (Count() > countBefore) system_->RemoveByIndex(Count());
    return check;
  }

 private:
  std::string CheckRoundTrip(LONG index) {
    const std::filesystem::path saved = folder_ / "saved.xml";
    const std::filesystem::path again = folder_ / "again.xml";
    if (system_->SaveAcq(index, Bstr(saved)) != S_OK) return "the loaded acquisition does not save";
    CComPtr<IAcq> reloaded;
    if (system_->LoadAcq(Bstr(saved), &reloaded) != S_OK) return "what the loaded acquisition saved does not load";
    if (system_->SaveAcq(Count(), Bstr(again)) != S_OK) return "the reloaded acquisition does not save";
    const std::string first = SavedAcquisitionText(saved);
    const std::string second = SavedAcquisitionText(again);
    if (first.empty() || first != second)
      return "saving, loading and saving again changed the file:\n" + first + "\n---\n" + second;
    return {};
  }

  std::vector<std::string> SaveAll() {
    std::vector<std::string> texts;
    for (LONG i = 1; i <= Count(); ++i) {
      const std::filesystem::path file = folder_ / ("before-" + std::to_string(i) + ".xml");
      texts.push_back(system_->SaveAcq(i, Bstr(file)) == S_OK ? SavedAcquisitionText(file) : "(does not save)");
    }
    return texts;
  }

  LONG Count() {
    LONG count = -1;
    system_->get_Count(&count);
    return count;
  }

  static CComBSTR Bstr(const std::filesystem::path& file) { return CComBSTR::FromUtf8(file.string()); }

  IVyxSystem* system_;
  std::filesystem::path folder_;
};

}  // namespace acquisition_test
