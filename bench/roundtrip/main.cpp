// Round trip through the real stack: from ReadParameters to the display
// texts being set, with QtSerialLink on a pseudo-terminal and the simulated
// radio at 9600 baud. For comparison it also times the bare pseudo-terminal
// and the simulated radio without Qt, and how much CPU the program uses
// while the port is open and nothing happens.
//
// usage: morvane-bench-roundtrip [runs]

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link_controller.h"
#include "serial/qt_serial_link.h"
#include "sim/simulated_radio.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;
// How long the loop runs with the port open and nothing asked, while the process's CPU ticks are
// counted.
constexpr std::chrono::seconds kIdleSpan{2};
// Upper bound on waiting for one reply, both in ReadExactly and for each controller read in main;
// passing it ends that series or the whole run.
constexpr std::chrono::seconds kReplyBound{5};

// Just enough of a window: records the display texts and says when the last
// one of a read has been set.
class BenchView : public MainView {
 public:
  // Selections are kept so the controller reads back what it set; -1 stands for a list in which
  // nothing was selected.
  void SelectListEntry(ListId list, int index) override { selected_[list] = index; }
  int SelectedListEntry(ListId list) const override {
    const auto found = selected_.find(list);
    return found == selected_.end() ? -1 : found->second;
  }
  // The list text is fixed at COM1, the same port number main opens with SetCommPort(1).
  std::string SelectedListText(ListId) const override { return "COM1"; }
  std::string FieldText(FieldId field) const override {
    const auto found = fields_.find(field);
    return found == fields_.end() ? std::string() : found->second;
  }
  void SetFieldText(FieldId field, const std::string& text) override {
    fields_[field] = text;
    // Text5 is taken as the last text a read sets, so setting it quits the loop main waits in;
    // before loop_ is set, fields are only recorded.
    if (field == FieldId::Text5 && loop_) loop_->quit();
  }
  // Caret, lamp, command, timer and notice calls are accepted and dropped: only the time until the
  // texts arrive is measured.
  int CaretPosition(FieldId) const override { return 0; }
  void SetCaretPosition(FieldId, int) override {}
  void ShowLamp(IndicatorLamp) override {}
  void SetDeviceCommandsEnabled(bool) override {}
  void StartTimer(TimerId) override {}
  void StopTimer(TimerId) override {}
  void ShowNotice(const Notice&) override {}

  // The loop a finished read quits; null while nothing waits.
  QEventLoop* loop_ = nullptr;

 private:
  std::map<ListId, int> selected_;
  std::map<FieldId, std::string> fields_;
};

// Microseconds for one series of runs.
struct Summary {
  double median;
  double p90;
  double max;
};

// Taken by value so sorting leaves the caller's samples alone. The rank is q·(n−1) truncated,
// without interpolation: with 500 samples the median is element 249 (0.5·499 = 249.5) and p90
// element 449 (0.9·499 = 449.1).
Summary Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
  return {at(0.5), at(0.9), samples.back()};
}

void Print(const char* what, const Summary& s, std::size_t runs) {
  std::printf("%-44s median %8.1f us   p90 %8.1f us   max %8.1f us   (%zu runs)\n", what, s.median, s.p90,
              s.max, runs);
}

