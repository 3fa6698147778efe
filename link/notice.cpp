/*
 * Builds the program's notices from their ids: the words come from the id's text key, and the kind
 * and title from the id alone. The values overload looks up the words through TextKeyOf and fills
 * their places. It then hands them to the text overload, which titles App notices with the
 * application title, Error notices with the error title, and leaves Plain ones untitled.
 * NetworkPortNotice and FailureNoticeId pick the id, and the words' places, from a serial error or
 * a pending operation.
 */
#include "link/notice.h"

#include <optional>
#include <utility>

namespace morvane {
namespace {

// ProfileRefused has no key here, so MakeNotice gives it empty words; ProfileNotice builds the
// words for that notice instead.
std::optional<TextKey> TextKeyOf(NoticeId id) {
  switch (id) {
    case NoticeId::DeviceFound: return TextKey::DeviceFoundNotice;
    case NoticeId::NoDevice: return TextKey::NoDeviceNotice;
    case NoticeId::ReadDone: return TextKey::ReadDoneNotice;
    case NoticeId::WriteDone: return TextKey::WriteDoneNotice;
    case NoticeId::ActivateDone: return TextKey::ActivateDoneNotice;
    case NoticeId::Failed: return TextKey::FailedNotice;
    case NoticeId::HandshakeFailed: return TextKey::HandshakeFailedNotice;
    case NoticeId::ReadFailed: return TextKey::ReadFailedNotice;
    case NoticeId::WriteFailed: return TextKey::WriteFailedNotice;
    case NoticeId::ActivateFailed: return TextKey::ActivateFailedNotice;
    case NoticeId::PortBusy: return TextKey::PortBusyNotice;
    case NoticeId::PortBusyAtStartUp: return TextKey::PortBusyAtStartUpNotice;
    case NoticeId::NetworkPort: return TextKey::NetworkPortNotice;
    case NoticeId::FrequencyRange: return TextKey::FrequencyRangeNotice;
    case NoticeId::HelpError: return TextKey::HelpErrorNotice;
    case NoticeId::ProfileRefused: break;
  }
  // Reached for ProfileRefused and for any value outside the enumerators.
  return std::nullopt;
}

}  // namespace

NoticeKind KindOf(NoticeId id) {
  // PortBusy, raised for a port chosen in the list, is not in this test and stays Plain; only the
  // start-up and network port notices and the five failures are App.
  if (IsFailureNotice(id) || id == NoticeId::PortBusyAtStartUp || id == NoticeId::NetworkPort) return NoticeKind::App;
  if (id == NoticeId::HelpError) return NoticeKind::Error;
  return NoticeKind::Plain;
}

Notice MakeNotice(NoticeId id, std::string text, Language language) {
  const NoticeKind kind = KindOf(id);
  std::string title;
  if (kind == NoticeKind::App) title = Text(TextKey::AppTitle, language);
  if (kind == NoticeKind::Error) title = Text(TextKey::ErrorTitle, language);
  return {id, kind, std::move(text), std::move(title)};
}

Notice MakeNotice(NoticeId id, Language language, std::initializer_list<TextValue> values) {
  const auto key = TextKeyOf(id);
  // Example: MakeNotice(NoticeId::ProfileRefused, language) gives a Plain notice with empty text
  // and empty title.
  return MakeNotice(id, key ? Text(*key, language, values) : std::string(), language);
}

Notice NetworkPortNotice(const SerialError& error, Language language) {
  // Any trouble not named below keeps the unreachable reason.
  TextKey reason = TextKey::NetworkUnreachableReason;
  switch (error.trouble()) {
    case PortTrouble::Refused: reason = TextKey::NetworkRefusedReason; break;
    case PortTrouble::Unresolved: reason = TextKey::NetworkUnresolvedReason; break;
    case PortTrouble::Silent: reason = TextKey::NetworkSilentReason; break;
    case PortTrouble::NoPortControl: reason = TextKey::NetworkNoPortControlReason; break;
    case PortTrouble::BadName: reason = TextKey::NetworkBadNameReason; break;
    case PortTrouble::RawTcp: reason = TextKey::NetworkRawTcpReason; break;
    // This reason has its own place, filled with what the server said, so it is built inside the
    // port notice's values.
    case PortTrouble::ServerFailure:
      return MakeNotice(NoticeId::NetworkPort, language,
                        {{"port", error.port()},
                         {"reason", Text(TextKey::NetworkServerFailureReason, language, {{"said", error.said()}})}});
    default: break;
  }
  return MakeNotice(NoticeId::NetworkPort, language,
                    {{"port", error.port()}, {"reason", Text(reason, language)}});
}

// PendingOperation::None, or a value outside the enumerators, falls back to the generic Failed
// notice.
NoticeId FailureNoticeId(PendingOperation operation) {
  switch (operation) {
    case PendingOperation::Handshake: return NoticeId::HandshakeFailed;
    case PendingOperation::Read: return NoticeId::ReadFailed;
    case PendingOperation::Write: return NoticeId::WriteFailed;
    case PendingOperation::Activate: return NoticeId::ActivateFailed;
    case PendingOperation::None: break;
  }
  return NoticeId::Failed;
}

// Exactly these five ids; KindOf makes every one of them an App notice.
bool IsFailureNotice(NoticeId id) {
  switch (id) {
    case NoticeId::Failed:
    case NoticeId::HandshakeFailed:
    case NoticeId::ReadFailed:
    case NoticeId::WriteFailed:
    case NoticeId::ActivateFailed:
      return true;
    default:
      return false;
  }
}

}  // namespace morvane
