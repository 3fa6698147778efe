#pragma once
// The modal About dialog. It keeps no state: ShowAbout creates a fresh one
// for each showing and discards it when it is closed.

#include <QDialog>

#include "link/texts.h"

namespace morvane {

class Form2 : public QDialog {
 public:
  // Every text of the dialog is in `language`.
  explicit Form2(Language language = Language::Chinese, QWidget* parent = nullptr);
};

// Shows Form2 modally with no owner window and returns once it is closed,
// by its OK button or its close box.
void ShowAbout(Language language = Language::Chinese);

}  // namespace morvane
