#pragma once
// The in-memory window of the command-line front end, recording every notice
// it is shown. A notice returns at once, or after `holdNotice` lets go, as an
// operator would close it; events go on being handled while it is held.

#include <QTest>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cli/console_view.h"

namespace morvane::test {

using morvane::NoticeKind;

// Runs the event loop until `done` holds or `bound` has passed.
template <typename Predicate>
[[nodiscard]] bool WaitUntil(Predicate done, std::chrono::milliseconds bound) {
  return QTest::qWaitFor(done, static_cast<int>(bound.count()));
}

struct Notice {
  NoticeKind kind;
  std::string text;
  int depth;  // 1 for a notice shown while no other one waits
};

class HeadlessView : public ConsoleView {
 public:
  HeadlessView();

  [[nodiscard]] const std::vector<Notice>& notices() const { return notices_; }
  [[nodiscard]] std::size_t CountNotices(const std::string& text) const;

  // While it returns true for a notice, that notice stays open (up to a
  // bound) and events go on being handled inside it.
  std::function<bool(const std::string& text)> holdNotice;

 private:
  std::vector<Notice> notices_;
  int noticeDepth_ = 0;
};

}  // namespace morvane::test
