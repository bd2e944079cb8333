#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "ConnectionFlood.h"
#include "HttpTestClient.h"
#include "IdHTTPServer.h"
#include "ListenerTestSupport.h"

// The process's setsockopt, seen before the system's: it counts the
// TCP_QUICKACK requests on the watched socket.
namespace {
std::atomic<int> gQuickAckWatched{-1}, gQuickAcks{0};
}
extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  using TSetSockOpt = int (*)(int, int, int, const void*, socklen_t);
  static const auto system = reinterpret_cast<TSetSockOpt>(dlsym(RTLD_NEXT, "setsockopt"));
  if (fd == gQuickAckWatched && level == IPPROTO_TCP && name == TCP_QUICKACK) ++gQuickAcks;
  return system(fd, level, name, value, length);
}

// Ports 20000-29999: each server starts its search at a random port, as
// the test cases run side by side in processes of their own, and a case that
// frees a port and binds it again must not meet another case scanning the
// same few ports.

namespace {

// A server on a port of 20000-29999 that it can bind.
void Activate(TIdHTTPServer& server) {
  static std::mt19937 random{std::random_device{}()};
  uint16_t start = static_cast<uint16_t>(20000 + random() % 10000);
  for (uint16_t i = 0; i < 200 && !server.Active(); ++i) {
    uint16_t p = static_cast<uint16_t>(20000 + (start - 20000 + i) % 10000);
    server.DefaultPort = p;
    try {
      server.SetActive(true);
    } catch (const EIdSocketError&) {
    }
  }
  ASSERT_TRUE(server.Active());
}

std::string Chunked(size_t size) {
  std::string body;
  const std::string piece(1000, 'x');
  for (size_t sent = 0; sent < size; sent += piece.size()) {
    size_t n = std::min(piece.size(), size - sent);
    char head[16];
    std::snprintf(head, sizeof head, "%zx\r\n", n);
    body += head + piece.substr(0, n) + "\r\n";
  }
  return "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + body + "0\r\n\r\n";
}

// Sends Bytes on Fd and reads until the answer's status line has come:
// the status, or -1 when the server closed the connection instead.
int RawStatus(int fd, const std::string& bytes) {
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) return -1;
  std::string got;
  char buf[512];
  while (got.find("\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return 0;  // neither an answer nor a close
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return -1;
    got.append(buf, size_t(n));
  }
  return std::stoi(got.substr(9, 3));
}

// Whether the server closes Fd within the time (reading and dropping what comes).
bool ClosedWithin(int fd, std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  char buf[512];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return true;
  }
  return false;
}

// The server's end of a connection that this process opened with Fd: the
// socket whose peer is Fd's own address; -1 until the server has accepted it.
int ServerEndOf(int fd) {
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int other = std::stoi(entry.path().filename().string());
    sockaddr_in6 peer{};  // the server's socket takes IPv4 as mapped IPv6 addresses
    socklen_t peerLen = sizeof peer;
    if (other == fd || getpeername(other, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    const uint16_t port = peer.sin6_family == AF_INET6 ? peer.sin6_port : reinterpret_cast<sockaddr_in&>(peer).sin_port;
    if (port == mine.sin_port) return other;
  }
  return -1;
}

// Sends the request's header and its body in two writes and reads the
// answer's head: its status, or -1 when the connection failed.
int PostInTwoWrites(int fd, const std::string& body) {
  const std::string head = "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (send(fd, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size())) return -1;
  if (send(fd, body.data(), body.size(), MSG_NOSIGNAL) != ssize_t(body.size())) return -1;
  std::string got;
  char c;
  while (got.size() < 4 || got.compare(got.size() - 4, 4, "\r\n\r\n") != 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0 || recv(fd, &c, 1, 0) != 1) return -1;
    got += c;
  }
  return std::stoi(got.substr(9, 3));
}

}  // namespace

