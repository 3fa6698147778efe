#pragma once
// The program's main window. It carries out the MainView operations for the
// link controller it owns and forwards every event of its controls to one
// operation of that controller, of the frequency entry filter or of the help
// and About functions. It decides nothing itself.

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <array>
#include <memory>
#include <string>

#include "link/link_controller.h"
#include "link/main_view.h"
#include "link/frame_trace.h"
#include "link/serial_link.h"
#include "link/texts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace morvane {

class Form1 : public QDialog, public MainView {
  Q_OBJECT

 public:
  // `serial` must outlive the window; the window installs its OnComm handler
  // and removes it again when it goes. Every text of the window, its notices,
  // the About box and the help page is in `language`. When the environment
  // variable MORVANE_TRACE names a file, every frame sent and piece received
  // is appended to it (see link/frame_trace.h), a device server's port named
  // with its address; nothing else changes.
  explicit Form1(SerialLink& serial, Language language = Language::Chinese, QWidget* parent = nullptr);
  ~Form1() override;

  // Runs StartUp, once. The program calls it before show(), so a start-up
  // notice appears before the window does.
  void Load();

  // The first showing hands the window system the window's icon only once
  // the first frame is up (windowIconChanged then reports it): its pictures,
  // seven sizes drawn and sent to the window system, would otherwise hold up
  // the showing by several milliseconds.
  void setVisible(bool visible) override;

  [[nodiscard]] LinkController& controller() { return controller_; }

  void SelectListEntry(ListId list, int index) override;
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
  void ShowNotice(const Notice& notice) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void ConnectEvents();
  void GiveHeldIcon();
  void OnEntryChanged(FieldId entry);
  void WriteAfterAsking();
  // A modal question with "确定" and "取消"; true for "确定".
  [[nodiscard]] bool Ask(const std::string& question);

  [[nodiscard]] QComboBox* List(ListId list) const;
  [[nodiscard]] QLineEdit* Field(FieldId field) const;
  [[nodiscard]] QTimer* Timer(TimerId timer) const;

  std::unique_ptr<FrameTrace> trace_;
  std::unique_ptr<TracingSerialLink> tracing_;
  SerialLink& serial_;  // the port, traced when asked for
  LinkController controller_;
  std::array<QComboBox*, 4> lists_{};
  std::array<QLineEdit*, 7> fields_{};
  std::array<QTimer*, 2> timers_{};
  std::array<QPushButton*, 3> deviceCommands_{};
  QLabel* image_ = nullptr;
  bool loaded_ = false;
  // The window's icon while its first frame is drawn; null before and after.
  QIcon heldIcon_;
  bool shownOnce_ = false;
};

}  // namespace morvane
