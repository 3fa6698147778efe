#pragma once
// A recording window and serial port for running the link controller
// without Qt. Notices can carry events that "arrive while the notice waits":
// they run inside ShowNotice, as the real modal message box lets them.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "link/main_view.h"
#include "link/serial_link.h"

namespace morvane::testing {

struct Notice {
  std::string kind;  // "plain", "app" or "error"
  std::string text;
  std::string title;
  NoticeId id = NoticeId::Failed;
};

class FakeView : public MainView {
 public:
  // Runs when a list selection is made (the window's Click binding).
  std::function<void(ListId)> onListClick;
  // Runs when Text1 or Text2 changes (the window's Change binding).
  std::function<void(FieldId)> onTextChange;
  // Each notice shown pops the front action and runs it before "OK".
  std::deque<std::function<void()>> duringNextNotice;

  void SelectListEntry(ListId list, int index) override;
  int SelectedListEntry(ListId list) const override { return selected[Index(list)]; }
  std::string SelectedListText(ListId list) const override;
  std::string FieldText(FieldId field) const override { return fields[Index(field)]; }
  void SetFieldText(FieldId field, const std::string& text) override;
  int CaretPosition(FieldId field) const override { return carets[Index(field)]; }
  void SetCaretPosition(FieldId field, int position) override;
  void ShowLamp(IndicatorLamp lamp) override { lamps.push_back(lamp); }
  void SetDeviceCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
  void StartTimer(TimerId timer) override { timerRunning[Index(timer)] = true; ++timerStarts[Index(timer)]; }
  void StopTimer(TimerId timer) override { timerRunning[Index(timer)] = false; }
  void ShowNotice(const morvane::Notice& notice) override;

  // Operator typing: replaces the text, places the caret and raises Change.
  void Type(FieldId field, const std::string& text, int caret);

  std::array<int, 4> selected{-1, -1, -1, -1};
  std::array<std::string, 7> fields{kInitialFrequencyText, kInitialFrequencyText, "", "", "", "", ""};
  std::array<int, 7> carets{};
  std::vector<IndicatorLamp> lamps;
  bool commandsEnabled = false;
  std::array<bool, 2> timerRunning{};
  std::array<int, 2> timerStarts{};
  std::vector<Notice> notices;
  // Snapshot of the display fields taken when each notice was shown.
  std::vector<std::array<std::string, 7>> fieldsAtNotice;

 private:
  template <typename E>
  static std::size_t Index(E e) { return static_cast<std::size_t>(e); }
  void Show(Notice notice);
};

class FakeSerial : public SerialLink {
 public:
  void SetCommPort(int port) override;
  int CommPort() const override { return port; }
  void SetSettings(const LineSettings& value) override;
  LineSettings Settings() const override;
  void SetRTSEnable(bool enable) override { rts = enable; }
  void SetDTREnable(bool enable) override { dtr = enable; }
  void SetInputLen(int length) override { inputLen = length; }
  bool PortOpen() const override { return open; }
  void SetPortOpen(bool value) override;
  void Output(std::span<const std::uint8_t> bytes) override;
  int CommEvent() const override { return commEvent; }
  std::vector<std::uint8_t> Input() override;
  void SetOnComm(std::function<void()> handler) override { onComm = std::move(handler); }

  // Delivers a received piece as one receive notification.
  void Receive(std::vector<std::uint8_t> piece);

  int port = 0;
  // As text, for the log; "9600,N,8,1" is what the port has before start-up.
  std::string settings = FormatLineSettings(LineSettings{});
  bool rts = false, dtr = false;
  int inputLen = -1;
  bool open = false;
  int commEvent = kCommEventReceive;
  std::vector<std::uint8_t> pending;
  std::function<void()> onComm;
  int openError = 0;    // error number for every opening, 0 for success
  std::deque<int> openErrors;  // error numbers of the next openings, before openError
  int outputError = 0;  // error number for every write
  // "open 1 4800,N,8,1", "close", "out F0 CC 0D" in order.
  std::vector<std::string> log;
  std::vector<std::vector<std::uint8_t>> frames;
};

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values);

// A controller wired to a fake window and port the way the main window wires
// it: list clicks of Combo4, Combo1 and Combo3 reopen the port, Text1/Text2
// changes run the entry filter.
struct Rig {
  FakeView view;
  FakeSerial serial;
  LinkController controller{view, serial};
  Rig();
};

// A rig after a successful start-up, with the port's log cleared.
struct Started : Rig {
  Started() {
    controller.StartUp();
    serial.log.clear();
    serial.frames.clear();
  }
};

}  // namespace morvane::testing
