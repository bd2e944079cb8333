#include "IdHTTPServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

using TClock = std::chrono::steady_clock;

// Where a connection is between its requests.
enum class TPhase {
  Waiting,    // for its next request (or its first)
  Receiving,  // a request's head has come, its body may still arrive
  Handling,   // the request is handled or answered
};

// One open connection as the time-out watch and the acceptor see it.
struct TConnection {
  int Fd = -1;
  // The next request must have arrived whole by then; max() while one is
  // being handled or answered.
  TClock::time_point Deadline = TClock::time_point::max();
  bool Shut = false;
  TPhase Phase = TPhase::Waiting;
  TClock::time_point WaitingSince;  // while Waiting
  size_t Worker = 0;                // the pool thread that serves it
  std::string Peer;                 // the peer's address when the per-client limit counts it; else empty
};

// One request on its way through the server.
struct TRequest {
  enum class TState {
    Receiving,  // headers and body arrive
    Deferred,   // set aside until the main thread fills the answer (or a stop cancels it)
    Answered,   // the answer is queued
  };
  TIdHTTPRequestInfo Request;
  TIdHTTPResponseInfo Response;
  TState State = TState::Receiving;
  MHD_Connection* Connection = nullptr;
  size_t Expected = 0;  // the body's length when its headers give one
  size_t Charged = 0;   // bytes of the body's buffer counted against the bodies in flight
  // A deferred answer taken up again: filled on the main thread, or cancelled by a stop.
  bool Filled = false;
  bool Cancelled = false;
};

bool IsFormContentType(std::string_view contentType) {
  std::string_view media = contentType.substr(0, contentType.find(';'));
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  while (!media.empty() && media.front() == ' ') media.remove_prefix(1);
  return SameText(media, "application/x-www-form-urlencoded");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a form field: "+" is a blank, "%XX" a byte.
std::string FormDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += char(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Adds the fields of a form-encoded body to Params, in order.
void AddFormFields(std::string_view body, TStringList& params) {
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view field = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (field.empty()) continue;
    size_t eq = field.find('=');
    if (eq == std::string_view::npos)
      params.Add(FormDecode(field));
    else
      params.Add(FormDecode(field.substr(0, eq)) + "=" + FormDecode(field.substr(eq + 1)));
  }
}

// The path of a request target: a target in absolute form
// ("http://host:port/path", as HTTP/1.1 servers must take it) gives the path
// after its authority, "/" when it has none; any other target stays as it is.
std::string TargetPath(std::string_view target) {
  const size_t sep = target.find("://");
  if (sep == std::string_view::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(target[0]))) {
    return std::string(target);
  }
  for (char c : target.substr(0, sep))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::string(target);
  const size_t path = target.find('/', sep + 3);
  return path == std::string_view::npos ? std::string("/") : std::string(target.substr(path));
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<TIdHTTPRequestInfo*>(cls)->Headers.emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

MHD_Result CollectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto& params = *static_cast<TStringList*>(cls);
  params.Add(value ? std::string(key ? key : "") + "=" + value : std::string(key ? key : ""));
  return MHD_YES;
}

// Opens the listening socket: one IPv6 socket that also takes IPv4, or an
// IPv4 socket where the system has no IPv6. No SO_REUSEPORT: a port that
// another socket listens on cannot be bound twice.
int BindListenSocket(uint16_t port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0) {
    int off = 0, on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    int err = errno;
    close(fd);
    if (err != EADDRNOTAVAIL && err != EAFNOSUPPORT) {
      errno = err;
      return -1;
    }
  } else if (errno != EAFNOSUPPORT) {
    return -1;
  }
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  int err = errno;
  close(fd);
  errno = err;
  return -1;
}

uint16_t BoundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A handler's error as the answer: status 500 with the error's message. A
// content type set so far stays, as the other headers do.
void AnswerError(TIdHTTPResponseInfo& response, const std::string& message) {
  response.ResponseNo = 500;
  if (response.ContentType.empty()) {
    response.ContentType = "text/plain";
    response.CharSet = "UTF-8";
  }
  response.ContentText = message;
  response.Deferred = nullptr;
}

