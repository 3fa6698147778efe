// The frequency entries of the real window, edited with real key events:
// every change runs the filter, which keeps at most six characters with a
// digit just before the caret and otherwise puts back the last accepted text.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <variant>
#include <vector>

#include "test_main_window_fixture.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

struct Type {
  QString text;  // one key press per character
};
// A single key with optional modifiers, used for Backspace and Delete.
struct Press {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// Text placed on the system clipboard and pasted with Ctrl+V, so several characters arrive as one
// change.
struct Paste {
  QString clipboard;
};
using Edit = std::variant<Type, Press, Paste>;

// Maps a character to the key that types it. Any other character, such as the full-width digit,
// gets Key_unknown, and the key event's text alone carries it.
Qt::Key KeyFor(QChar c) {
  if (c >= '0' && c <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (c.unicode() - '0'));
  if (c >= 'a' && c <= 'z') return static_cast<Qt::Key>(Qt::Key_A + (c.unicode() - 'a'));
  if (c == ' ') return Qt::Key_Space;
  if (c == '-') return Qt::Key_Minus;
  if (c == '.') return Qt::Key_Period;
  return Qt::Key_unknown;
}

void Apply(QLineEdit* entry, const Edit& edit) {
  if (const auto* type = std::get_if<Type>(&edit)) {
    for (QChar c : type->text) QTest::sendKeyEvent(QTest::Click, entry, KeyFor(c), QString(c), Qt::NoModifier);
  } else if (const auto* press = std::get_if<Press>(&edit)) {
    QTest::keyClick(entry, press->key, press->modifiers);
  } else {
    QGuiApplication::clipboard()->setText(std::get<Paste>(edit).clipboard);
    QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
  }
}

// One scenario: entry picks Text1 or Text2, caret is set before the edits, and shown and
// caretAfter are checked after all of them.
struct Case {
  const char* name;
  FieldId entry;
  const char* start;  // accepted before the edits; nullptr keeps the initial "227000"
  int caret;
  std::vector<Edit> edits;
  QString shown;  // the entry's text afterwards, which is also the remembered text
  int caretAfter;
};

// The filter judges each change as a whole. Pasting "a5" leaves a digit before the caret and is
// kept even with a letter inside, while "5a" ends in a letter and is refused. A refused change
// puts back the text: in "seventh digit inside", 123456 is restored with the caret at 3.
const Case kCases[] = {
    {"letter as the first edit", FieldId::Text1, nullptr, 3, {Type{"a"}}, "227000", 3},
    {"seventh digit as the first edit", FieldId::Text1, nullptr, 6, {Type{"5"}}, "227000", 6},
    {"seventh digit inside", FieldId::Text1, "123456", 2, {Type{"9"}}, "123456", 3},
    {"digit", FieldId::Text1, "1234", 4, {Type{"5"}}, "12345", 5},
    {"letter after an accepted digit", FieldId::Text1, "1234", 4, {Type{"5"}, Type{"b"}}, "12345", 5},
    {"full-width digit", FieldId::Text1, "1234", 4, {Type{"１"}}, "1234", 4},
    {"space", FieldId::Text1, "1234", 2, {Type{" "}}, "1234", 2},
    {"minus", FieldId::Text1, "1234", 0, {Type{"-"}}, "1234", 0},
    {"point", FieldId::Text1, "1234", 3, {Type{"."}}, "1234", 3},
    {"backspace", FieldId::Text1, "1234", 4, {Press{Qt::Key_Backspace}}, "123", 3},
    {"backspace at the start", FieldId::Text1, "1234", 0, {Press{Qt::Key_Backspace}}, "1234", 0},
    {"delete at the start", FieldId::Text1, "1234", 0, {Press{Qt::Key_Delete}}, "234", 0},
    {"emptying", FieldId::Text1, "12", 2, {Press{Qt::Key_Backspace}, Press{Qt::Key_Backspace}}, "", 0},
    {"delete leaving a letter before the caret", FieldId::Text1, "12a4", 4, {Press{Qt::Key_Backspace}}, "12a4", 2},
    {"paste letter then digit", FieldId::Text1, "1234", 4, {Paste{"a5"}}, "1234a5", 6},
    {"paste digit then letter", FieldId::Text1, "1234", 4, {Paste{"5a"}}, "1234", 4},
    {"letter in the receive entry", FieldId::Text2, "1234", 2, {Type{"x"}}, "1234", 2},
    {"seventh digit in the receive entry", FieldId::Text2, nullptr, 0, {Type{"9"}}, "227000", 1},
};

// Each case builds a fresh window, so no remembered text carries over between cases. The window is
// exposed and the entry focused before any key event is sent.
TEST(FrequencyFilter, KeyboardEditsAreFiltered) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::FakeSerialLink serial;
    Form1 form(serial);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const FieldId other = c.entry == FieldId::Text1 ? FieldId::Text2 : FieldId::Text1;
    auto* entry = form.findChild<QLineEdit*>(c.entry == FieldId::Text1 ? "Text1" : "Text2");
    ASSERT_NE(entry, nullptr);
    entry->setFocus();
    // The start text is set through the form, where it becomes the accepted text. A null start
    // keeps kInitialFrequencyText.
    if (c.start != nullptr) form.SetFieldText(c.entry, c.start);
    form.SetCaretPosition(c.entry, c.caret);

    for (const auto& edit : c.edits) Apply(entry, edit);

    // The controller's remembered texts must agree with what the entry shows, since a refused
    // change is put back from them.
    const LinkState& state = form.controller().state();
    const auto remembered = [&state](FieldId id) { return id == FieldId::Text1 ? state.lastTxText : state.lastRxText; };
    EXPECT_EQ(entry->text(), c.shown);
    EXPECT_EQ(QString::fromStdString(remembered(c.entry)), c.shown);
    EXPECT_EQ(form.CaretPosition(c.entry), c.caretAfter);
    // The other entry is left alone.
    EXPECT_EQ(form.FieldText(other), kInitialFrequencyText);
    EXPECT_EQ(remembered(other), kInitialFrequencyText);
  }
}

}  // namespace
}  // namespace morvane
