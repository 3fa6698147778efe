#include "tests/serial/headless_view.h"

#include <QTest>
#include <algorithm>
#include <chrono>

namespace morvane::test {
namespace {

constexpr std::chrono::seconds kLongestNotice{20};
const std::vector<std::string> kRateEntries{"1200", "2400", "4800", "9600"};
const std::vector<std::string> kParityEntries{"无", "奇", "偶"};

}  // namespace

HeadlessView::HeadlessView() {
  for (QTimer* timer : {&timer1_, &timer2_}) timer->setInterval(kTimerInterval);
  fields_[FieldId::Text1] = kInitialFrequencyText;
  fields_[FieldId::Text2] = kInitialFrequencyText;
}

void HeadlessView::Bind(LinkController& controller) {
  controller_ = &controller;
  QObject::connect(&timer1_, &QTimer::timeout, [&controller] { controller.OnDetectTick(); });
  QObject::connect(&timer2_, &QTimer::timeout, [&controller] { controller.OnFailureTick(); });
}

void HeadlessView::SelectListEntry(ListId list, int index) {
  selected_[list] = index;
  if (controller_ && list != ListId::Combo2) controller_->ReopenPort();
}

int HeadlessView::SelectedListEntry(ListId list) const {
  const auto found = selected_.find(list);
  return found == selected_.end() ? -1 : found->second;
}

std::string HeadlessView::SelectedListText(ListId list) const {
  const int index = SelectedListEntry(list);
  if (index < 0) return {};
  switch (list) {
    case ListId::Combo4: return "COM" + std::to_string(index + 1);
    case ListId::Combo3: return kParityEntries.at(static_cast<std::size_t>(index));
    default: return kRateEntries.at(static_cast<std::size_t>(index));
  }
}

std::string HeadlessView::FieldText(FieldId field) const {
  const auto found = fields_.find(field);
  return found == fields_.end() ? std::string() : found->second;
}

void HeadlessView::SetFieldText(FieldId field, const std::string& text) {
  fields_[field] = text;
  carets_[field] = 0;
}

int HeadlessView::CaretPosition(FieldId field) const {
  const auto found = carets_.find(field);
  return found == carets_.end() ? 0 : found->second;
}

void HeadlessView::SetCaretPosition(FieldId field, int position) {
  carets_[field] = std::min<int>(position, static_cast<int>(FieldText(field).size()));
}

QTimer& HeadlessView::Timer(TimerId timer) { return timer == TimerId::Timer1 ? timer1_ : timer2_; }

void HeadlessView::StartTimer(TimerId timer) { Timer(timer).start(); }
void HeadlessView::StopTimer(TimerId timer) { Timer(timer).stop(); }

bool HeadlessView::timerActive(TimerId timer) const {
  return (timer == TimerId::Timer1 ? timer1_ : timer2_).isActive();
}

std::size_t HeadlessView::CountNotices(const std::string& text) const {
  return static_cast<std::size_t>(
      std::count_if(notices_.begin(), notices_.end(), [&](const Notice& n) { return n.text == text; }));
}

void HeadlessView::Show(NoticeKind kind, const std::string& text) {
  ++noticeDepth_;
  notices_.push_back({kind, text, noticeDepth_});
  if (holdNotice && holdNotice(text)) {
    (void)WaitUntil([&] { return !holdNotice(text); }, kLongestNotice);
  }
  --noticeDepth_;
}

}  // namespace morvane::test
