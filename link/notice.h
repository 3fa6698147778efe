#pragma once
// The notices the program shows: which notice it is, and its words and title
// in one language. Whoever acts on a notice (the command line's exit status)
// decides by its id, never by its words.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "link/serial_link.h"
#include "link/texts.h"
#include "protocol/reply.h"

namespace morvane {

enum class NoticeId : std::uint8_t {
  DeviceFound,
  NoDevice,
  ReadDone,
  WriteDone,
  ActivateDone,
  // The failure notice, after the operation whose acknowledgement was wrong.
  Failed,  // no operation yet
  HandshakeFailed,
  ReadFailed,
  WriteFailed,
  ActivateFailed,
  PortBusy,           // a port chosen in the list cannot be opened
  PortBusyAtStartUp,  // start-up's port is held by another program
  NetworkPort,        // a port on a device server cannot be reached
  FrequencyRange,     // a frequency entry outside 100000 to 999999 kHz
  HelpError,          // the help page could not be opened
  ProfileRefused,     // a profile file that cannot be loaded (link/profile.h)
};

// Plain notices have an empty title; App ones the application title; Error
// ones the error title and the error icon.
enum class NoticeKind : std::uint8_t { Plain, App, Error };

struct Notice {
  NoticeId id = NoticeId::Failed;
  NoticeKind kind = NoticeKind::Plain;
  std::string text;
  std::string title;  // empty for a plain notice

  friend bool operator==(const Notice&, const Notice&) = default;
};

[[nodiscard]] NoticeKind KindOf(NoticeId id);

// The notice `id` in `language`, its places filled from `values` (the port
// of PortBusyAtStartUp). ProfileRefused has no words of its own: see
// ProfileNotice.
[[nodiscard]] Notice MakeNotice(NoticeId id, Language language, std::initializer_list<TextValue> values = {});
// The notice `id` saying `text`, titled in `language`.
[[nodiscard]] Notice MakeNotice(NoticeId id, std::string text, Language language);

// The notice for a port on a device server that cannot be opened: its
// address and the reason (`error` is one for which IsNetworkTrouble holds).
[[nodiscard]] Notice NetworkPortNotice(const SerialError& error, Language language);

// The failure notice for `operation`, and whether a notice is one.
[[nodiscard]] NoticeId FailureNoticeId(PendingOperation operation);
[[nodiscard]] bool IsFailureNotice(NoticeId id);

}  // namespace morvane
