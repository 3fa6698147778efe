/*
 * Builds the entries of the rate and parity lists from the protocol's tables. The port list gets
 * none here; each front end fills it.
 */
#include "link/main_view.h"

#include "protocol/frames.h"

namespace morvane {

std::vector<std::string> ListEntries(ListId list, Language language) {
  std::vector<std::string> entries;
  switch (list) {
    case ListId::Combo1:
    case ListId::Combo2:
      // Both rate lists get the same texts in kRates order, so entry n of either list is
      // kRates[n].
      for (const Rate& rate : kRates) entries.emplace_back(rate.text);
      break;
    case ListId::Combo3:
      for (const ParityCode parity : kParities) entries.emplace_back(ParityText(parity, language));
      break;
    case ListId::Combo4:
      break;
  }
  return entries;
}

}  // namespace morvane
