#pragma once
// The window and the serial port of the web page, carried out by JavaScript
// objects. Each member is forwarded to the method of the same name (in
// lowerCamelCase) on the object given; the link controller sees an ordinary
// MainView and SerialLink. A JavaScript method cannot throw a C++ exception
// through WebAssembly, so the port's methods that can fail return an error
// number (0 for none), which is thrown here as the SerialError the controller
// catches.

#include <emscripten/val.h>

#include <functional>
#include <map>
#include <string>

#include "link/main_view.h"
#include "link/serial_link.h"

namespace morvane::web {

class JsMainView final : public MainView {
 public:
  explicit JsMainView(emscripten::val view) : view_(std::move(view)) {}

  void SelectListEntry(ListId list, int index) override;
  // Selects entry `index` without running the list's selection handler.
  void ShowListEntry(ListId list, int index);
  [[nodiscard]] int SelectedListEntry(ListId list) const override;
  [[nodiscard]] std::string SelectedListText(ListId list) const override;
  [[nodiscard]] std::string FieldText(FieldId field) const override;
  void SetFieldText(FieldId field, const std::string& text) override;
  [[nodiscard]] int CaretPosition(FieldId field) const override;
  void SetCaretPosition(FieldId field, int position) override;
  void ShowLamp(IndicatorLamp lamp) override;
  void SetDeviceCommandsEnabled(bool enabled) override;
  void StartTimer(TimerId timer) override;
  void StopTimer(TimerId timer) override;
  // A notice on the page cannot hold up its caller: each returns once the
  // dialog is shown, and what must wait for OK is run by NoticeClosed.
  void ShowNotice(const Notice& notice) override;
  void ShowNoticeThen(const Notice& notice, std::function<void()> afterClose) override;

  // The operator has closed the notice shown with `closeId`.
  void NoticeClosed(int closeId);

 private:
  void Show(const Notice& notice, int closeId);

  emscripten::val view_;
  std::map<int, std::function<void()>> afterClose_;
  int nextCloseId_ = 1;
};

// The port is handed its line settings as Web Serial's open() options
// (web/core/serial_options.h); what it was handed last is kept here.
class JsSerialLink final : public SerialLink {
 public:
  explicit JsSerialLink(emscripten::val link);

  void SetCommPort(int port) override;
  [[nodiscard]] int CommPort() const override;
  void SetSettings(const LineSettings& settings) override;
  [[nodiscard]] LineSettings Settings() const override { return settings_; }
  void SetRTSEnable(bool enable) override;
  void SetDTREnable(bool enable) override;
  void SetInputLen(int length) override;
  [[nodiscard]] bool PortOpen() const override;
  void SetPortOpen(bool open) override;
  void Output(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] int CommEvent() const override;
  [[nodiscard]] std::vector<std::uint8_t> Input() override;
  void SetOnComm(std::function<void()> handler) override { onComm_ = std::move(handler); }

  // The port raised OnComm (its CommEvent says why).
  void RaiseOnComm();

 private:
  emscripten::val link_;
  LineSettings settings_;
  std::function<void()> onComm_;
};

}  // namespace morvane::web
