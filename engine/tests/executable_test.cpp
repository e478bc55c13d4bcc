// The kestrel-engine program itself: start-up lines, ephemeral ports and a
// clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "test_support.h"

// Passed to posix_spawn so the engine inherits the test's environment.
extern char** environ;

namespace kestrel::engine::testing {
namespace {

// Runs the engine binary with its standard output on a pipe and its standard error sent to
// /dev/null. The destructor kills and reaps the engine unless stop already did.
class EngineProcess {
 public:
  explicit EngineProcess(const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all{KESTREL_ENGINE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~EngineProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // Next line of standard output, "" at the end.
  std::string line() {
    while (true) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      pollfd p{out_, POLLIN, 0};
      // Waits at most kGuard for more output. A timeout, a poll error, end of file or a read error
      // all return "".
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kGuard).count())) <= 0) return {};
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Exit status after a signal, -1 when it did not exit normally.
  int stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Set to -1 so the destructor does not signal a process that has already been reaped.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

std::uint16_t portOf(const std::string& line, const std::string& listener) {
  std::smatch m;
  // The listener name and the fixed loopback address must make up the whole line, and the port is
  // captured.
  const std::regex pattern("^" + listener + " listening on 127\\.0\\.0\\.1:([0-9]+)$");
  if (!std::regex_match(line, m, pattern)) {
    ADD_FAILURE() << "unexpected start-up line: " << line;
    return 0;
  }
  return static_cast<std::uint16_t>(std::stoi(m[1]));
}

// For both SIGTERM and SIGINT, port 0 lets the engine choose its ports, and the first two output
// lines give the telnet port and then the api port. The engine must exit 0, tell the connected
// player it is shutting down and leave the player's file on disk.
TEST(EngineProgram, PrintsItsListenersAndStopsCleanlyOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    TempDir data;
    EngineProcess engine({"--telnet-port", "0", "--api-port", "0", "--data-dir", data.path().string(), "--seed", "3",
                          "--password-hash-limits", "minimal"});
    const std::uint16_t telnetPort = portOf(engine.line(), "telnet");
    const std::uint16_t apiPort = portOf(engine.line(), "api");
    ASSERT_NE(telnetPort, 0);
    ASSERT_NE(apiPort, 0);

    RawClient c(telnetPort);
    createCharacter(c, "Wren", "hunter22");
    c.sendLine("n");
    c.expect("Lantern Street");
    EXPECT_EQ(engine.stop(signal), 0);
    EXPECT_NE(c.readUntilClosed().find("The engine is shutting down."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(data.path() / "players" / "wren.json"));
  }
}

TEST(EngineProgram, RefusesBadOptions) {
  // 99999 is outside the port range. Signal 0 delivers nothing, so stop only waits, and the
  // engine's own exit status of 2 is expected.
  EngineProcess engine({"--telnet-port", "99999"});
  EXPECT_EQ(engine.stop(0), 2);
}

}  // namespace
}  // namespace kestrel::engine::testing
