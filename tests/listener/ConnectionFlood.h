// Client connections on the loopback that hold a server's connections open:
// idle ones that send nothing, and slow ones that send a request a byte at a
// time and never finish it. All connect from 127.0.0.1, as every program of
// this machine does, the test program included.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Raises this process's soft limit of open files to at least Need (up to the
// hard limit); false when the hard limit is lower.
inline bool RaiseFileLimit(rlim_t need) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= need) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < need) return false;
  limit.rlim_cur = need;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A connection to 127.0.0.1:Port from Source (an address of 127.0.0.0/8).
inline int ConnectFrom(const std::string& source, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // The port is chosen at connect, for the pair of addresses: a port chosen at
  // bind would have to be free of every connection, those closing included.
  int on = 1;
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    throw std::runtime_error("cannot connect from " + source);
  }
  return fd;
}

class TConnectionFlood {
 public:
  TConnectionFlood(uint16_t port, int idle, int slow) {
    for (int i = 0; i < idle; ++i) idle_.push_back(ConnectFrom("127.0.0.1", port));
    for (int i = 0; i < slow; ++i) slow_.push_back(ConnectFrom("127.0.0.1", port));
    if (!slow_.empty()) drip_ = std::thread([this] { Drip(); });
  }
  ~TConnectionFlood() {
    quit_ = true;
    if (drip_.joinable()) drip_.join();
    for (int fd : idle_) close(fd);
    for (int fd : slow_) close(fd);
  }
  TConnectionFlood(const TConnectionFlood&) = delete;
  TConnectionFlood& operator=(const TConnectionFlood&) = delete;

 private:
  // Every 50 ms one more byte of a request head that never ends.
  void Drip() {
    const std::string head = "GET /options HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (size_t at = 0; !quit_; ++at) {
      const char c = at < head.size() ? head[at] : 'x';
      for (int fd : slow_) (void)!send(fd, &c, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::vector<int> idle_, slow_;
  std::atomic<bool> quit_{false};
  std::thread drip_;
};
