#pragma once
// The main window of the web page: the link controller driving the page's
// window and port, which are JavaScript objects (see js_adapters.h). The
// page's script forwards every event of the window, the timers and the port
// to one member here, as the Qt window forwards its events.

#include <emscripten/val.h>

#include <memory>
#include <string>

#include "link/link_controller.h"
#include "link/profile.h"
#include "link/frame_trace.h"
#include "web/core/js_adapters.h"

namespace morvane::web {

class Page {
 public:
  // `view` carries out MainView, `link` SerialLink; `log` takes the frame
  // trace: portName(port) names a port by its number, record(line) takes
  // each line. Every text the controller shows is in `language`.
  Page(emscripten::val view, emscripten::val link, emscripten::val log, Language language);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Load of the window. The page knows the port to start on only once one
  // is granted or chosen, so the entry of the port list comes with the call;
  // start-up runs once.
  void StartUp(int portEntry);
  [[nodiscard]] bool started() const { return started_; }

  void ReadParameters() { controller_->ReadParameters(); }
  void WriteParameters() { controller_->WriteParameters(); }
  // What to ask before WriteParameters: empty when the write goes ahead at
  // once (see LinkController::WriteQuestion).
  [[nodiscard]] std::string WriteQuestion() const { return controller_->WriteQuestion().value_or(""); }
  void ActivateDevice() { controller_->ActivateDevice(); }
  void StartDetection() { controller_->StartDetection(); }
  // The operator chose an entry of Combo1 to Combo4 (a ListId).
  void ListChosen(int list);
  // The text of Text1 or Text2 (a FieldId) has changed.
  void EntryChanged(int field);
  void DetectTick() { controller_->OnDetectTick(); }
  void FailureTick() { controller_->OnFailureTick(); }
  // The port's OnComm.
  void Comm() { link_.RaiseOnComm(); }
  // The opening asked for last has failed after SetPortOpen returned.
  void PortOpenFailed(int number, const std::string& detail);
  void NoticeClosed(int closeId) { view_.NoticeClosed(closeId); }
  // 帮    助: the browser would not open the help page.
  void HelpFailed();

  // 保存配置…: whether a radio's values are on display, and the profile that
  // records them (port as the port list names it) with its file name; empty
  // before any read.
  [[nodiscard]] bool HasReading() const;
  [[nodiscard]] std::string SavedProfile() const;
  [[nodiscard]] std::string SavedProfileName() const;
  // 载入配置…: fills 设置参数 from a profile file's text, or says what is
  // wrong with it and changes nothing. `parseJson(line)` gives the line's
  // JSON value, undefined where it is no JSON. Nothing goes to the radio,
  // and the lists do not reopen the port: the next write takes the values.
  void LoadProfile(const std::string& text, emscripten::val parseJson);
  // A file refused before its text is known (ProfileProblem::Unreadable or
  // SeveralFiles).
  void RefuseProfile(ProfileProblem problem);

 private:
  [[nodiscard]] ParameterTexts DisplayedParameters() const;
  void Refuse(const ProfileError& error);

  JsMainView view_;
  JsSerialLink link_;
  FrameTrace trace_;
  TracingSerialLink tracing_;
  std::unique_ptr<LinkController> controller_;
  bool started_ = false;
};

}  // namespace morvane::web