template <class Fn>
void RunHandler(TIdHTTPResponseInfo& response, Fn&& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    AnswerError(response, e.Message());
  } catch (const std::exception& e) {
    AnswerError(response, e.what());
  } catch (...) {
    AnswerError(response, "Unknown error");
  }
}

// A Content-Length value as a number; nothing when it is none.
std::optional<uint64_t> LengthValue(std::string_view value, bool& tooLarge) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  tooLarge = ec == std::errc::result_out_of_range;
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

// 0 when the request's Content-Length headers can stand, else the status
// that refuses it; Length is the body's length when they give one. Headers
// that disagree leave the body's end ambiguous (a server in front may read
// it otherwise, and a second request could hide in the body): 400.
int CheckContentLength(const TIdHTTPRequestInfo& q, size_t maxBodySize, std::optional<uint64_t>& length) {
  const std::string* first = nullptr;
  bool tooLarge = false;
  for (const auto& [name, value] : q.Headers) {
    if (!SameText(name, "Content-Length")) continue;
    if (!first) {
      first = &value;
      length = LengthValue(value, tooLarge);
    } else if (value != *first && (!length || LengthValue(value, tooLarge) != length)) {
      return 400;
    }
  }
  if (!first) return 0;
  if (tooLarge || (length && *length > maxBodySize)) return 413;
  return length ? 0 : 400;
}

constexpr uint64_t kMaxFiles = 65536;  // more connections than this are never wanted

// A reserve of files for the process's others.
uint64_t FileReserve(uint64_t files) { return std::max<uint64_t>(64, files / 8); }

// Raises the soft open-file limit towards the hard one where it is below
// what the server would use (Configured connections, or kMaxFiles).
void RaiseFileLimit(unsigned configured) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const uint64_t want = configured ? configured + FileReserve(configured) : kMaxFiles;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= want) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min<uint64_t>(want, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The files the process may open (at most kMaxFiles).
uint64_t FileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur == RLIM_INFINITY ? kMaxFiles : std::min<uint64_t>(limit.rlim_cur, kMaxFiles);
}

