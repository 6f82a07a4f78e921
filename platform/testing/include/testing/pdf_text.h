// The text of a PDF file as poppler's pdftotext reads it, page after page,
// with each line's words kept in their places; empty when it cannot be read.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/command_run.h"

namespace test_support {

inline std::string PdfText(const std::string& path) {
  const CommandRun run = RunCommand("pdftotext -layout '" + path + "' - 2>/dev/null");
  return run.status == 0 ? run.output : std::string();
}

// One word of a PDF page as poppler's pdftotext places it, in points.
struct PdfWord {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string text;
};

// Every word of the file with its box, page after page; empty when the file
// cannot be read.
inline std::vector<PdfWord> PdfWords(const std::string& path) {
  const CommandRun run = RunCommand("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<PdfWord> words;
  if (run.status != 0) return words;
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch match;
    if (!std::regex_search(line, match, word)) continue;
    words.push_back({page, std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]), match[5]});
  }
  return words;
}

}  // namespace test_support
