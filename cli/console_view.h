#pragma once
// The main window's state held in memory, for front ends without widgets:
// the four lists with the window's entries, the seven fields with their
// carets, and the two timers on the event loop. A notice is handed to
// `onNotice` and closed at once: without an operator, a notice is the outcome
// of the step that raised it, and its id says which outcome.

#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_controller.h"
#include "link/main_view.h"

namespace morvane {

class ConsoleView : public MainView {
 public:
  // Both timers tick every `tick` while started; the parity list names its
  // entries in `language`, as the controller's display does.
  explicit ConsoleView(std::chrono::milliseconds tick = kTimerInterval, Language language = Language::Chinese);
  ConsoleView(const ConsoleView&) = delete;
  ConsoleView& operator=(const ConsoleView&) = delete;

  // From now on a selection in the port, interface-rate or parity list
  // reopens the port and the timers' ticks run the controller's handlers, as
  // in the window.
  void Bind(LinkController& controller);

  // The port list's entries; "COM1" to "COM16" as in the window until set.
  void SetPortEntries(std::vector<std::string> entries);

  // Fills in the form without running any handler, as typing into it would
  // before a write: selects entry `index` (from 0). An index outside the
  // list leaves the selection as it was.
  void ShowListEntry(ListId list, int index);

  void SelectListEntry(ListId list, int index) override;
  [[nodiscard]] int SelectedListEntry(ListId list) const override { return selected_[Index(list)]; }
  [[nodiscard]] std::string SelectedListText(ListId list) const override;
  [[nodiscard]] std::string FieldText(FieldId field) const override { return fields_[Index(field)]; }
  void SetFieldText(FieldId field, const std::string& text) override;
  [[nodiscard]] int CaretPosition(FieldId field) const override { return carets_[Index(field)]; }
  void SetCaretPosition(FieldId field, int position) override;
  void ShowLamp(IndicatorLamp lamp) override;
  void SetDeviceCommandsEnabled(bool enabled) override { commandsEnabled_ = enabled; }
  void StartTimer(TimerId timer) override { Timer(timer).start(); }
  void StopTimer(TimerId timer) override { Timer(timer).stop(); }
  void ShowNotice(const Notice& notice) override;

  [[nodiscard]] IndicatorLamp lamp() const { return lamp_; }
  [[nodiscard]] bool commandsEnabled() const { return commandsEnabled_; }
  [[nodiscard]] bool timerActive(TimerId timer) const { return timers_[Index(timer)].isActive(); }
  void StopTimers();

  std::function<void(const Notice& notice)> onNotice;
  std::function<void(IndicatorLamp lamp)> onLamp;

 private:
  template <typename E>
  static std::size_t Index(E e) { return static_cast<std::size_t>(e); }
  QTimer& Timer(TimerId timer) { return timers_[Index(timer)]; }
  [[nodiscard]] const std::vector<std::string>& Entries(ListId list) const { return entries_[Index(list)]; }

  LinkController* controller_ = nullptr;
  std::array<std::vector<std::string>, 4> entries_;
  std::array<int, 4> selected_{-1, -1, -1, -1};
  std::array<std::string, 7> fields_{kInitialFrequencyText, kInitialFrequencyText};
  std::array<int, 7> carets_{};
  IndicatorLamp lamp_ = IndicatorLamp::Red;
  bool commandsEnabled_ = false;
  std::array<QTimer, 2> timers_;
};

}  // namespace morvane