// Acknowledges at once what the connection has received, here a request's
// header whose body is still to come. A client that writes the header and
// the body apart with Nagle's algorithm on holds the body back until the
// header is acknowledged, and the system delays that acknowledgement by some
// 40 ms on a connection that has had an answer: each such request would
// stall that long. The system falls back to delayed acknowledgements after
// each answer, so this is done for every request.
void AcknowledgeNow(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  int on = 1;
  if (info) setsockopt(info->connect_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// The limit on open connections: as set, else what the process's file limit
// leaves after a reserve for its other files.
unsigned ConnectionLimit(unsigned configured) {
  if (configured) return configured;
  const uint64_t files = FileLimit();
  return unsigned(std::max<uint64_t>(files - FileReserve(files), 16));
}

// A peer's address as IPv6 has it (an IPv4 address mapped); false for another family.
bool PeerAddress(const sockaddr* peer, in6_addr& address) {
  if (!peer) return false;
  if (peer->sa_family == AF_INET6) {
    address = reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr;
    return true;
  }
  if (peer->sa_family != AF_INET) return false;
  address = in6_addr{};
  address.s6_addr[10] = address.s6_addr[11] = 0xFF;
  std::memcpy(&address.s6_addr[12], &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, 4);
  return true;
}

// The pool's threads: one per processor (2 to 16). Result bodies are read on
// them, and a pool thread serves its connections one after another.
unsigned PoolSize(unsigned configured) {
  if (configured) return configured;
  return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}

}  // namespace

struct TIdHTTPServer::TImpl {
  explicit TImpl(TIdHTTPServer& server) : Server(server) {}

  TIdHTTPServer& Server;
  // The pool: each thread polls the connections handed to it.
  std::vector<MHD_Daemon*> Workers;
  std::unique_ptr<std::atomic<size_t>[]> Load;  // connections handed to each worker and not yet closed
  uint16_t Port = 0;
  // The acceptor: it takes new connections off the listening socket and
  // hands each to the worker with the fewest; Wake ends it.
  int ListenFd = -1;
  int Wake = -1;
  std::thread Acceptor;
  size_t NextWorker = 0;
  unsigned Limit = 0;
  unsigned PerClient = 0;
  // Settings taken at activation (the server threads read these).
  bool KeepAlive = true, ParseParams = true, UseNagle = true;
  size_t MaxBodySize = 0, MaxBodiesInFlight = 0;
  TClock::duration RequestTimeout{};

  // Bytes that the buffers of the bodies now arriving or being handled hold.
  std::atomic<size_t> BodiesInFlight{0};

  // Deferred answers: only the main thread fills them and stops, and a stop
  // removes the fills still queued before it returns.
  std::mutex Lock;
  std::condition_variable Changed;
  bool Stopping = false;
  uint64_t NextDeferral = 0;
  std::unordered_map<TRequest*, uint64_t> Waiting;  // set aside, each with its own number
  size_t Resuming = 0;  // taken up again and not yet seen by a server thread

  // The open connections, and the watch that closes each one whose request
  // has not arrived whole by its deadline.
  mutable std::mutex ConnectionsLock;
  std::condition_variable WatchWake;
  bool WatchQuit = false;
  std::unordered_set<TConnection*> Connections;
  size_t ShutCount = 0;                                 // connections shut and not yet closed
  std::unordered_map<std::string, unsigned> PeerCount;  // open connections per counted peer address
  std::thread Watch;

  void Start();
  void Stop();

  MHD_Result Access(MHD_Connection* c, const char* url, const char* method, const char* data, size_t* size,
                    TRequest*& r);
  MHD_Result Begin(MHD_Connection* c, const char* url, const char* method, TRequest*& r);
  MHD_Result Complete(TRequest& r);
  MHD_Result Answer(TRequest& r);
  MHD_Result Defer(TRequest& r);
  MHD_Result Resumed(TRequest& r);
  void RunDeferred(TRequest* r, uint64_t deferral);
  void Finished(TRequest* r);

  bool Charge(TRequest& r, size_t total);
  void Release(TRequest& r);
  bool Grow(TRequest& r, size_t more);
  void Refuse(TRequest& r, int status);

  void Connected(MHD_Connection* c, void** context);
  void Disconnected(void** context);
  void Enter(MHD_Connection* c, TPhase phase);
  void Shut(TConnection* c);
  void WatchConnections();

  void AcceptConnections();
  bool CloseLongestWaiting();
  void HandOver(int fd, const sockaddr_storage& peer, socklen_t length);
  size_t OpenConnections() const;
  void StopWorkers();
};

MHD_Result TIdHTTPServer::TImpl::Begin(MHD_Connection* c, const char* url, const char* method, TRequest*& r) {
  Enter(c, TPhase::Receiving);
  r = new TRequest;
  r->Connection = c;
  auto& q = r->Request;
  q.Command = method ? method : "";
  q.Document = TargetPath(url ? url : "");
  MHD_get_connection_values(c, MHD_HEADER_KIND, &CollectHeader, &q);
  MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &CollectArgument, &q.Params);
  q.ContentType = q.Header("Content-Type");
  std::optional<uint64_t> length;
  if (int refused = CheckContentLength(q, MaxBodySize, length)) {
    Refuse(*r, refused);
    return Complete(*r);
  }
  if (length ? *length > 0 : !q.Header("Transfer-Encoding").empty()) AcknowledgeNow(c);
  // The buffer grows as the body arrives: a length alone claims little.
  if (length) r->Expected = size_t(*length);
  if (length && *length > 0 && !Grow(*r, size_t(std::min<uint64_t>(*length, uint64_t(1) << 20)))) {
    Refuse(*r, 503);
    return Complete(*r);
  }
  return MHD_YES;
}

