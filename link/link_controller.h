#pragma once
// The link controller: the handlers of the main window that drive the radio
// link. It owns the LinkState, reaches the window only through MainView and
// the port only through SerialLink. Every handler catches failures at its own
// boundary: writes made before a failure stay, the rest is skipped.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_state.h"
#include "link/main_view.h"
#include "link/serial_link.h"
#include "link/texts.h"
#include "protocol/line_settings.h"

namespace morvane {

inline constexpr std::chrono::milliseconds kTimerInterval{500};
inline constexpr int kDetectTickLimit = 36;
// The window's start-up opens the first port under these.
inline constexpr LineSettings kStartUpSettings{RateBaud(RateCode::R4800), LineParity::None, 8, 1};

inline constexpr double kMinFrequencyKHz = 100000;
inline constexpr double kMaxFrequencyKHz = 999999;

// Whether a frequency entry's kHz value may be written: kMinFrequencyKHz to
// kMaxFrequencyKHz.
[[nodiscard]] bool FrequencyInRange(double kHz);

// The detection cycle: every rate of the radio from the slowest, each with
// every parity in the parity list's order (none, odd, even), 8 data bits and
// 1 stop bit; after the last entry comes the first.
[[nodiscard]] std::span<const LineSettings> DetectionCycle();

// Successor of line settings in the detection cycle, found by their baud
// rate and parity alone (the data and stop bits are not looked at); the last
// entry's successor is the first. nullopt for a baud rate or parity outside
// the cycle.
[[nodiscard]] std::optional<LineSettings> NextLineSettings(const LineSettings& settings);

// Whether `settings` are one of the entries of the detection cycle.
[[nodiscard]] bool InDetectionCycle(const LineSettings& settings);

// What a front end tells the controller about where the radio is expected:
// the window starts up on the first port under kStartUpSettings; a front end that
// knows the radio's line settings (the command line's --settings), or the
// port the operator chose (the web page), starts up there instead.
struct StartUpPlace {
  LineSettings settings = kStartUpSettings;
  int portEntry = 0;  // entry of the port list that start-up selects
  // The window's selections of the lists' first entries reopen the port
  // twice before start-up opens it. A front end without an operator (the
  // command line) has the lists selected without reopening, and the port is
  // opened once, under `settings`; a failure of that opening is reported as
  // the window reports the failures of its three.
  bool openOnce = false;
};

// A run whose last this many steps could not open the port ended because
// the port went away (or was never there), not for want of a radio.
inline constexpr int kLostPortSteps = 3;

// What the detection runs since the last press of the detect button have
// tried: the line settings a poll went out under, and those under which the
// port could not be opened whenever the search came to them; each in the
// order first met.
struct SearchRecord {
  std::vector<LineSettings> polled;
  std::vector<LineSettings> unopened;
  // Steps in a row, up to the last, whose opening failed.
  int unopenedInRow = 0;

  [[nodiscard]] bool portLost() const { return unopenedInRow >= kLostPortSteps; }
};

class LinkController {
 public:
  // Every text the controller shows is in `language`.
  LinkController(MainView& view, SerialLink& serial, StartUpPlace startUp = {},
                 Language language = Language::Chinese);
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  [[nodiscard]] Language language() const { return language_; }
  [[nodiscard]] const LinkState& state() const { return state_; }
  // The frequency entry filter keeps its remembered texts here.
  [[nodiscard]] LinkState& state() { return state_; }

  void StartUp();          // Load of the main window
  // Start-up where the front end learns the place only after the window is
  // up (the web page: once a port is chosen).
  void StartUp(StartUpPlace place);
  void ReadParameters();   // Command1
  void WriteParameters();  // Command2
  void ActivateDevice();   // Command3
  void StartDetection();   // Command4
  void ReopenPort();       // selection in Combo4, Combo1 or Combo3
  // A selection in one of the lists, by the operator or by the program:
  // Combo1, Combo3 and Combo4 reopen the port; the channel rate (Combo2) is
  // only read by the next write.
  void OnListChosen(ListId list);
  // Opens the port again under `settings`, as a
  // selection in the port list reopens it: the next detection tick confirms
  // the radio there with a handshake poll instead of searching. For a front
  // end that knows the radio's line settings already; the controller itself
  // does this once the write's notice ("写入成功！") is closed, when the
  // write changed the radio's interface rate or parity.
  void UseLineSettings(const LineSettings& settings);
  void OnDetectTick();     // Timer1
  void OnFailureTick();    // Timer2
  // OnComm of the serial port. A port lost while open (kCommEventDeviceLost)
  // shows the red lamp and disables the device commands, as a port that
  // cannot be opened leaves them at start-up; the next detection tick steps
  // and opens the port again.
  void OnSerialEvent();
  // For a port that opens only after SetPortOpen(true) has returned (Web
  // Serial opens asynchronously): the opening asked for last has failed with
  // `error`. Handled as a failure of that opening at once would have been:
  // the flags go back to what they were, and start-up, a list selection or
  // a detection tick reports it as it reports a failed opening. An opening
  // that a later one has replaced is not reported.
  void OnPortOpenFailed(const SerialError& error);
  // For the same port: the opening asked for last is done. A detection tick
  // that fell due while it was under way was held (a step must not close a
  // half-open connection); Timer1's period now starts afresh, so the held
  // tick comes one interval later and a poll on the newly opened port has a
  // whole interval to be answered. A failed opening does the same.
  void OnPortOpened();

