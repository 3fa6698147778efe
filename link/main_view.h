#pragma once
// The window operations the link controller uses. The main window carries
// them out; tests use a fake. Texts are UTF-8.

#include <cstdint>
#include <functional>
#include <string>

namespace morvane {

enum class ListId : std::uint8_t { Combo1, Combo2, Combo3, Combo4 };
enum class FieldId : std::uint8_t { Text1, Text2, Text3, Text4, Text5, Text6, Text7 };
enum class TimerId : std::uint8_t { Timer1, Timer2 };
// The picture numbers of the image list.
enum class IndicatorLamp : std::uint8_t { Green = 1, Amber = 2, Red = 3 };

inline constexpr const char* kAppTitle = "Morvane电台参数设置程序";
inline constexpr const char* kWindowCaption = "Morvane电台参数设置软件";
inline constexpr const char* kInitialFrequencyText = "227000";

class MainView {
 public:
  virtual ~MainView() = default;

  // Selects entry `index` (from 0) and runs the list's selection handler
  // before returning, as an operator's choice does.
  virtual void SelectListEntry(ListId list, int index) = 0;
  // Selected entry from 0; -1 when nothing is selected.
  [[nodiscard]] virtual int SelectedListEntry(ListId list) const = 0;
  [[nodiscard]] virtual std::string SelectedListText(ListId list) const = 0;

  [[nodiscard]] virtual std::string FieldText(FieldId field) const = 0;
  // On Text1 and Text2 this runs the entry's change handler inside the call
  // and leaves the caret at 0.
  virtual void SetFieldText(FieldId field, const std::string& text) = 0;
  // Characters in front of the caret; a position past the end means the end.
  [[nodiscard]] virtual int CaretPosition(FieldId field) const = 0;
  virtual void SetCaretPosition(FieldId field, int position) = 0;

  virtual void ShowLamp(IndicatorLamp lamp) = 0;
  // Enables or disables the read, write and activate buttons together.
  virtual void SetDeviceCommandsEnabled(bool enabled) = 0;

  // Both timers tick every 500 ms while started.
  virtual void StartTimer(TimerId timer) = 0;
  virtual void StopTimer(TimerId timer) = 0;

  // Modal notices with one OK button; they return when the operator closes
  // them. Timer ticks and serial notifications go on being handled meanwhile.
  virtual void ShowNotice(const std::string& text) = 0;     // empty title, no icon
  virtual void ShowAppNotice(const std::string& text) = 0;  // application title
  virtual void ShowErrorNotice(const std::string& text, const std::string& title) = 0;
  // As ShowNotice, then `afterClose` once the operator has closed it. A
  // window whose notices cannot block (a web page) runs `afterClose` from
  // the notice's OK instead of before returning.
  virtual void ShowNoticeThen(const std::string& text, std::function<void()> afterClose) {
    ShowNotice(text);
    afterClose();
  }
};

}  // namespace morvane