// Blocks until `count` bytes have been read from `fd` or the bound passed.
bool ReadExactly(int fd, std::size_t count) {
  // The deadline is fixed once, so the bound covers the whole reply however many pieces it comes
  // in.
  const auto deadline = Clock::now() + kReplyBound;
  std::size_t got = 0;
  char buffer[64];
  while (got < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    // The time left is recomputed each pass and handed to poll; a timeout, a poll error or a
    // passed deadline all report failure.
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    // Never asks for more than is still missing, so bytes beyond the awaited count stay in the
    // descriptor.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got));
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Raw mode at 9600 baud, with odd parity when asked, the line the simulated radio listens on; a
// failed open returns its negative descriptor unchanged.
int OpenRaw(const std::string& path, bool oddParity) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return fd;
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::cfsetspeed(&t, B9600);
  // PARENB turns parity on and PARODD makes it odd; without them the line has no parity.
  if (oddParity) t.c_cflag |= PARENB | PARODD;
  ::tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// A 3-byte command out and a 12-byte reply back over a bare pseudo-terminal,
// answered by a thread that does nothing else.
std::vector<double> BarePty(std::size_t runs) {
  // This side writes to the slave and the thread answers on the master, so the time covers only
  // the kernel's pseudo-terminal path and one thread wake-up.
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  // The thread answers exactly runs commands; if one never arrives within the bound it returns, so
  // join below still finishes.
  std::thread echo([master, runs] {
    // Twelve zero bytes: only the length is awaited, not the content.
    const char reply[12] = {};
    for (std::size_t i = 0; i < runs; ++i) {
      if (!ReadExactly(master, 3)) return;
      if (::write(master, reply, sizeof reply) != sizeof reply) return;
    }
  });
  std::vector<double> samples;
  const unsigned char command[3] = {0xF0, 0xCC, 0x0D};
  for (std::size_t i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // A failed write or a missing reply stops the series; the samples taken so far are still
    // summarised.
    if (::write(slave, command, sizeof command) != sizeof command || !ReadExactly(slave, 12)) break;
    samples.push_back(Micros(Clock::now() - start).count());
  }
  echo.join();
  ::close(slave);
  ::close(master);
  return samples;
}

// The same exchange with the simulated radio, without Qt or the controller.
std::vector<double> RadioWithoutQt(const sim::SimulatedRadio& radio, std::size_t runs) {
  // The radio's slave path opened as a plain terminal: the time covers the radio's own handling
  // but neither Qt's event loop nor the controller.
  const int fd = OpenRaw(radio.slavePath(), true);
  if (fd < 0) return {};
  std::vector<double> samples;
  for (std::size_t i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // Three is the read command's full length; the reply awaited is the parameter reply's length.
    if (::write(fd, kReadCommand.data(), kReadCommand.size()) != 3 || !ReadExactly(fd, kParameterReplyLength)) {
      break;
    }
    samples.push_back(Micros(Clock::now() - start).count());
  }
  ::close(fd);
  return samples;
}

// utime + stime of this process, in clock ticks.
long CpuTicks() {
  // The whole stat line is read; fields are counted from the last closing parenthesis, since the
  // command name inside may itself hold spaces or parentheses.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Skipping ") " lands on field 3, the state, hence the counter's start at 3; fields 14 and 15
  // are utime and stime.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  using namespace morvane;
  QCoreApplication app(argc, argv);
  // 500 runs unless a count is given; a count that is not a number makes std::stoul throw.
  const std::size_t runs = argc > 1 ? std::stoul(argv[1]) : 500;

  Print("bare pseudo-terminal, 3 out / 12 back", Summarise(BarePty(runs)), runs);

  QTemporaryDir dir;
  sim::RadioConfig config;  // listens at 9600 baud, odd parity
  config.linkPath = dir.filePath(QStringLiteral("radio")).toStdString();
  sim::SimulatedRadio radio(config);
  Print("simulated radio without Qt", Summarise(RadioWithoutQt(radio, runs)), runs);

  // Port number 1, set on the link below, is made to name the simulated radio's port through this
  // variable.
  qputenv("MORVANE_COM1", QByteArray::fromStdString(radio.portPath()));
  BenchView view;
  QtSerialLink link;
  LinkController controller(view, link);
  // Every serial event goes to the controller, which parses the reply and sets the view's texts.
  link.SetOnComm([&] { controller.OnSerialEvent(); });
  link.SetCommPort(1);
  link.SetRTSEnable(true);
  link.SetDTREnable(true);
  // 9600 baud, odd parity, 8 data bits, 1 stop bit: the line the simulated radio listens on.
  link.SetSettings({9600, LineParity::Odd, 8, 1});
  // Opened once and held open across all runs, so only the exchanges are timed.
  link.SetPortOpen(true);

  std::vector<double> samples;
  QEventLoop loop;
  view.loop_ = &loop;
  for (std::size_t i = 0; i < runs; ++i) {
    // A fresh single-shot timer each run: its timeout exits the loop with 1, taken as no reply,
    // while Text5 being set quits with 0.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    // The clock starts before ReadParameters, so each sample covers sending the command, the
    // radio's reply and the controller's parsing up to the last text.
    const auto start = Clock::now();
    controller.ReadParameters();
    bound.start(kReplyBound);
    if (loop.exec() != 0) {
      std::fprintf(stderr, "no reply to read %zu\n", i + 1);
      return 1;
    }
    samples.push_back(Micros(Clock::now() - start).count());
  }
  Print("ReadParameters -> display texts set", Summarise(samples), runs);
  // The last read's texts, printed as a check that real values arrived: the two frequencies in
  // Text6 and Text7, then Text3, Text4 and Text5.
  std::printf("display: %s kHz / %s kHz, %s, %s, %s\n", view.FieldText(FieldId::Text6).c_str(),
              view.FieldText(FieldId::Text7).c_str(), view.FieldText(FieldId::Text3).c_str(),
              view.FieldText(FieldId::Text4).c_str(), view.FieldText(FieldId::Text5).c_str());

  // Ticks are read before and after an idle loop with the port still open, which shows what the
  // program costs while waiting.
  const long before = CpuTicks();
  QTimer::singleShot(kIdleSpan, &loop, [&] { loop.quit(); });
  loop.exec();
  const long used = CpuTicks() - before;
  // _SC_CLK_TCK is ticks per second, so 3 ticks at 100 a second print as 0.030 s.
  const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::printf("idle, port open, %lld s: %ld clock ticks of CPU (%.3f s)\n",
              static_cast<long long>(kIdleSpan.count()), used, static_cast<double>(used) * tick);
  // 15 bytes is the 3-byte command plus the 12-byte reply: 150 bits, and 150 / 9.6 bits per ms
  // gives 15.6 ms.
  std::printf("for scale: 15 bytes on a real 9600-baud line (10 bits a byte) take %.1f ms\n", 15 * 10 / 9.6);
  return 0;
}