  // The parameters that a write would send now, taken from the entries and
  // lists; nullopt when a frequency entry holds a number too large to read.
  [[nodiscard]] std::optional<RadioParameters> EnteredParameters() const;

  // What the current or last detection run has tried.
  [[nodiscard]] SearchRecord searchRecord() const;

  // For a front end that asks before a write that changes how the radio
  // talks: what WriteParameters would send now set against the radio's
  // parameters as last read (the values shown in Text3 to Text5, compared
  // as values, whatever words the display writes them in). The question
  // lists each of interface rate, channel rate and parity that would change
  // (its field, the value read and the value to be written), one a line,
  // between TextKey::WriteQuestionHead and WriteQuestionTail. nullopt when
  // nothing has been read, when none of the three would change, and when
  // the write would send nothing.
  [[nodiscard]] std::optional<std::string> WriteQuestion() const;

 private:
  // Who asked for the opening under way, and the flags as a failure of it
  // leaves them.
  enum class Opener : std::uint8_t { None, StartUp, Reopen, DetectStep };
  struct Opening {
    Opener opener = Opener::None;
    bool pollAllowed = false;
    bool awaitingReply = false;
    PendingOperation pendingOperation = PendingOperation::None;
  };
  struct Tried {
    LineSettings settings;
    int polls = 0;
    int failures = 0;
  };
  enum class EntryCheck : std::uint8_t { Unreadable, OutOfRange, Passed };
  [[nodiscard]] EntryCheck CheckFrequencyEntries() const;
  void OpenPort(Opener opener);
  void OpenPortAgain(const LineSettings* settings);
  void Send(std::span<const Byte> frame);
  void DetectTickSteps();
  void StepLineSettings();
  // The entry of the line settings in force now.
  Tried& TriedNow();
  void RecordFailedStep(const SerialError& error);
  void EndRun();
  [[nodiscard]] bool ServerOutOfReach() const;
  [[nodiscard]] bool PortLost() const;
  void ActOnReply(ReplyOutcome outcome);
  void FillDisplay(std::span<const Byte> reply);
  void FollowWrite(const RadioParameters& written);
  void Show(NoticeId id, std::initializer_list<TextValue> values = {});
  void ShowThen(NoticeId id, std::function<void()> afterClose);
  void ShowPortNotOpen(const SerialError& error);

  MainView& view_;
  SerialLink& serial_;
  Language language_;
  LinkState state_;
  StartUpPlace startUp_;
  Opening opening_;
  Opening startUpFlags_;  // start-up's failure keeps the flags of its first step
  // What the write frame last sent carried, until its acknowledgement: the
  // lists may change before it comes.
  std::optional<RadioParameters> written_;
  // Per line settings met by the search: polls sent under them, openings
  // that failed. `stepPolled_`: the last step's poll was counted, and a late
  // failure of its opening takes it back. `unopenedInRow_` counts the steps
  // since the port was last found open whose opening failed, the last of
  // them with `stepFailure_`.
  std::vector<Tried> tried_;
  bool stepPolled_ = false;
  int unopenedInRow_ = 0;
  std::optional<SerialError> stepFailure_;
  // StartUp's list selections reopen the port twice; a port that cannot be
  // opened is reported to the operator once for both.
  bool startingUp_ = false;
  bool startUpPortNoticeShown_ = false;
  // A detection tick came while the port's opening was under way.
  bool tickHeld_ = false;
  void ResumeHeldTick();
};

}  // namespace morvane
