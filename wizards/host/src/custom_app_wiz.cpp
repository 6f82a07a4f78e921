/*
 * Keeps the process-wide record that a wizard library fills in while it loads and the host reads
 * back afterwards: the wizard object, the step count and the trace lines. The accessors take the
 * same mutex and return copies, so no caller holds the lock. The wizard is kept as a bare pointer
 * and is never deleted here.
 */
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "wizard_host/custom_app_wiz.h"

namespace qvnwiz {
namespace {

struct HostState {
  std::mutex lock;
  CustomAppWiz* wizard = nullptr;
  int steps = 0;
  std::vector<std::string> traces;
};

HostState& State() {
  // Built on first use, so a library's static constructor can register before anything else has
  // run.
  static HostState state;
  return state;
}

}  // namespace

CustomAppWiz::~CustomAppWiz() = default;
void CustomAppWiz::InitCustomAppWiz() {}
void CustomAppWiz::ExitCustomAppWiz() {}
AppWizStepDlg* CustomAppWiz::Next(AppWizStepDlg*) { return nullptr; }

void SetCustomAppWizClass(CustomAppWiz* wizard) {
  std::lock_guard guard(State().lock);
  State().wizard = wizard;
}

void SetNumberOfSteps(int steps) {
  std::lock_guard guard(State().lock);
  State().steps = steps;
}

void Trace(std::string_view text) {
  // An unset or empty variable only silences stderr; the text is logged either way.
  if (const char* flag = std::getenv("QUENDO_WIZARD_TRACE"); flag && *flag) {
    std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
  }
  std::lock_guard guard(State().lock);
  State().traces.emplace_back(text);
}

CustomAppWiz* RegisteredWizard() {
  std::lock_guard guard(State().lock);
  return State().wizard;
}

int NumberOfSteps() {
  std::lock_guard guard(State().lock);
  return State().steps;
}

std::vector<std::string> TraceLog() {
  std::lock_guard guard(State().lock);
  return State().traces;
}

void ClearTraceLog() {
  std::lock_guard guard(State().lock);
  State().traces.clear();
}

}  // namespace qvnwiz
