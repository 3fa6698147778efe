#pragma once
// The window operations the link controller uses. The main window carries
// them out; the command line and the web page have windows of their own, and
// tests use a fake. Texts are UTF-8.
//
// The controls, by their design names:
//   Combo4  the serial port list; entry n (from 0) is port n + 1
//   Combo1  the interface rate to write: the rates' texts (kRates), slowest first
//   Combo2  the channel (air) rate to write, the same entries
//   Combo3  the parity to write: none, odd, even ("无", "奇", "偶")
//   Text1   the transmit frequency to write, in kHz (an entry, filtered)
//   Text2   the receive frequency to write, in kHz (an entry, filtered)
//   Text3   the interface rate read from the radio (read-only, as are Text4 to Text7)
//   Text4   the channel rate read
//   Text5   the parity read, as Combo3 names it
//   Text6   the transmit frequency read, in kHz
//   Text7   the receive frequency read, in kHz
//   Command4 "检测设备" starts a detection run; Command1 "读取参数" reads,
//   Command2 "写入参数" writes and Command3 "激    活" activates (these
//   three are the device commands); Command5 "帮    助" opens the help page,
//   Command6 "关    于" the About box.
//   Image1  the traffic-light lamp (IndicatorLamp)
//   Timer1  the detection tick; Timer2 the failure notice's tick

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/notice.h"

namespace morvane {

enum class ListId : std::uint8_t { Combo1, Combo2, Combo3, Combo4 };
enum class FieldId : std::uint8_t { Text1, Text2, Text3, Text4, Text5, Text6, Text7 };
enum class TimerId : std::uint8_t { Timer1, Timer2 };
// The picture numbers of the image list.
enum class IndicatorLamp : std::uint8_t { Green = 1, Amber = 2, Red = 3 };

inline constexpr const char* kInitialFrequencyText = "227000";

// The entries of the interface-rate, channel-rate and parity lists (Combo1
// to Combo3) in list order, in `language`, as every front end shows them.
// The port list (Combo4) is each front end's own and gets none here.
[[nodiscard]] std::vector<std::string> ListEntries(ListId list, Language language);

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

  // Both timers tick while started, at the interval the front end was given:
  // kTimerInterval unless told otherwise (the command line's --tick).
  virtual void StartTimer(TimerId timer) = 0;
  virtual void StopTimer(TimerId timer) = 0;

  // A modal notice with one OK button: its text under its title, with the
  // error icon for NoticeKind::Error. It returns when the operator closes
  // it; timer ticks and serial notifications go on being handled meanwhile.
  virtual void ShowNotice(const Notice& notice) = 0;
  // As ShowNotice, then `afterClose` once the operator has closed it. A
  // window whose notices cannot block (a web page) runs `afterClose` from
  // the notice's OK instead of before returning.
  virtual void ShowNoticeThen(const Notice& notice, std::function<void()> afterClose) {
    ShowNotice(notice);
    afterClose();
  }
};

}  // namespace morvane
