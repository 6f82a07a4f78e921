/*
 * Decides whether a project name can serve as a folder name and as an identifier, and derives the
 * host's macros from it. Letters and digits are tested as plain ASCII, so the locale has no
 * influence.
 */
#include "wizard_host/project_name.h"

#include <algorithm>

namespace qvnwiz {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Quoted(std::string_view name) {
  std::string text = "\"";
  for (char c : name) text += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;  // keep the message printable
  return text + "\"";
}

}  // namespace

std::optional<std::string> ProjectNameError(std::string_view name) {
  // Must come first: the later tests call front(), which needs at least one character.
  if (name.empty()) return "The project name is empty.";
  // Tested before the identifier rule, which would refuse these names too, but with a less fitting
  // message.
  if (name.front() == '.' || name.find_first_of("/\\") != std::string_view::npos) {
    return "The project name " + Quoted(name) + " would leave the target folder.";
  }
  const bool identifier = (IsLetter(name.front()) || name.front() == '_') &&
                          std::all_of(name.begin(), name.end(), [](char c) { return IsLetter(c) || IsDigit(c) || c == '_'; });
  if (!identifier) {
    return "The project name " + Quoted(name) +
           " is not a valid identifier base: it must start with a letter or '_' and hold only letters, digits and '_'.";
  }
  if (name.size() > kMaxProjectName) {
    return "The project name " + Quoted(name) + " is longer than " + std::to_string(kMaxProjectName) + " characters.";
  }
  return std::nullopt;
}

MacroDictionary HostMacros(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  std::string capitalised(name);
  if (!capitalised.empty()) capitalised.front() = Upper(capitalised.front());
  std::string safe = upper;
  std::replace_if(safe.begin(), safe.end(), [](char c) { return !IsLetter(c) && !IsDigit(c); }, '_');
  // "my_app1" gives my_app1, My_app1, MY_APP1 and MY_APP1. SAFE_ROOT differs from ROOT only for
  // names that ProjectNameError refuses.
  return {{"root", std::string(name)}, {"Root", capitalised}, {"ROOT", upper}, {"SAFE_ROOT", safe}};
}

}  // namespace qvnwiz
