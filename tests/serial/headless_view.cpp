/*
 * Records each notice the console view is shown, with how deeply it is nested in other open
 * notices, and keeps a held notice open by running the event loop until holdNotice lets go.
 */
#include "tests/serial/headless_view.h"

#include <algorithm>

namespace morvane::test {
namespace {

constexpr std::chrono::seconds kLongestNotice{20};

}  // namespace

HeadlessView::HeadlessView() {
  onNotice = [this](const morvane::Notice& notice) {
    const std::string& text = notice.text;
    // The depth rises before the hold and falls after it, so a notice raised inside a held wait
    // records depth 2.
    ++noticeDepth_;
    notices_.push_back({notice.kind, text, noticeDepth_});
    if (holdNotice && holdNotice(text)) {
      (void)WaitUntil([&] { return !holdNotice(text); }, kLongestNotice);
    }
    --noticeDepth_;
  };
}

std::size_t HeadlessView::CountNotices(const std::string& text) const {
  return static_cast<std::size_t>(
      std::count_if(notices_.begin(), notices_.end(), [&](const Notice& n) { return n.text == text; }));
}

}  // namespace morvane::test
