// Profiles in the page: the radio on display saved as the line that
// `morvane-radio-cli read --json` prints, and such a line loaded into the
// input group.
#include <utility>

#include "link/frequency_entry_filter.h"
#include "web/core/json_values.h"
#include "web/core/page.h"

namespace morvane::web {
namespace {

using emscripten::val;

ProfileError Refusal(ProfileProblem problem, std::optional<ProfileField> field = std::nullopt, std::string value = {}) {
  ProfileError error;
  error.problem = problem;
  error.field = field;
  error.value = std::move(value);
  return error;
}

}  // namespace

bool Page::HasReading() const { return controller_->state().displayParameters.has_value(); }

ParameterTexts Page::DisplayedParameters() const {
  return controller_->state().displayParameters.value_or(ParameterTexts{});
}

std::string Page::SavedProfile() const {
  if (!HasReading()) return {};
  const LinkState& state = controller_->state();
  return ProfileJsonLine({state.displayPort, std::nullopt, state.displaySettings, DisplayedParameters()});
}

std::string Page::SavedProfileName() const { return HasReading() ? ProfileFileName(DisplayedParameters()) : ""; }

void Page::Refuse(const ProfileError& error) {
  const Language language = controller_->language();
  view_.ShowNotice(MakeNotice(NoticeId::ProfileRefused, ProfileNotice(error, language), language));
}

void Page::RefuseProfile(ProfileProblem problem) { Refuse(Refusal(problem)); }

void Page::LoadProfile(const std::string& text, val parseJson) {
  const auto line = ProfileLine(text);
  if (const auto* error = std::get_if<ProfileError>(&line)) return Refuse(*error);
  const val json = parseJson(std::string(std::get<std::string_view>(line)));
  if (!IsJsonObject(json)) return Refuse(Refusal(ProfileProblem::NotJsonObject));
  const auto checked = CheckProfile([&](std::string_view key) { return JsonMember(json, key); });
  if (const auto* error = std::get_if<ProfileError>(&checked)) return Refuse(*error);
  const ProfileValues& values = std::get<ProfileValues>(checked);
  // The entries' filter would put back the old text of a frequency longer
  // than it allows, leaving half a profile loaded.
  for (const auto& [field, kHz] : {std::pair{ProfileField::TransmitKHz, &values.transmitKHz},
                                   std::pair{ProfileField::ReceiveKHz, &values.receiveKHz}}) {
    if (kHz->size() > static_cast<std::size_t>(kMaxFrequencyChars)) {
      return Refuse(Refusal(ProfileProblem::TooLongForEntry, field, *kHz));
    }
  }
  view_.ShowListEntry(ListId::Combo1, ListIndexOf(values.interfaceRate));
  view_.ShowListEntry(ListId::Combo2, ListIndexOf(values.channelRate));
  view_.ShowListEntry(ListId::Combo3, ListIndexOf(values.parity));
  // As typed: the entries' filter runs and remembers the new texts.
  view_.SetFieldText(FieldId::Text1, values.transmitKHz);
  view_.SetFieldText(FieldId::Text2, values.receiveKHz);
}

}  // namespace morvane::web
