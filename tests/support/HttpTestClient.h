// A small blocking HTTP/1.1 client over POSIX sockets, for tests and
// benchmarks that talk to a real server on the loopback. It keeps its
// connection alive between requests and never waits longer than its timeout.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THttpAnswer {
  int Status = 0;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  bool Closed = false;  // the server closed the connection after this answer

  // The value of a header (name without regard to case); empty when absent.
  std::string Header(std::string_view name) const {
    for (const auto& [k, v] : Headers)
      if (Same(k, name)) return v;
    return {};
  }
  bool HasHeader(std::string_view name) const {
    for (const auto& [k, v] : Headers)
      if (Same(k, name)) return true;
    return false;
  }
  static bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
};

class EHttpClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class THttpTestClient {
 public:
  // Host: a numeric address ("127.0.0.1", "::1").
  THttpTestClient(std::string host, uint16_t port, int timeoutMs = 5000)
      : host_(std::move(host)), port_(port), timeoutMs_(timeoutMs) {}
  ~THttpTestClient() { Close(); }
  THttpTestClient(const THttpTestClient&) = delete;
  THttpTestClient& operator=(const THttpTestClient&) = delete;

  // Sends one request (with Content-Length when it has a body or is a POST)
  // and reads its answer. Connects when not connected. Raises EHttpClientError
  // when the connection fails, times out or closes before a whole answer.
  THttpAnswer Request(std::string_view method, std::string_view target, std::string_view body = {},
                      const std::vector<std::string>& headers = {}) {
    std::string req;
    req.reserve(128 + body.size());
    req.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ").append(HostHeader()).append("\r\n");
    for (const auto& h : headers) req.append(h).append("\r\n");
    if (!body.empty() || method == "POST") req.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    req.append("\r\n").append(body);
    return SendRaw(req, method == "HEAD");
  }

  // Sends the bytes as they are and reads one answer.
  THttpAnswer SendRaw(std::string_view bytes, bool headOnly = false) {
    if (fd_ < 0) Connect();
    SendAll(bytes);
    return ReadAnswer(headOnly);
  }

  // Sends bytes without reading an answer.
  void SendOnly(std::string_view bytes) {
    if (fd_ < 0) Connect();
    SendAll(bytes);
  }

  // Reads one answer to what was sent before.
  THttpAnswer ReadAnswer(bool headOnly = false) {
    THttpAnswer a;
    do {
      a = THttpAnswer();
      std::string head = ReadHead();
      ParseHead(head, a);
    } while (a.Status == 100);
    if (!headOnly && a.Status != 204 && a.Status != 304) {
      std::string te = a.Header("Transfer-Encoding");
      if (te.find("chunked") != std::string::npos) {
        ReadChunked(a.Body);
      } else if (a.HasHeader("Content-Length")) {
        a.Body = ReadExactly(std::stoull(a.Header("Content-Length")));
      } else {
        a.Body = ReadToClose();
      }
    }
    std::string conn = a.Header("Connection");
    if (THttpAnswer::Same(conn, "close")) {
      a.Closed = true;
      Close();
    }
    return a;
  }

  // Whether the server has closed the connection (waits up to the timeout
  // for it to do so when nothing arrives).
  bool ServerClosed() {
    if (fd_ < 0) return true;
    char c;
    if (!WaitReadable()) return false;
    ssize_t n = recv(fd_, &c, 1, 0);
    if (n <= 0) {
      Close();
      return true;
    }
    buf_.push_back(c);
    return false;
  }

  // Leaves Nagle's algorithm on for the next connection (no TCP_NODELAY), as
  // some HTTP clients do.
  bool Nagle = false;

  bool Connected() const { return fd_ >= 0; }
  int Connects() const { return connects_; }  // connections opened so far
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buf_.clear();
  }
  void Connect() {
    Close();
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &res) != 0 || !res)
      throw EHttpClientError("bad address " + host_);
    int fd = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      freeaddrinfo(res);
      throw EHttpClientError(std::string("socket: ") + std::strerror(errno));
    }
    timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int on = 1;
    if (!Nagle) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int rc = connect(fd, res->ai_addr, res->ai_addrlen);
    int err = errno;
    freeaddrinfo(res);
    if (rc != 0) {
      close(fd);
      throw EHttpClientError("connect to " + host_ + ":" + std::to_string(port_) + ": " + std::strerror(err));
    }
    fd_ = fd;
    ++connects_;
  }

 private:
  std::string HostHeader() const {
    bool v6 = host_.find(':') != std::string::npos;
    return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  }

  bool WaitReadable() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, timeoutMs_) > 0;
  }

  void SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Close();
        throw EHttpClientError(std::string("send: ") + std::strerror(errno));
      }
      bytes.remove_prefix(size_t(n));
    }
  }

  // Reads more bytes into the buffer; false when the server closed.
  bool Fill() {
    char chunk[65536];
    for (;;) {
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        Close();
        throw EHttpClientError(std::string("recv: ") + std::strerror(errno));
      }
      if (n == 0) return false;
      buf_.append(chunk, size_t(n));
      return true;
    }
  }

  void NeedMore() {
    if (fd_ < 0 || !Fill()) {
      Close();
      throw EHttpClientError("connection closed");
    }
  }

  std::string ReadHead() {
    if (fd_ < 0) throw EHttpClientError("not connected");
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos) NeedMore();
    std::string head = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    return head;
  }

  std::string ReadLine() {
    size_t end;
    while ((end = buf_.find("\r\n")) == std::string::npos) NeedMore();
    std::string line = buf_.substr(0, end);
    buf_.erase(0, end + 2);
    return line;
  }

  std::string ReadExactly(size_t n) {
    while (buf_.size() < n) NeedMore();
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }

  std::string ReadToClose() {
    while (fd_ >= 0 && Fill()) {
    }
    std::string out = std::move(buf_);
    Close();
    return out;
  }

  void ReadChunked(std::string& body) {
    for (;;) {
      size_t size = std::stoul(ReadLine(), nullptr, 16);
      if (size == 0) {
        while (!ReadLine().empty()) {
        }
        return;
      }
      body += ReadExactly(size);
      ReadLine();
    }
  }

  static void ParseHead(const std::string& head, THttpAnswer& a) {
    size_t eol = head.find("\r\n");
    std::string status = head.substr(0, eol);
    size_t sp = status.find(' ');
    if (status.rfind("HTTP/", 0) != 0 || sp == std::string::npos) throw EHttpClientError("bad status line: " + status);
    a.Status = std::stoi(status.substr(sp + 1, 3));
    size_t pos = eol == std::string::npos ? head.size() : eol + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t v = line.find_first_not_of(' ', colon + 1);
        a.Headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
      }
      pos = e + 2;
    }
  }

  std::string host_;
  uint16_t port_;
  int timeoutMs_;
  int fd_ = -1;
  int connects_ = 0;
  std::string buf_;
};
