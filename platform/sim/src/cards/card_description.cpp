// What the machine description asks of cards before anything is built.
#include <algorithm>
#include <stdexcept>

#include "expansion_card.h"
#include "sim/expansion_card.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"

namespace sim {

std::string cardDescriptionProblem(const CardDescription& card) {
  try {
    const cards::ExpansionCard built(card);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return {};
}

bool carriesCards(std::string_view deviceKind) {
  constexpr std::string_view kCarriers[] = {kOstrane2000Kind, kPelmora2000Kind, kPelmora2000NetworkKind};
  return std::find(std::begin(kCarriers), std::end(kCarriers), deviceKind) != std::end(kCarriers);
}

}  // namespace sim
