/*
 * Splits the template list into folders and file entries, one line at a time, and stops at the
 * first malformed line with its number. Paths are taken as written; whether they stay inside the
 * project is for the caller to check.
 */
#include "wizard_host/template_list.h"

namespace qvnwiz {
namespace {

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

}  // namespace

Result<TemplateList> ParseTemplateList(std::string_view text) {
  TemplateList list;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Trimming '\r' lets lists with CRLF line ends parse like the others.
    std::string_view line = TrimLineEnd(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines count too, so the number matches the text passed in.
    ++number;
    const auto error = [&](const char* what) {
      return Result<TemplateList>::Fail("template list, line " + std::to_string(number) + ": " + what);
    };

    if (line.empty() || line.starts_with("$$//")) continue;
    if (line.front() == '/') {
      line.remove_prefix(1);
      if (line.empty()) return error("a folder line names no folder");
      list.folders.emplace_back(line);
      continue;
    }
    TemplateEntry entry;
    // The marks may come in either order: "=:a.bin", a tab and "b.bin" set both flags and leave
    // "a.bin" as the resource.
    while (!line.empty() && (line.front() == '=' || line.front() == ':')) {
      (line.front() == '=' ? entry.binary : entry.resourceFile) = true;
      line.remove_prefix(1);
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return error("an entry needs a tab between resource and destination");
    // Only the first tab separates; a later one would become part of the destination.
    entry.resource = line.substr(0, tab);
    entry.destination = line.substr(tab + 1);
    if (entry.resource.empty() || entry.destination.empty()) return error("an entry needs a resource and a destination");
    list.entries.push_back(std::move(entry));
  }
  return {std::move(list), {}};
}

}  // namespace qvnwiz