// A client that writes a request's header and body apart with Nagle's
// algorithm on sends the body only once the header is acknowledged, which the
// system delays on a connection that has had answers: the server asks for an
// acknowledgement at once (TCP_QUICKACK) on each request with a body, as the
// option does not last.
TEST(HttpServerTest, EveryRequestWithABodyIsAcknowledgedAtOnce) {
  TIdHTTPServer server;
  std::atomic<int> handled{0}, quickBefore{0};
  server.OnCommandGet = [&](TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) {
    quickBefore += gQuickAcks.load() > handled.load() ? 1 : 0;
    ++handled;
  };
  Activate(server);
  const int fd = ConnectFrom("127.0.0.1", server.Port());  // Nagle on
  int serverEnd = -1;
  ASSERT_TRUE(PumpUntil([&] { return (serverEnd = ServerEndOf(fd)) >= 0; }));
  gQuickAcks = 0;
  gQuickAckWatched = serverEnd;
  for (int i = 0; i < 6; ++i) ASSERT_EQ(PostInTwoWrites(fd, R"([{"resulttype":"Running"}])"), 200) << i;
  gQuickAckWatched = -1;
  close(fd);
  EXPECT_EQ(gQuickAcks.load(), 6);
  EXPECT_EQ(quickBefore.load(), 6);  // each before its request was handled
}

TEST(HttpServerTest, BodyCapHoldsForChunkedBodies) {
  TIdHTTPServer server;
  server.MaxBodySize = 5000;
  size_t received = 0;
  server.OnCommandGet = [&](TIdHTTPRequestInfo& q, TIdHTTPResponseInfo& p) {
    received = q.PostStream.size();
    if (q.BodyTooLarge) p.AddHeader("X-Seen", "too large");
  };
  Activate(server);
  THttpTestClient client("127.0.0.1", server.Port());
  THttpAnswer whole = client.SendRaw(Chunked(5000));
  EXPECT_EQ(whole.Status, 200);
  EXPECT_EQ(received, 5000u);
  THttpAnswer over = client.SendRaw(Chunked(5001));
  EXPECT_EQ(over.Status, 413);
  EXPECT_EQ(over.Header("X-Seen"), "too large");
  EXPECT_EQ(received, 0u);
  EXPECT_TRUE(over.Closed || client.ServerClosed());
}

TEST(HttpServerTest, HandlerErrorBecomes500WithItsMessageAndTheHeadersSetSoFar) {
  TIdHTTPServer server;
  server.OnCommandOther = [](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& p) {
    p.AddHeader("X-Before", "kept");
    throw Exception("it went wrong");
  };
  Activate(server);
  THttpTestClient client("127.0.0.1", server.Port());
  for (int i = 0; i < 2; ++i) {
    THttpAnswer a = client.Request("DELETE", "/x");
    EXPECT_EQ(a.Status, 500);
    EXPECT_EQ(a.Body, "it went wrong");
    EXPECT_EQ(a.Header("X-Before"), "kept");
  }
  EXPECT_EQ(client.Connects(), 1);
}

TEST(HttpServerTest, WithoutKeepAliveEachAnswerClosesItsConnection) {
  TIdHTTPServer server;
  server.KeepAlive = false;
  Activate(server);
  THttpTestClient client("127.0.0.1", server.Port());
  EXPECT_TRUE(client.Request("GET", "/").Closed);
  EXPECT_TRUE(client.Request("GET", "/").Closed);
  EXPECT_EQ(client.Connects(), 2);
}

TEST(HttpServerTest, ASecondServerCannotBindTheSamePort) {
  TIdHTTPServer first, second;
  Activate(first);
  second.DefaultPort = first.Port();
  EXPECT_THROW(second.SetActive(true), EIdSocketError);
  first.SetActive(false);
  EXPECT_NO_THROW(second.SetActive(true));
}

