/*
 * Forwards the link controller's MainView and SerialLink calls to the page's script objects,
 * turning list, field and timer ids into plain integers. Port calls that can fail answer an error
 * number, and ThrowIfFailed turns any number but 0 into the SerialError the controller catches.
 * JsMainView keeps, by close id, what must run after a notice's OK: ShowNoticeThen stores it and
 * NoticeClosed runs it once. JsSerialLink keeps the settings the script last accepted and the
 * OnComm handler, which RaiseOnComm runs when the page reports a comm event.
 */
#include "web/core/js_adapters.h"

#include <emscripten/wire.h>

#include <exception>
#include <utility>

#include "web/core/serial_options.h"

namespace morvane::web {
namespace {

using emscripten::val;

// Each id passes as its underlying integer, the numbering the script's view expects.
int ToInt(ListId list) { return static_cast<int>(list); }
int ToInt(FieldId field) { return static_cast<int>(field); }
int ToInt(TimerId timer) { return static_cast<int>(timer); }

// The JavaScript side answers 0, or the error number the member fails with.
void ThrowIfFailed(int number, const char* what) {
  if (number != 0) throw SerialError(number, what);
}

}  // namespace

void JsMainView::SelectListEntry(ListId list, int index) { view_.call<void>("selectListEntry", ToInt(list), index); }

void JsMainView::ShowListEntry(ListId list, int index) { view_.call<void>("showListEntry", ToInt(list), index); }

int JsMainView::SelectedListEntry(ListId list) const { return view_.call<int>("selectedListEntry", ToInt(list)); }

std::string JsMainView::SelectedListText(ListId list) const {
  return view_.call<std::string>("selectedListText", ToInt(list));
}

std::string JsMainView::FieldText(FieldId field) const { return view_.call<std::string>("fieldText", ToInt(field)); }

void JsMainView::SetFieldText(FieldId field, const std::string& text) {
  view_.call<void>("setFieldText", ToInt(field), text);
}

int JsMainView::CaretPosition(FieldId field) const { return view_.call<int>("caretPosition", ToInt(field)); }

void JsMainView::SetCaretPosition(FieldId field, int position) {
  view_.call<void>("setCaretPosition", ToInt(field), position);
}

void JsMainView::ShowLamp(IndicatorLamp lamp) { view_.call<void>("showLamp", static_cast<int>(lamp)); }

void JsMainView::SetDeviceCommandsEnabled(bool enabled) { view_.call<void>("setDeviceCommandsEnabled", enabled); }

void JsMainView::StartTimer(TimerId timer) { view_.call<void>("startTimer", ToInt(timer)); }

void JsMainView::StopTimer(TimerId timer) { view_.call<void>("stopTimer", ToInt(timer)); }

void JsMainView::ShowNotice(const Notice& notice) { Show(notice, 0); }

void JsMainView::ShowNoticeThen(const Notice& notice, std::function<void()> afterClose) {
  // Ids start at 1 and only grow; ShowNotice passes 0, for which nothing is stored, so
  // NoticeClosed(0) finds nothing.
  const int closeId = nextCloseId_++;
  afterClose_.emplace(closeId, std::move(afterClose));
  Show(notice, closeId);
}

void JsMainView::Show(const Notice& notice, int closeId) {
  view_.call<void>("showNotice", notice.text, notice.title, notice.kind == NoticeKind::Error, closeId);
}

void JsMainView::NoticeClosed(int closeId) {
  const auto found = afterClose_.find(closeId);
  if (found == afterClose_.end()) return;
  // The closure is moved out and erased before it runs, so it runs at most once even if it shows
  // another notice.
  const std::function<void()> afterClose = std::move(found->second);
  afterClose_.erase(found);
  if (afterClose) afterClose();
}

void JsSerialLink::SetCommPort(int port) { link_.call<void>("setCommPort", port); }

int JsSerialLink::CommPort() const { return link_.call<int>("commPort"); }

JsSerialLink::JsSerialLink(val link) : link_(std::move(link)) {
  // The port's settings before anyone sets them are the type's own.
  SetSettings(settings_);
}

void JsSerialLink::SetSettings(const LineSettings& settings) {
  const val options = SerialOptions(settings);
  // SerialOptions gives null for settings Web Serial cannot open a port under; these are refused
  // before the script is asked.
  if (options.isNull()) {
    throw SerialError(kErrorInvalidSettings, "Web Serial cannot open a port under " + FormatLineSettings(settings));
  }
  ThrowIfFailed(link_.call<int>("setSettings", options), "invalid line settings");
  // settings_ changes only after the script accepts, so when this throws, Settings() still gives
  // the last accepted settings.
  settings_ = settings;
}

void JsSerialLink::SetRTSEnable(bool enable) { link_.call<void>("setRTSEnable", enable); }

void JsSerialLink::SetDTREnable(bool enable) { link_.call<void>("setDTREnable", enable); }

void JsSerialLink::SetInputLen(int length) {
  ThrowIfFailed(link_.call<int>("setInputLen", length), "only an input length of 0 is supported");
}

bool JsSerialLink::PortOpen() const { return link_.call<bool>("portOpen"); }

void JsSerialLink::SetPortOpen(bool open) {
  ThrowIfFailed(link_.call<int>("setPortOpen", open), open ? "the port did not open" : "the port did not close");
}

void JsSerialLink::Output(std::span<const std::uint8_t> bytes) {
  // The view is valid only during the call: the script copies the bytes.
  const val view(emscripten::typed_memory_view(bytes.size(), bytes.data()));
  ThrowIfFailed(link_.call<int>("output", view), "the bytes were not sent");
}

int JsSerialLink::CommEvent() const { return link_.call<int>("commEvent"); }

std::vector<std::uint8_t> JsSerialLink::Input() {
  // The script's Uint8Array is copied into a new vector.
  return emscripten::convertJSArrayToNumberVector<std::uint8_t>(link_.call<val>("input"));
}

void JsSerialLink::RaiseOnComm() {
  if (!onComm_) return;
  // The handler is copied before the call, so it can call SetOnComm and replace onComm_ without
  // destroying the function that is running.
  const std::function<void()> handler = onComm_;
  handler();
}

}  // namespace morvane::web
