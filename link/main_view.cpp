#include "link/main_view.h"

#include "protocol/frames.h"

namespace morvane {

namespace {
constexpr int kRateEntryCount = 4;
constexpr int kParityEntryCount = 3;
}  // namespace

std::vector<std::string> ListEntries(ListId list, Language language) {
  std::vector<std::string> entries;
  switch (list) {
    case ListId::Combo1:
    case ListId::Combo2:
      for (int i = 0; i < kRateEntryCount; ++i) entries.emplace_back(RateText(RateCodeFromListIndex(i)));
      break;
    case ListId::Combo3:
      for (int i = 0; i < kParityEntryCount; ++i) {
        entries.emplace_back(ParityText(ParityCodeFromListIndex(i), language));
      }
      break;
    case ListId::Combo4:
      break;
  }
  return entries;
}

}  // namespace morvane