TEST(HttpServerTest, ContentLengthHeadersThatDisagreeAnswer400) {
  TIdHTTPServer server;
  std::vector<std::string> bodies;
  server.OnCommandGet = [&](TIdHTTPRequestInfo& q, TIdHTTPResponseInfo&) {
    if (!q.Refused) bodies.push_back(q.PostStream);
  };
  Activate(server);
  struct Case {
    std::string lengths;
    int status;
  };
  const Case cases[] = {
      {"Content-Length: 5\r\nContent-Length: 9\r\n", 400},
      {"Content-Length: 9\r\ncontent-length: 5\r\n", 400},
      {"Content-Length: 5\r\nContent-Length: abc\r\n", 400},
      {"Content-Length: 5\r\nContent-Length: 5\r\n", 200},  // the same length twice is one length
      {"Content-Length: 5\r\nContent-Length: 005\r\n", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengths);
    bodies.clear();
    THttpTestClient client("127.0.0.1", server.Port());
    THttpAnswer a = client.SendRaw("POST /x HTTP/1.1\r\nHost: x\r\n" + c.lengths + "\r\nhello/x");
    EXPECT_EQ(a.Status, c.status);
    if (c.status == 400) {
      EXPECT_TRUE(bodies.empty());
      EXPECT_TRUE(a.Closed || client.ServerClosed());
    } else {
      EXPECT_EQ(bodies, std::vector<std::string>{"hello"});
    }
  }
}