MHD_Result TIdHTTPServer::TImpl::Access(MHD_Connection* c, const char* url, const char* method, const char* data,
                                        size_t* size, TRequest*& r) {
  if (!r) return Begin(c, url, method, r);
  switch (r->State) {
    case TRequest::TState::Answered:  // answered before the body came (it was refused)
      *size = 0;
      return MHD_YES;
    case TRequest::TState::Deferred:
      return Resumed(*r);
    case TRequest::TState::Receiving:
      break;
  }
  if (*size == 0) return Complete(*r);
  // A refused body is read to its end and dropped: the server cannot answer
  // while a body arrives.
  auto& q = r->Request;
  if (!q.Refused) {
    if (q.PostStream.size() + *size > MaxBodySize) Refuse(*r, 413);
    else if (!Grow(*r, *size)) Refuse(*r, 503);
  }
  if (!q.Refused) q.PostStream.append(data, *size);
  *size = 0;
  return MHD_YES;
}

// Counts the body's buffer at Total bytes against the bodies in flight;
// false (and nothing counted) when that would pass the bound.
bool TIdHTTPServer::TImpl::Charge(TRequest& r, size_t total) {
  if (total <= r.Charged) return true;
  const size_t more = total - r.Charged;
  if (BodiesInFlight.fetch_add(more) + more > MaxBodiesInFlight) {
    BodiesInFlight.fetch_sub(more);
    return false;
  }
  r.Charged = total;
  return true;
}

void TIdHTTPServer::TImpl::Release(TRequest& r) {
  BodiesInFlight.fetch_sub(r.Charged);
  r.Charged = 0;
}

// Makes room for More bytes of body, counted before they are taken.
bool TIdHTTPServer::TImpl::Grow(TRequest& r, size_t more) {
  std::string& body = r.Request.PostStream;
  const size_t need = body.size() + more;
  if (need <= body.capacity() && need <= r.Charged) return true;
  const size_t limit = r.Expected ? std::min(r.Expected, MaxBodySize) : MaxBodySize;
  const size_t target = std::max(need, std::min(body.capacity() * 2, limit));
  if (!Charge(r, target)) return false;
  body.reserve(target);
  r.Charged = std::max(r.Charged, body.capacity());  // what the allocation rounded up is counted too
  BodiesInFlight.fetch_add(r.Charged - target);
  return true;
}

void TIdHTTPServer::TImpl::Refuse(TRequest& r, int status) {
  auto& q = r.Request;
  std::string().swap(q.PostStream);
  Release(r);
  q.Refused = status;
  q.BodyTooLarge = status == 413;
}

// The request is complete (or refused): the handler answers it.
MHD_Result TIdHTTPServer::TImpl::Complete(TRequest& r) {
  Enter(r.Connection, TPhase::Handling);
  auto& q = r.Request;
  auto& p = r.Response;
  if (q.Refused) p.ResponseNo = q.Refused;
  else if (ParseParams && IsFormContentType(q.ContentType)) AddFormFields(q.PostStream, q.Params);
  const bool get = q.Command == "GET" || q.Command == "HEAD" || q.Command == "POST";
  const TIdHTTPCommandEvent& handler = get ? Server.OnCommandGet : Server.OnCommandOther;
  if (handler) RunHandler(p, [&] { handler(q, p); });
  std::string().swap(q.PostStream);  // the body is done with
  Release(r);
  if (p.Deferred) return Defer(r);
  return Answer(r);
}

