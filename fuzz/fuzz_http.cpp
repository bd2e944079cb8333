// The HTTP request path of the listener's server: the input is the raw bytes
// a client sends on one connection to the real server on 127.0.0.1 (one or
// several requests, cut anywhere). The handlers read everything the request
// offers; requests to "/defer" are answered from the main thread, which this
// thread is and pumps while it reads the answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "IdHTTPServer.h"
#include "System.Classes.h"

namespace {

TIdHTTPServer* gServer = nullptr;

void Handle(TIdHTTPRequestInfo& req, TIdHTTPResponseInfo& res) {
  std::string text = req.Command + " " + req.Document + " " + req.ContentType + " " + req.Header("Origin") + "\n";
  for (const std::string& p : req.Params) text += p + "\n";
  text += std::to_string(req.PostStream.size()) + (req.BodyTooLarge ? " too large" : "");
  res.ContentType = "text/plain";
  res.CharSet = "UTF-8";
  res.AddHeader("Access-Control-Allow-Origin", "*");
  if (req.Document == "/defer") {
    res.DeferToMainThread([text](TIdHTTPResponseInfo& r) { r.ContentText = text; });
  } else if (req.Document == "/fail") {
    throw Exception("handler failed for " + req.Document);
  } else {
    res.ContentText = text;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TThread::SetMainThread();
  gServer = new TIdHTTPServer();  // lives as long as the process
  gServer->DefaultPort = 0;       // a free port
  gServer->UseNagle = false;
  gServer->MaxBodySize = 64 << 10;
  gServer->OnCommandGet = Handle;
  gServer->OnCommandOther = Handle;
  gServer->SetActive(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(gServer->Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The server must always take the connection; a client out of local ports
  // for a moment (every one waiting out its close) tries again. libFuzzer's
  // time-out alarm may interrupt a connect that is still under way: it then
  // completes on its own, and its outcome is read from the socket.
  int tries = 0;
  while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINTR || errno == EALREADY) {
      pollfd w{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (::poll(&w, 1, 5000) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) break;
      if (err != 0) errno = err;
    }
    if (errno == EISCONN) break;
    if ((errno != EADDRNOTAVAIL && errno != EAGAIN && errno != EINTR) || ++tries > 200) {
      std::fprintf(stderr, "connect: %s (after %d tries)\n", std::strerror(errno), tries);
      std::abort();  // the server is gone
    }
    ::usleep(10000);
  }
  for (size_t sent = 0; sent < size;) {
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server closed early: its answer is still read
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Reads until the server closes, or falls silent for a while once it has
  // answered (a keep-alive server may hold a half-closed connection), pumping
  // the main thread for deferred answers; an input that gets no answer is
  // left after a quarter of a second.
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(250);
  bool answered = false;
  auto quietUntil = deadline;
  char buf[4096];
  while (Clock::now() < (answered ? std::min(quietUntil, deadline) : deadline)) {
    CheckSynchronize();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answered = true;
    quietUntil = Clock::now() + std::chrono::milliseconds(10);
  }
  // Closed with a reset, so that the client's port does not wait out the
  // close: tens of thousands of inputs would use up the local ports.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return 0;
}
