/*
 * Finds a row's help by linear scan, so a later duplicate stays hidden behind the first.
 */
#include "help_texts.h"

#include <algorithm>

namespace lumetra::properties {

QString HelpTexts::GetString(int row, int tab) const {
  const auto found = std::ranges::find_if(entries_, [&](const Entry& e) { return e.tab == tab && e.row == row; });
  return found == entries_.end() ? QString() : found->text;
}

}  // namespace lumetra::properties