MHD_Result TIdHTTPServer::TImpl::Answer(TRequest& r) {
  const auto& p = r.Response;
  MHD_Response* response = MHD_create_response_from_buffer(p.ContentText.size(), const_cast<char*>(p.ContentText.data()),
                                                           MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  if (!p.ContentType.empty()) {
    std::string type = p.CharSet.empty() ? p.ContentType : p.ContentType + "; charset=" + p.CharSet;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
  }
  for (const auto& [name, value] : p.CustomHeaders) MHD_add_response_header(response, name.c_str(), value.c_str());
  if (!KeepAlive || r.Request.Refused) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  r.State = TRequest::TState::Answered;
  MHD_Result result = MHD_queue_response(r.Connection, unsigned(p.ResponseNo), response);
  MHD_destroy_response(response);
  return result;
}

// Sets the connection aside (no server thread waits for it) until the main
// thread has filled the answer or a stop cancels it.
MHD_Result TIdHTTPServer::TImpl::Defer(TRequest& r) {
  std::lock_guard lock(Lock);
  if (Stopping) return MHD_NO;  // closed unanswered
  r.State = TRequest::TState::Deferred;
  const uint64_t deferral = ++NextDeferral;
  Waiting.emplace(&r, deferral);
  MHD_suspend_connection(r.Connection);
  TThread::Queue(this, [this, p = &r, deferral] { RunDeferred(p, deferral); });
  return MHD_YES;
}

// A set-aside connection is served again: answered when filled, closed
// unanswered when a stop cancelled it.
MHD_Result TIdHTTPServer::TImpl::Resumed(TRequest& r) {
  bool filled;
  {
    std::lock_guard lock(Lock);
    if (r.State != TRequest::TState::Deferred || !(r.Filled || r.Cancelled)) return MHD_YES;
    filled = r.Filled;
    r.Filled = r.Cancelled = false;
    --Resuming;
  }
  Changed.notify_all();
  return filled ? Answer(r) : MHD_NO;
}

// On the main thread. The fill works on a copy, so a fill that stops the
// server never writes into a request that the stop has ended.
void TIdHTTPServer::TImpl::RunDeferred(TRequest* r, uint64_t deferral) {
  TIdHTTPResponseInfo response;
  {
    std::lock_guard lock(Lock);
    auto it = Waiting.find(r);
    if (it == Waiting.end() || it->second != deferral) return;
    response = r->Response;
  }
  auto fill = std::move(response.Deferred);
  response.Deferred = nullptr;
  RunHandler(response, [&] { fill(response); });
  {
    std::lock_guard lock(Lock);
    auto it = Waiting.find(r);
    if (it == Waiting.end() || it->second != deferral) return;
    Waiting.erase(it);
    r->Response = std::move(response);
    r->Filled = true;
    ++Resuming;
    MHD_resume_connection(r->Connection);
  }
}

// The request has ended (answered, failed or closed).
void TIdHTTPServer::TImpl::Finished(TRequest* r) {
  if (!r) return;
  Release(*r);
  {
    std::lock_guard lock(Lock);
    Waiting.erase(r);
    if (r->Filled || r->Cancelled) --Resuming;  // taken up again but closed before a server thread saw it
  }
  Changed.notify_all();
  delete r;
}

void TIdHTTPServer::TImpl::Connected(MHD_Connection* c, void** context) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  if (!UseNagle) {
    int on = 1;
    setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  auto* connection = new (std::nothrow) TConnection;
  if (!connection) return;
  connection->Fd = info->connect_fd;
  if (RequestTimeout.count()) connection->Deadline = TClock::now() + RequestTimeout;
  connection->WaitingSince = TClock::now();
  if (const MHD_ConnectionInfo* d = MHD_get_connection_info(c, MHD_CONNECTION_INFO_DAEMON))
    connection->Worker = size_t(std::find(Workers.begin(), Workers.end(), d->daemon) - Workers.begin());
  in6_addr peer{};
  const MHD_ConnectionInfo* address = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (PerClient && address && PeerAddress(address->client_addr, peer) && !IsLocalNetworkAddress(peer))
    connection->Peer.assign(reinterpret_cast<const char*>(peer.s6_addr), sizeof peer.s6_addr);
  std::lock_guard lock(ConnectionsLock);
  Connections.insert(connection);
  *context = connection;
  if (!connection->Peer.empty() && ++PeerCount[connection->Peer] > PerClient) Shut(connection);
}

// Called before the connection's socket is closed, so the watch never shuts a
// socket number that has been handed out again.
void TIdHTTPServer::TImpl::Disconnected(void** context) {
  auto* connection = static_cast<TConnection*>(*context);
  if (!connection) return;
  {
    std::lock_guard lock(ConnectionsLock);
    Connections.erase(connection);
    if (connection->Shut) --ShutCount;
    if (!connection->Peer.empty()) {
      auto it = PeerCount.find(connection->Peer);
      if (it != PeerCount.end() && --it->second == 0) PeerCount.erase(it);
    }
  }
  if (connection->Worker < Workers.size()) --Load[connection->Worker];
  delete connection;
  *context = nullptr;
}

// Waiting arms the deadline: the next request must arrive whole within the
// time-out from now. Handling disarms it.
void TIdHTTPServer::TImpl::Enter(MHD_Connection* c, TPhase phase) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (!info || !info->socket_context) return;
  auto* connection = static_cast<TConnection*>(info->socket_context);
  const auto now = TClock::now();
  std::lock_guard lock(ConnectionsLock);
  connection->Phase = phase;
  if (phase == TPhase::Waiting) {
    connection->WaitingSince = now;
    connection->Deadline = RequestTimeout.count() ? now + RequestTimeout : TClock::time_point::max();
  } else if (phase == TPhase::Handling) {
    connection->Deadline = TClock::time_point::max();
  }
}

