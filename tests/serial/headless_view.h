#pragma once
// The main window without widgets: lists are indexes with texts, timers are
// real QTimers driving the controller, notices are recorded and return at
// once, or after `holdNotice` lets go, as an operator would close them.

#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "link/main_view.h"

namespace morvane::test {

// Runs the event loop until `done` holds or `bound` has passed.
template <typename Predicate>
[[nodiscard]] bool WaitUntil(Predicate done, std::chrono::milliseconds bound) {
  return QTest::qWaitFor(done, static_cast<int>(bound.count()));
}

enum class NoticeKind { Plain, App, Error };

struct Notice {
  NoticeKind kind;
  std::string text;
  int depth;  // 1 for a notice shown while no other one waits
};

class HeadlessView : public MainView {
 public:
  HeadlessView();
  // Selections of the port, interface-rate and parity lists and the timers
  // reach `controller` from now on, as they do in the window.
  void Bind(LinkController& controller);

  void SelectListEntry(ListId list, int index) override;
  [[nodiscard]] int SelectedListEntry(ListId list) const override;
  [[nodiscard]] std::string SelectedListText(ListId list) const override;
  [[nodiscard]] std::string FieldText(FieldId field) const override;
  void SetFieldText(FieldId field, const std::string& text) override;
  [[nodiscard]] int CaretPosition(FieldId field) const override;
  void SetCaretPosition(FieldId field, int position) override;
  void ShowLamp(IndicatorLamp lamp) override { lamp_ = lamp; }
  void SetDeviceCommandsEnabled(bool enabled) override { commandsEnabled_ = enabled; }
  void StartTimer(TimerId timer) override;
  void StopTimer(TimerId timer) override;
  void ShowNotice(const std::string& text) override { Show(NoticeKind::Plain, text); }
  void ShowAppNotice(const std::string& text) override { Show(NoticeKind::App, text); }
  void ShowErrorNotice(const std::string& text, const std::string&) override { Show(NoticeKind::Error, text); }

  [[nodiscard]] const std::vector<Notice>& notices() const { return notices_; }
  [[nodiscard]] std::size_t CountNotices(const std::string& text) const;
  [[nodiscard]] IndicatorLamp lamp() const { return lamp_; }
  [[nodiscard]] bool commandsEnabled() const { return commandsEnabled_; }
  [[nodiscard]] bool timerActive(TimerId timer) const;

  // While it returns true for a notice, that notice stays open (up to a
  // bound) and events go on being handled inside it.
  std::function<bool(const std::string& text)> holdNotice;

 private:
  void Show(NoticeKind kind, const std::string& text);
  QTimer& Timer(TimerId timer);

  LinkController* controller_ = nullptr;
  std::map<ListId, int> selected_;
  std::map<FieldId, std::string> fields_;
  std::map<FieldId, int> carets_;
  IndicatorLamp lamp_ = IndicatorLamp::Red;
  bool commandsEnabled_ = false;
  QTimer timer1_;
  QTimer timer2_;
  std::vector<Notice> notices_;
  int noticeDepth_ = 0;
};

}  // namespace morvane::test
