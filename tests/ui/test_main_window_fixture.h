#pragma once
// Shared pieces of the window tests: a recording serial port and a helper
// that records and closes the real modal notices.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frames.h"
#include "link/serial_link.h"

namespace morvane::test {

// A port that logs what is done with it ("open 1 4800,N,8,1", "close",
// "out F0 CC 0D") and delivers bytes handed to Receive().
class FakeSerialLink : public SerialLink {
 public:
  std::vector<std::string> log;
  int failOpenWith = 0;  // error number of every opening; 0 opens

  void SetCommPort(int port) override { port_ = port; }
  int CommPort() const override { return port_; }
  void SetSettings(const LineSettings& settings) override { settings_ = settings; }
  LineSettings Settings() const override { return settings_; }
  void SetRTSEnable(bool) override {}
  void SetDTREnable(bool) override {}
  void SetInputLen(int) override {}
  bool PortOpen() const override { return open_; }
  void SetPortOpen(bool open) override {
    if (open && failOpenWith != 0) throw SerialError(failOpenWith, "refused");
    open_ = open;
    log.push_back(open ? "open " + std::to_string(port_) + " " + FormatLineSettings(settings_) : "close");
  }
  void Output(std::span<const std::uint8_t> bytes) override {
    if (!open_) throw SerialError(kErrorPortNotOpen, "closed");
    log.push_back("out " + HexText(bytes));
  }
  int CommEvent() const override { return kCommEventReceive; }
  std::vector<std::uint8_t> Input() override { return std::exchange(inbound_, {}); }
  void SetOnComm(std::function<void()> handler) override { onComm_ = std::move(handler); }

  void Receive(const std::vector<std::uint8_t>& bytes) {
    inbound_.insert(inbound_.end(), bytes.begin(), bytes.end());
    if (onComm_) onComm_();
  }
  [[nodiscard]] int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

 private:
  int port_ = 1;
  LineSettings settings_;
  bool open_ = false;
  std::vector<std::uint8_t> inbound_;
  std::function<void()> onComm_;
};

struct Notice {
  QString title;
  QString text;
  QMessageBox::Icon icon;
};

// Watches for modal windows while the test runs, also inside their nested
// event loops: records each notice and presses its OK button after `hold`;
// other modal dialogs (the About dialog) are recorded by title and closed.
class NoticeCloser {
 public:
  explicit NoticeCloser(std::chrono::milliseconds hold = std::chrono::milliseconds{0}) : hold_(hold) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Check(); });
    poll_.start(std::chrono::milliseconds{5});
  }
  std::vector<Notice> notices;
  std::vector<QString> dialogs;
  // Questions (a box with "确定" and "取消") are recorded with the name of
  // their default button and answered after `hold`: "确定" while
  // `acceptQuestions` is set, "取消" otherwise.
  std::vector<Notice> questions;
  std::vector<QString> questionDefaults;
  bool acceptQuestions = true;
  // Called when a notice is first seen, while it is open.
  std::function<void(const Notice&)> onShown;

  void setHold(std::chrono::milliseconds hold) { hold_ = hold; }
  [[nodiscard]] bool idle() const { return QApplication::activeModalWidget() == nullptr; }

 private:
  void Check() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box->objectName() == "notice") {
      if (box != current_) {
        current_ = box;
        shown_.start();
        notices.push_back({box->windowTitle(), box->text(), box->icon()});
        if (onShown) onShown(notices.back());
      }
      if (shown_.elapsed() >= hold_.count()) box->button(QMessageBox::Ok)->click();
    } else if (box != nullptr && box->objectName() == "question") {
      if (box != current_) {
        current_ = box;
        shown_.start();
        questions.push_back({box->windowTitle(), box->text(), box->icon()});
        questionDefaults.push_back(box->defaultButton() != nullptr ? box->defaultButton()->text() : QString());
      }
      if (shown_.elapsed() < hold_.count()) return;
      const auto wanted = acceptQuestions ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == wanted) return button->click();
      }
    } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr) {
      dialogs.push_back(dialog->windowTitle());
      dialog->reject();
    }
  }

  std::chrono::milliseconds hold_;
  QTimer poll_;
  QPointer<QMessageBox> current_;
  QElapsedTimer shown_;
};

}  // namespace morvane::test