// Shuts the connection's socket (under ConnectionsLock); the server thread
// that serves it then sees the end and closes it.
void TIdHTTPServer::TImpl::Shut(TConnection* c) {
  if (c->Shut) return;
  shutdown(c->Fd, SHUT_RDWR);
  c->Shut = true;
  ++ShutCount;
}

// Shuts the socket of each connection past its deadline; the server thread
// that serves it then sees the end and closes it.
void TIdHTTPServer::TImpl::WatchConnections() {
  std::unique_lock lock(ConnectionsLock);
  while (!WatchQuit) {
    const auto now = TClock::now();
    for (TConnection* c : Connections)
      if (c->Deadline <= now) Shut(c);
    WatchWake.wait_for(lock, std::chrono::milliseconds(200));
  }
}

void TIdHTTPServer::TImpl::Start() {
  KeepAlive = Server.KeepAlive;
  ParseParams = Server.ParseParams;
  UseNagle = Server.UseNagle;
  MaxBodySize = Server.MaxBodySize;
  MaxBodiesInFlight = Server.MaxBodiesInFlight;
  RequestTimeout = std::chrono::seconds(Server.RequestTimeout);
  RaiseFileLimit(Server.MaxConnections);
  int fd = BindListenSocket(Server.DefaultPort);
  if (fd < 0) {
    throw EIdSocketError("Could not bind socket. Port " + std::to_string(Server.DefaultPort) + ": " +
                         std::strerror(errno));
  }
  if (listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    close(fd);
    throw EIdSocketError("Could not listen on port " + std::to_string(Server.DefaultPort) + ": " + std::strerror(err));
  }
  const uint16_t port = BoundPort(fd);

  auto access = [](void* cls, MHD_Connection* c, const char* url, const char* method, const char*, const char* data,
                   size_t* size, void** conCls) -> MHD_Result {
    auto& self = *static_cast<TImpl*>(cls);
    auto*& r = *reinterpret_cast<TRequest**>(conCls);
    try {
      return self.Access(c, url, method, data, size, r);
    } catch (...) {
      return MHD_NO;  // out of memory and the like: the connection closes
    }
  };
  auto completed = [](void* cls, MHD_Connection* c, void** conCls, MHD_RequestTerminationCode) {
    auto& self = *static_cast<TImpl*>(cls);
    self.Finished(static_cast<TRequest*>(*conCls));
    *conCls = nullptr;
    self.Enter(c, TPhase::Waiting);  // the next request's time starts
  };
  auto connected = [](void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<TImpl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
      self.Connected(c, context);
    else
      self.Disconnected(context);
  };
  Limit = ConnectionLimit(Server.MaxConnections);
  PerClient = Server.MaxConnectionsPerClient;
  const size_t poolSize = std::min(PoolSize(Server.ThreadPoolSize), Limit);
  MHD_AccessHandlerCallback accessFn = access;
  MHD_RequestCompletedCallback completedFn = completed;
  MHD_NotifyConnectionCallback connectedFn = connected;
  // Each pool thread polls the connections it was handed; a connection whose
  // answer waits for the main thread is suspended meanwhile. The acceptor
  // keeps the limit on all of them, so none of the threads limits its own.
  const unsigned workerLimit = unsigned(FileLimit());
  Load = std::make_unique<std::atomic<size_t>[]>(poolSize);
  Workers.reserve(poolSize);
  for (size_t i = 0; i < poolSize; ++i) {
    MHD_Daemon* worker = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_NO_LISTEN_SOCKET, 0,
        nullptr, nullptr, accessFn, this,                           //
        MHD_OPTION_NOTIFY_COMPLETED, completedFn, this,             //
        MHD_OPTION_NOTIFY_CONNECTION, connectedFn, this,            //
        MHD_OPTION_CONNECTION_LIMIT, workerLimit,                   //
        MHD_OPTION_CONNECTION_TIMEOUT, Server.KeepAliveTimeout,     //
        MHD_OPTION_END);
    if (!worker) {
      StopWorkers();
      close(fd);
      throw EIdSocketError("Could not start the server on port " + std::to_string(port));
    }
    Workers.push_back(worker);
  }
  Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Wake < 0) {
    StopWorkers();
    close(fd);
    throw EIdSocketError("Could not start the server on port " + std::to_string(port));
  }
  ListenFd = fd;
  Port = port;
  WatchQuit = false;
  Watch = std::thread([this] { WatchConnections(); });
  Acceptor = std::thread([this] { AcceptConnections(); });
}

