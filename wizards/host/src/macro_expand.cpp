/*
 * Replaces $$name$$ in a template text with the dictionary's value, line by line; one unknown name
 * fails the whole text, and inserted values are not expanded again.
 */
#include "wizard_host/macro_expand.h"

namespace qvnwiz {

Result<std::string> ExpandMacros(std::string_view text, const MacroDictionary& macros) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The line keeps its '\n', so a skipped comment line leaves no blank line behind.
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    if (line.starts_with("$$//")) continue;

    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t open = line.find("$$", pos);
      const std::size_t close = open == std::string_view::npos ? open : line.find("$$", open + 2);
      // A "$$" without a partner on the same line is copied as it stands.
      if (close == std::string_view::npos) {
        out.append(line.substr(pos));
        break;
      }
      out.append(line.substr(pos, open - pos));
      const std::string name(line.substr(open + 2, close - open - 2));
      const auto found = macros.find(name);
      if (found == macros.end()) return Result<std::string>::Fail("unknown macro $$" + name + "$$");
      out.append(found->second);
      // In "a$$root$$b" open is 1 and close is 7, so copying resumes at 9, the "b".
      pos = close + 2;
    }
  }
  return {std::move(out), {}};
}

}  // namespace qvnwiz