TEST(HttpServerTest, BodiesInFlightAreBoundTogether) {
  TIdHTTPServer server;
  server.MaxBodySize = size_t(4) << 20;
  server.MaxBodiesInFlight = size_t(2) << 20;
  std::vector<size_t> received;
  std::vector<int> refused;
  server.OnCommandGet = [&](TIdHTTPRequestInfo& q, TIdHTTPResponseInfo& p) {
    received.push_back(q.PostStream.size());
    refused.push_back(q.Refused);
    p.AddHeader("X-Seen", "yes");
  };
  Activate(server);
  const size_t big = 1536 * 1024, small = 600 * 1024;
  // A slow client holds most of the bound with a body that has not ended yet.
  THttpTestClient slow("127.0.0.1", server.Port(), 10000);
  slow.SendOnly("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big) + "\r\n\r\n" +
                std::string(big - 1000, 'a'));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the server take it in
  // A body with a length that does not fit is refused before it is sent.
  THttpTestClient other("127.0.0.1", server.Port());
  other.SendOnly("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(small) + "\r\n\r\n");
  THttpAnswer early = other.ReadAnswer();
  EXPECT_EQ(early.Status, 503);
  EXPECT_EQ(early.Header("X-Seen"), "yes");
  EXPECT_TRUE(early.Closed || other.ServerClosed());
  // One without a length is dropped as it passes the bound, read to its end and refused.
  THttpTestClient chunked("127.0.0.1", server.Port());
  THttpAnswer late = chunked.SendRaw(Chunked(small));
  EXPECT_EQ(late.Status, 503);
  // The slow body ends whole; then the room is free again.
  slow.SendOnly(std::string(1000, 'a'));
  EXPECT_EQ(slow.ReadAnswer().Status, 200);
  THttpTestClient after("127.0.0.1", server.Port());
  EXPECT_EQ(after.Request("POST", "/x", std::string(small, 'b')).Status, 200);
  EXPECT_EQ(received, (std::vector<size_t>{0, 0, big, small}));
  EXPECT_EQ(refused, (std::vector<int>{503, 503, 0, 0}));
}

TEST(HttpServerTest, SilentConnectionsAndRequestsThatDoNotArriveInTimeAreClosed) {
  TIdHTTPServer server;
  server.KeepAliveTimeout = 1;
  server.RequestTimeout = 2;
  Activate(server);
  // Silent after an answer, and silent from the start.
  THttpTestClient answered("127.0.0.1", server.Port(), 5000);
  EXPECT_EQ(answered.Request("GET", "/").Status, 200);
  THttpTestClient silent("127.0.0.1", server.Port(), 5000);
  silent.Connect();
  EXPECT_TRUE(answered.ServerClosed());
  EXPECT_TRUE(silent.ServerClosed());
  // A request sent a byte at a time is never silent for a second, yet it is
  // closed when it has not arrived whole in its time.
  int fd = ConnectFrom("127.0.0.1", server.Port());
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  bool closed = false;
  for (size_t at = 0; at < 40 && !closed; ++at) {  // 10 s at most
    const char c = at < head.size() ? head[at] : 'x';
    closed = send(fd, &c, 1, MSG_NOSIGNAL) != 1 || ClosedWithin(fd, std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(closed);
  close(fd);
  EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
}

TEST(HttpServerTest, ADeferredAnswerOutlastsTheTimeOuts) {
  TIdHTTPServer server;
  server.KeepAliveTimeout = 1;
  server.RequestTimeout = 1;
  server.OnCommandGet = [](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& p) {
    p.DeferToMainThread([](TIdHTTPResponseInfo& r) { r.ContentText = "late"; });
  };
  Activate(server);
  auto answer = std::async(std::launch::async, [port = server.Port()] {
    THttpTestClient client("127.0.0.1", port, 10000);
    return client.Request("GET", "/").Body;
  });
  // Nobody runs the main thread's queue for longer than both time-outs.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), "late");
}

TEST(HttpServerTest, ConnectionsFromThisMachineAreNotLimitedPerClient) {
  TIdHTTPServer server;
  server.MaxConnectionsPerClient = 4;
  Activate(server);
  // Loopback addresses: this machine's programs.
  for (const char* source : {"127.0.0.1", "127.0.0.2"}) {
    SCOPED_TRACE(source);
    std::vector<int> fds;
    for (int i = 0; i < 6; ++i) fds.push_back(ConnectFrom(source, server.Port()));
    for (int fd : fds) EXPECT_EQ(RawStatus(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
    for (int fd : fds) close(fd);
  }
}

TEST(HttpServerTest, WhenAllConnectionsAreOpenTheOneWaitingLongestMakesRoom) {
  TIdHTTPServer server;
  server.MaxConnections = 4;
  Activate(server);
  // Four connections, opened one after another; the second then asks, so
  // that it waits for its next request for the shortest time.
  std::vector<int> held;
  for (size_t i = 0; i < 4; ++i) {
    held.push_back(ConnectFrom("127.0.0.1", server.Port()));
    ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == i + 1; }));
  }
  ASSERT_EQ(RawStatus(held[1], "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
  // Each new client is served; the longest waiting closes: the first, then the third.
  for (int closed : {0, 2}) {
    SCOPED_TRACE(closed);
    int fd = ConnectFrom("127.0.0.1", server.Port());
    EXPECT_EQ(RawStatus(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
    EXPECT_TRUE(ClosedWithin(held[size_t(closed)], std::chrono::seconds(5)));
    held.push_back(fd);
  }
  EXPECT_EQ(RawStatus(held[1], "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
  EXPECT_EQ(RawStatus(held[3], "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
  for (int fd : held) close(fd);
}

TEST(HttpServerTest, OutOfFilesTheConnectionWaitingLongestMakesRoom) {
  TIdHTTPServer server;
  Activate(server);
  std::vector<int> held;
  for (size_t i = 0; i < 3; ++i) {
    held.push_back(ConnectFrom("127.0.0.1", server.Port()));
    ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == i + 1; }));
  }
  // The new client's socket is made first; then the process may open no more files.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  size_t open = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
  rlimit tight = before;
  tight.rlim_cur = open - 1;  // the iterator's own file is closed again
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  const int status = connected ? RawStatus(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n") : -2;
  const bool firstClosed = ClosedWithin(held[0], std::chrono::seconds(5));
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(firstClosed);
  EXPECT_EQ(RawStatus(held[2], "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
  close(fd);
  for (int h : held) close(h);
}

TEST(HttpServerTest, ActivationRaisesTheSoftFileLimitTowardsTheHardOne) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 256) GTEST_SKIP() << "the hard limit is too low";
  limit.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  TIdHTTPServer server;
  Activate(server);
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, limit.rlim_max == RLIM_INFINITY ? rlim_t(65536) : std::min<rlim_t>(limit.rlim_max, 65536));
}