size_t TIdHTTPServer::TImpl::OpenConnections() const {
  size_t open = 0;
  for (size_t i = 0; i < Workers.size(); ++i) open += Load[i];
  return open;
}

// Closes the connection that has waited longest for its next request; false
// when none waits.
bool TIdHTTPServer::TImpl::CloseLongestWaiting() {
  std::lock_guard lock(ConnectionsLock);
  TConnection* longest = nullptr;
  for (TConnection* c : Connections)
    if (!c->Shut && c->Phase == TPhase::Waiting && (!longest || c->WaitingSince < longest->WaitingSince)) longest = c;
  if (!longest) return false;
  Shut(longest);
  return true;
}

// Hands the new connection to the worker that serves the fewest (the next
// one in turn among equals).
void TIdHTTPServer::TImpl::HandOver(int fd, const sockaddr_storage& peer, socklen_t length) {
  const size_t n = Workers.size();
  size_t best = NextWorker++ % n;
  for (size_t i = 1; i < n; ++i) {
    const size_t w = (best + i) % n;
    if (Load[w] < Load[best]) best = w;
  }
  ++Load[best];
  if (MHD_add_connection(Workers[best], fd, reinterpret_cast<const sockaddr*>(&peer), length) != MHD_YES)
    --Load[best];  // closed by the library
}

// Accepts until Wake is signalled. When all connections are open, or the
// process is out of files, the connection that has waited longest for its
// next request makes room, so that a client that sends a request is served.
void TIdHTTPServer::TImpl::AcceptConnections() {
  pollfd fds[2] = {{ListenFd, POLLIN, 0}, {Wake, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    for (int batch = 0; batch < 64; ++batch) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      const int fd = accept4(ListenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // The client waits in the backlog until the closed connection's
          // file is free; meanwhile only a stop ends the wait.
          CloseLongestWaiting();
          if (poll(&fds[1], 1, 5) > 0) return;
        }
        break;
      }
      bool room = true;
      {
        std::lock_guard lock(ConnectionsLock);
        room = OpenConnections() - ShutCount < Limit;
      }
      if (!room && !CloseLongestWaiting()) {
        close(fd);  // every connection is busy with a request
        continue;
      }
      HandOver(fd, peer, length);
    }
  }
}

