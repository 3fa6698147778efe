// The program as the demo drives it: first line, stdin commands, SIGUSR1, log.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/pty_client.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace morvane::sim {
namespace {

using testing::kReplyWait;

// Reads from `fd` until a newline or EOF or the deadline; the line without its newline.
std::string ReadLine(int fd, std::string& buffered, std::chrono::milliseconds timeout = kReplyWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (buffered.find('\n') == std::string::npos) {
    // Rounding up means a remaining fraction of a millisecond still polls for 1 ms instead of
    // ending early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // On timeout "" is returned and partial text stays in `buffered` for the next call.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // On EOF or error the loop ends, and any text without a newline is returned as the line.
    if (n <= 0) break;
    buffered.append(chunk, static_cast<std::size_t>(n));
  }
  const auto end = buffered.find('\n');
  std::string line = buffered.substr(0, end);
  // Removes the line and its newline; with no newline it empties the buffer.
  buffered.erase(0, end == std::string::npos ? buffered.size() : end + 1);
  return line;
}

class Program {
 public:
  explicit Program(std::vector<std::string> arguments) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child must not keep the parent's pipe ends; otherwise its stdin would never reach EOF
    // when the parent closes `stdin_`.
    for (int fd : {in[1], out[0], err[0]}) posix_spawn_file_actions_addclose(&actions, fd);
    // The program path also serves as argv[0].
    arguments.insert(arguments.begin(), MORVANE_RADIO_SIM);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, MORVANE_RADIO_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; otherwise reading stdout or stderr would never see EOF.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    if (failed != 0) throw std::runtime_error("posix_spawn");
  }
  ~Program() {
    // The child is killed and reaped only if CloseAndWait has not already reaped it.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {stdin_, stdout_, stderr_})
      if (fd >= 0) close(fd);
  }

  std::string Line() { return ReadLine(stdout_, out_); }
  // A failed ASSERT here returns from Tell only, not from the test.
  void Tell(const std::string& line) { ASSERT_EQ(write(stdin_, (line + "\n").data(), line.size() + 1), ssize_t(line.size() + 1)); }
  void Signal(int number) { kill(pid_, number); }

  // Closes stdin and returns the exit status once stderr reaches EOF.
  int CloseAndWait(std::string& log) {
    // Closing stdin is what tells the program to exit.
    close(stdin_);
    stdin_ = -1;
    std::string rest;
    while (true) {
      std::string line = ReadLine(stderr_, rest);
      // A blank log line with nothing buffered after it also ends the loop, just as EOF or a
      // timeout does.
      if (line.empty() && rest.empty()) break;
      log += line + "\n";
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    // -1 when the child did not exit normally, such as when killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  std::string out_;
};

TEST(RadioSimProgram, ServesControlsAndLogs) {
  // mkdtemp overwrites the XXXXXX in place, so `folder` becomes the created directory's name.
  std::string folder = (std::filesystem::temp_directory_path() / "sim-program-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string link = folder + "/radio";
  std::string log;
  {
    Program program({"--tx", "227000", "--rx", "228500", "--rate", "4800", "--channel", "9600", "--parity", "N",
                     "--link", link});
    // The first stdout line is the link path, printed once the link is ready.
    ASSERT_EQ(program.Line(), link);

    testing::PtyClient line(link);
    // 4800 with no parity matches the --rate and --parity options given.
    line.SetLine(B4800, testing::Parity::None);
    line.Send(std::vector<std::uint8_t>{0xF0, 0xCC, 0x0D});
    // The twelve-byte answer has the shape of the write command in framing_test, with CE before
    // the closing 0D.
    EXPECT_EQ(line.Receive(12),
              (std::vector<std::uint8_t>{0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xCE, 0x0D}));
    program.Tell("status");
    EXPECT_EQ(program.Line(), "parameters 227000 228500 4800 9600 N");

    // SIGUSR1 must hang up the line; "return" then reports the path the link points to, read while
    // the link still exists.
    program.Signal(SIGUSR1);
    EXPECT_TRUE(line.WaitForHangUp());
    program.Tell("return");
    const std::string returned = program.Line();
    EXPECT_EQ(returned, "returned " + std::filesystem::read_symlink(link).string());

    EXPECT_EQ(program.CloseAndWait(log), 0);
  }
  EXPECT_NE(log.find("heard F0 CC 0D at 4800,N,8,1"), std::string::npos) << log;
  EXPECT_NE(log.find("sent F0 AA C0 BE 87 0D 20 A2 9E 0D CE 0D at 4800,N,8,1"), std::string::npos) << log;
  // The program removes its symlink on exit.
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  std::filesystem::remove_all(folder);
}

TEST(RadioSimProgram, RejectsBadOptions) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--rate", "300"}, {"--parity", "X"}, {"--pieces", "0"}, {"--noise", "1FF"}, {"--tx"}, {"--bogus"}}) {
    Program program(arguments);
    std::string log;
    EXPECT_EQ(program.CloseAndWait(log), 2) << arguments[0];
    EXPECT_NE(log.find("morvane-radio-sim: "), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace morvane::sim
