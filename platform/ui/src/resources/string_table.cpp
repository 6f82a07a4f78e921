/*
 * Holds the program's texts by id in one process-wide table under a mutex, and fills numbered
 * placeholders in them. The table starts with the built-in input prompts, and AddStrings extends
 * it. The formatting functions take a copy of the text first, so they work on it without the lock.
 */
#include "ui/string_table.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace ui {
namespace {

struct Table {
  std::mutex lock;
  std::map<UINT, std::string, std::less<>> texts{
      {AFX_IDP_PARSE_INT, "Please enter an integer."},
      {AFX_IDP_PARSE_REAL, "Please enter a number."},
      {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
      {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
      {AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters."},
  };
};

Table& Strings() {
  // Built on the first call, so strings can be added even while other static objects are being
  // initialised.
  static Table table;
  return table;
}

}  // namespace

void AddStrings(std::initializer_list<StringResource> table) {
  Table& strings = Strings();
  std::lock_guard hold(strings.lock);
  // All entries are checked before one is added, so a conflict with the table leaves it unchanged.
  // Registering an id again with the same text is accepted.
  for (const StringResource& entry : table) {
    const auto found = strings.texts.find(entry.id);
    if (found != strings.texts.end() && found->second != entry.text) {
      throw std::invalid_argument("string " + std::to_string(entry.id) + " is already \"" + found->second + "\"");
    }
  }
  for (const StringResource& entry : table) strings.texts.emplace(entry.id, entry.text);
}

std::optional<std::string> LoadString(UINT id) {
  Table& strings = Strings();
  std::lock_guard hold(strings.lock);
  const auto found = strings.texts.find(id);
  if (found == strings.texts.end()) return std::nullopt;
  return found->second;
}

// Goes through the format once and never looks into inserted text: "%1 of %2" with "3" and "%1"
// gives "3 of %1". A placeholder is one digit from 1 to 9, so "%12" is the first argument followed
// by a 2. A placeholder without an argument disappears, while "%0" and a lone percent sign are
// copied as they stand.
std::string FormatStrings(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(format[i + 1] - '1');
      if (index < arguments.size()) text += arguments.begin()[index];
      // Skips the digit; the loop itself steps over the percent sign.
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

std::string AfxFormatString1(UINT id, std::string_view argument) {
  return FormatStrings(LoadString(id).value_or(""), {argument});
}

std::string AfxFormatString2(UINT id, std::string_view first, std::string_view second) {
  return FormatStrings(LoadString(id).value_or(""), {first, second});
}

}  // namespace ui
