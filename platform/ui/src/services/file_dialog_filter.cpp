/*
 * Translates a bar-separated list of labels and patterns into the filter text of a Qt file dialog,
 * and completes a chosen path with a default extension.
 */
#include <filesystem>
#include <vector>

#include "ui/services/file_dialog.h"

namespace ui {
namespace {

// A bar at the very end adds no empty part, but two in a row do: "a|b||" gives "a", "b" and "".
std::vector<std::string> SplitBars(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t bar = text.find('|', start);
    const std::size_t end = bar == std::string_view::npos ? text.size() : bar;
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// "Text|*.txt;*.log||" becomes "Text (*.txt *.log)". A last label without a pattern is dropped.
std::string DialogFilterOf(std::string_view pairs) {
  const std::vector<std::string> parts = SplitBars(pairs);
  std::string filter;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;  // the closing "||"
    std::string patterns = parts[i + 1];
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    if (!filter.empty()) filter += ";;";
    // The dialog takes the patterns from the last parentheses of the entry.
    filter += parts[i] + " (" + patterns + ")";
  }
  return filter;
}

// The extension is given without its dot. Any extension already there is kept, but a leading dot
// does not make one: ".notes" with "txt" becomes ".notes.txt".
std::string WithDefaultExtension(std::string path, std::string_view extension) {
  if (extension.empty() || std::filesystem::path(path).has_extension()) return path;
  return path + "." + std::string(extension);
}

}  // namespace ui
