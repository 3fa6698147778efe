/*
 * Implements the fakes: a window that keeps list selections, field texts and carets and raises the
 * same callbacks as the window's bindings, and a serial port that enforces open and closed rules,
 * injects errors, logs each action and buffers received bytes. Notices are stored with a snapshot
 * of the fields and may run one queued action while they are "shown". Rig connects these callbacks
 * to one controller.
 */
#include "fakes.h"

#include <algorithm>

#include "link/frequency_entry_filter.h"

namespace morvane::testing {

void FakeView::SelectListEntry(ListId list, int index) {
  selected[Index(list)] = index;
  if (onListClick) onListClick(list);
}

std::string FakeView::SelectedListText(ListId list) const {
  const int index = selected[Index(list)];
  // -1 means nothing selected and gives empty text. Combo4 names ports from COM1 for index 0;
  // other lists give the index as text.
  if (index < 0) return "";
  if (list == ListId::Combo4) return "COM" + std::to_string(index + 1);
  return std::to_string(index);
}

void FakeView::SetFieldText(FieldId field, const std::string& text) {
  fields[Index(field)] = text;
  // Setting text from code resets the caret to 0 and raises Change only for Text1 and Text2,
  // whereas Type raises it for any field.
  carets[Index(field)] = 0;
  if ((field == FieldId::Text1 || field == FieldId::Text2) && onTextChange) onTextChange(field);
}

void FakeView::SetCaretPosition(FieldId field, int position) {
  int length = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so three 3-byte characters
  // count as 3. The caret is then clamped to 0 through that count.
  for (unsigned char c : fields[Index(field)]) length += (c & 0xC0) != 0x80;
  carets[Index(field)] = position < 0 ? 0 : std::min(position, length);
}

void FakeView::Type(FieldId field, const std::string& text, int caret) {
  fields[Index(field)] = text;
  carets[Index(field)] = caret;
  if (onTextChange) onTextChange(field);
}

void FakeView::ShowNotice(const morvane::Notice& notice) {
  const char* kind = notice.kind == NoticeKind::App ? "app" : notice.kind == NoticeKind::Error ? "error" : "plain";
  Show({kind, notice.text, notice.title, notice.id});
}

void FakeView::Show(Notice notice) {
  notices.push_back(std::move(notice));
  // The snapshot is taken before the queued action runs, so it shows the fields as they were when
  // the notice appeared.
  fieldsAtNotice.push_back(fields);
  if (!duringNextNotice.empty()) {
    // The action is moved out and popped before it runs, so it can queue more actions or show
    // another notice without touching the entry being run.
    auto action = std::move(duringNextNotice.front());
    duringNextNotice.pop_front();
    action();
  }
}

void FakeSerial::SetCommPort(int value) {
  if (open) throw SerialError(8000, "port number changed while open");
  // Only ports 1 to 16 are accepted, and only while the port is closed.
  if (value < 1 || value > 16) throw SerialError(8002, "invalid port number");
  port = value;
}

void FakeSerial::SetSettings(const LineSettings& value) {
  if (open) throw SerialError(8000, "settings changed while open");
  settings = FormatLineSettings(value);
}

LineSettings FakeSerial::Settings() const { return std::get<LineSettings>(ParseLineSettings(settings)); }

void FakeSerial::SetPortOpen(bool value) {
  if (value) {
    // Each opening takes one queued error first. openError applies once the queue is empty, and 0
    // means the opening succeeds.
    int error = openError;
    if (!openErrors.empty()) {
      error = openErrors.front();
      openErrors.pop_front();
    }
    // A failed opening leaves the port closed and adds nothing to the log.
    if (error != 0) throw SerialError(error, "open failed");
    open = true;
    log.push_back("open " + std::to_string(port) + " " + settings);
  } else {
    open = false;
    log.push_back("close");
  }
}

void FakeSerial::Output(std::span<const std::uint8_t> bytes) {
  // Writing to a closed port fails before any injected write error is considered. A failed write
  // is neither logged nor kept as a frame.
  if (!open) throw SerialError(kErrorPortNotOpen, "port not open");
  if (outputError != 0) throw SerialError(outputError, "write failed");
  log.push_back("out " + HexText(bytes));
  frames.emplace_back(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> FakeSerial::Input() {
  std::vector<std::uint8_t> bytes;
  // Swapping empties the buffer, so each call returns all bytes received since the last call, or
  // none.
  bytes.swap(pending);
  return bytes;
}

void FakeSerial::Receive(std::vector<std::uint8_t> piece) {
  pending.insert(pending.end(), piece.begin(), piece.end());
  // The handler runs at once inside Receive, as one notification per piece.
  commEvent = kCommEventReceive;
  if (onComm) onComm();
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  // Values are kept modulo 256, so 0x1F0 becomes 0xF0.
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Rig::Rig() {
  // The callbacks capture this Rig, so they always act on its own controller and view.
  view.onListClick = [this](ListId list) { controller.OnListChosen(list); };
  view.onTextChange = [this](FieldId field) { FilterFrequencyEntry(view, field, controller.state()); };
  serial.SetOnComm([this] { controller.OnSerialEvent(); });
}

}  // namespace morvane::testing
