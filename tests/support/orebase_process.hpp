#pragma once
// Runs the `orebase` binary of the build for process-level tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ob::test {

// An `orebase` process with its three standard streams as pipes.
class Orebase {
 public:
  // `env` is the whole environment of the process (the test's own when empty).
  explicit Orebase(std::vector<std::string> args, std::vector<std::string> env = {}) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    args.insert(args.begin(), OREBASE_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, OREBASE_BINARY, &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    to_ = in[1];
    from_ = out[0];
    errors_ = err[0];
  }
  ~Orebase() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {to_, from_, errors_})
      if (fd >= 0) close(fd);
  }
  Orebase(const Orebase&) = delete;
  Orebase& operator=(const Orebase&) = delete;

  pid_t pid() const { return pid_; }
  // False when the process has already gone (a refused copy may exit before reading).
  bool send(const std::string& line) { return write(to_, line.data(), line.size()) == static_cast<ssize_t>(line.size()); }
  // The next line of standard output (a hang guard of a minute).
  std::optional<std::string> read_line() {
    std::string line;
    for (char c; ;) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0 || read(from_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }
  struct Ended {
    int code;
    std::string out;
    std::string err;
  };
  // Closes standard input, reads what is left and waits for the exit.
  Ended finish() {
    close(to_);
    to_ = -1;
    Ended ended{-1, drain(from_), drain(errors_)};
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
  }

 private:
  static std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
  }
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, errors_ = -1;
};

}  // namespace ob::test
