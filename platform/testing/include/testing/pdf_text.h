// The text of a PDF file as poppler's pdftotext reads it, page after page,
// with each line's words kept in their places; empty when it cannot be read.
#pragma once

#include <string>

#include "testing/command_run.h"

namespace test_support {

inline std::string PdfText(const std::string& path) {
  const CommandRun run = RunCommand("pdftotext -layout '" + path + "' - 2>/dev/null");
  return run.status == 0 ? run.output : std::string();
}

}  // namespace test_support
