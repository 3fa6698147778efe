#pragma once
// The link controller: the handlers of the main window that drive the radio
// link. It owns the LinkState, reaches the window only through MainView and
// the port only through SerialLink. Every handler catches failures at its own
// boundary: writes made before a failure stay, the rest is skipped.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_state.h"
#include "link/main_view.h"
#include "serial/serial_link.h"

namespace morvane {

inline constexpr std::chrono::milliseconds kTimerInterval{500};
inline constexpr int kDetectTickLimit = 36;
inline constexpr const char* kStartUpSettings = "4800,N,8,1";

// Notice texts.
inline constexpr const char* kPortBusyAtStartUp = "已被占用，换其它端口号再试一次。";
inline constexpr const char* kPortBusyNotice = "此串口已被占用，请换另一串口！";
inline constexpr const char* kRangeNotice = "频点的取值应在100000--999999之间！";
inline constexpr const char* kReadDoneNotice = "读取完毕！";
inline constexpr const char* kWriteDoneNotice = "写入成功！";
inline constexpr const char* kActivateDoneNotice = "激活成功！";
inline constexpr const char* kDeviceFoundNotice = "检测到设备。";
inline constexpr const char* kNoDeviceNotice = "检测不到设备！";
inline constexpr const char* kFailedSuffix = "不成功!";

inline constexpr double kMinFrequencyKHz = 100000;
inline constexpr double kMaxFrequencyKHz = 999999;

// Whether a frequency entry's kHz value may be written: 100000 to 999999.
[[nodiscard]] bool FrequencyInRange(double kHz);

// Successor of a line settings text in the detection cycle ("9600,E,8,1" ->
// "1200,N,8,1"); nullopt for a baud part or parity letter outside the cycle.
[[nodiscard]] std::optional<std::string> NextLineSettings(std::string_view settings);

class LinkController {
 public:
  LinkController(MainView& view, SerialLink& serial);
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  [[nodiscard]] const LinkState& state() const { return state_; }
  // The frequency entry filter keeps its remembered texts here.
  [[nodiscard]] LinkState& state() { return state_; }

  void StartUp();          // Load of the main window
  void ReadParameters();   // Command1
  void WriteParameters();  // Command2
  void ActivateDevice();   // Command3
  void StartDetection();   // Command4
  void ReopenPort();       // selection in Combo4, Combo1 or Combo3
  // Opens the port again under `settings` (such as "9600,O,8,1"), as a
  // selection in the port list reopens it: the next detection tick confirms
  // the radio there with a handshake poll instead of searching. For a front
  // end that knows the radio's line settings already, and for reading a
  // radio back at the rate and parity just written to it.
  void UseLineSettings(const std::string& settings);
  void OnDetectTick();     // Timer1
  void OnFailureTick();    // Timer2
  void OnSerialEvent();    // OnComm of the serial port

  // The parameters that a write would send now, taken from the entries and
  // lists; nullopt when a frequency entry holds a number too large to read.
  [[nodiscard]] std::optional<RadioParameters> EnteredParameters() const;

 private:
  void OpenPortAgain(const std::string* settings);
  void Send(std::span<const Byte> frame);
  void DetectTickSteps();
  void ActOnReply(ReplyOutcome outcome);
  void FillDisplay(std::span<const Byte> reply);

  MainView& view_;
  SerialLink& serial_;
  LinkState state_;
  // StartUp's list selections reopen the port twice; a port that cannot be
  // opened is reported to the operator once for both.
  bool startingUp_ = false;
  bool startUpPortNoticeShown_ = false;
};

}  // namespace morvane