void TIdHTTPServer::TImpl::StopWorkers() {
  for (MHD_Daemon* worker : Workers) MHD_stop_daemon(worker);  // closes the connections it serves
  Workers.clear();
  Load.reset();
}

void TIdHTTPServer::TImpl::Stop() {
  if (Workers.empty()) return;
  // No new connection from now on; the port is free.
  const uint64_t one = 1;
  (void)!write(Wake, &one, sizeof one);
  Acceptor.join();
  close(Wake);
  close(ListenFd);
  Wake = ListenFd = -1;
  {
    std::lock_guard lock(Lock);
    Stopping = true;  // from now on no answer is deferred
    for (auto& [r, deferral] : Waiting) {
      r->Cancelled = true;
      ++Resuming;
      MHD_resume_connection(r->Connection);
    }
    Waiting.clear();
  }
  TThread::RemoveQueuedEvents(this);
  {
    // The daemon must not stop while a connection is set aside: each one taken
    // up again is first seen by its server thread (none of which waits for
    // the main thread).
    std::unique_lock lock(Lock);
    Changed.wait_for(lock, std::chrono::seconds(10), [&] { return Resuming == 0; });
  }
  StopWorkers();  // ends the pool's threads; closes the connections
  Port = 0;
  {
    std::lock_guard lock(ConnectionsLock);
    WatchQuit = true;
  }
  WatchWake.notify_all();
  Watch.join();
  {
    // Each connection was reported closed; whatever was not is forgotten.
    std::lock_guard lock(ConnectionsLock);
    for (TConnection* c : Connections) delete c;
    Connections.clear();
    PeerCount.clear();
    ShutCount = 0;
  }
  std::lock_guard lock(Lock);
  Stopping = false;
  Resuming = 0;
}

bool IsLocalNetworkAddress(const in6_addr& a) {
  const uint8_t* b = a.s6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    const uint8_t* v4 = b + 12;
    return v4[0] == 127 || v4[0] == 10 || (v4[0] == 172 && (v4[1] & 0xF0) == 16) ||
           (v4[0] == 192 && v4[1] == 168) || (v4[0] == 169 && v4[1] == 254);
  }
  return IN6_IS_ADDR_LOOPBACK(&a) || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

std::string TIdHTTPRequestInfo::Header(const std::string& name) const {
  for (const auto& [k, v] : Headers)
    if (SameText(k, name)) return v;
  return {};
}

TIdHTTPServer::TIdHTTPServer() : impl_(std::make_unique<TImpl>(*this)) {}

TIdHTTPServer::~TIdHTTPServer() { impl_->Stop(); }

namespace {

std::mutex& ListeningHandlerLock() {
  static std::mutex m;
  return m;
}

std::function<void(uint16_t)>& ListeningHandler() {
  static std::function<void(uint16_t)> handler;
  return handler;
}

}  // namespace

void TIdHTTPServer::SetListeningHandler(std::function<void(uint16_t port)> handler) {
  std::lock_guard lock(ListeningHandlerLock());
  ListeningHandler() = std::move(handler);
}

void TIdHTTPServer::SetActive(bool active) {
  if (active == Active()) return;
  if (!active) {
    impl_->Stop();
    return;
  }
  impl_->Start();
  std::function<void(uint16_t)> handler;
  {
    std::lock_guard lock(ListeningHandlerLock());
    handler = ListeningHandler();
  }
  if (handler && Active()) handler(Port());
}

bool TIdHTTPServer::Active() const { return !impl_->Workers.empty(); }

size_t TIdHTTPServer::ConnectionCount() const {
  std::lock_guard lock(impl_->ConnectionsLock);
  return impl_->Connections.size();
}

uint16_t TIdHTTPServer::Port() const { return impl_->Port; }
