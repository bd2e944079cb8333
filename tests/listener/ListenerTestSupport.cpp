/*
 * Gives the listener tests what they need around a server: a helper process that claims a named
 * mutex, sockets that occupy or probe a port, and a loop that runs queued main-thread work while a
 * test waits. The claim and port probes build a temporary object, ask it once and let its
 * destructor release what it took.
 */
#include "ListenerTestSupport.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <stdexcept>

#include "HttpTestClient.h"
#include "System.Classes.h"

extern char** environ;

TClaimProcess::TClaimProcess(const std::string& name) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string path = CLAIM_HELPER;
  char* argv[] = {path.data(), const_cast<char*>(name.c_str()), nullptr};
  int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the child's ends: with out[1] still open here, the read
  // loop below would wait forever if the helper died without printing a line.
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start the claim helper");
  }
  // The helper answers with one line once it holds (or failed to take) the claim.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') answer_ += c;
  close(out[0]);
}

TClaimProcess::~TClaimProcess() {
  Kill();
  if (toChild_ >= 0) close(toChild_);
}

void TClaimProcess::Kill() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  int status;
  // Reaping the child leaves no zombie, and resetting pid_ makes a second Kill, such as the
  // destructor's, do nothing.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool ClaimFreeForAnotherProcess(const std::string& name) { return TClaimProcess(name).Answer() == "held"; }

TPortBlocker::TPortBlocker(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  int on = 1;
  // Lets the bind succeed over old connections in TIME_WAIT; a port with a live listener still
  // fails.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

TPortBlocker::~TPortBlocker() {
  if (fd_ >= 0) close(fd_);
}

bool CanBind(uint16_t port) { return TPortBlocker(port).Ok(); }

bool HasIPv6Loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    // The time is checked only after ready has failed, so even a zero timeout tests the condition
    // once.
    if (std::chrono::steady_clock::now() > end) return false;
    CheckSynchronize();
    WaitForQueuedWork(5);
  }
  return true;
}
