#pragma once
// The main window's state held in memory, for front ends that drive a link
// controller without showing it (the command line, the page's bench): the
// four lists with the window's entries, the seven fields with their carets,
// the lamp and the device commands. The two timers are the front end's: it
// is told to start and stop them, and runs the controller's tick handlers.
// A notice is handed to `onNotice` and closed at once: without an operator,
// a notice is the outcome of the step that raised it, and its id says which.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "link/main_view.h"

namespace morvane {

class MemoryView : public MainView {
 public:
  // The parity list names its entries in `language`, as the controller's
  // display does; the port list holds "COM1" to "COM16" until set.
  explicit MemoryView(Language language = Language::Chinese);
  MemoryView(const MemoryView&) = delete;
  MemoryView& operator=(const MemoryView&) = delete;

  // From now on a selection in the port, interface-rate or parity list runs
  // the controller's handler, as in the window; nullptr unbinds.
  void Bind(LinkController* controller) { controller_ = controller; }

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
  void StartTimer(TimerId timer) override;
  void StopTimer(TimerId timer) override;
  void ShowNotice(const Notice& notice) override;

  [[nodiscard]] IndicatorLamp lamp() const { return lamp_; }
  [[nodiscard]] bool commandsEnabled() const { return commandsEnabled_; }

  std::function<void(const Notice& notice)> onNotice;
  std::function<void(IndicatorLamp lamp)> onLamp;
  // The front end's timers: started (true) or stopped (false).
  std::function<void(TimerId timer, bool run)> onTimer;

 protected:
  template <typename E>
  static std::size_t Index(E e) { return static_cast<std::size_t>(e); }

 private:
  LinkController* controller_ = nullptr;
  std::array<std::vector<std::string>, 4> entries_;
  std::array<int, 4> selected_{-1, -1, -1, -1};
  std::array<std::string, 7> fields_{kInitialFrequencyText, kInitialFrequencyText};
  std::array<int, 7> carets_{};
  IndicatorLamp lamp_ = IndicatorLamp::Red;
  bool commandsEnabled_ = false;
};

}  // namespace morvane
