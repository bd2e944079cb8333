#include "IdHTTPServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// One request on its way through the server.
struct TRequest {
  enum class TState {
    Receiving,  // headers and body arrive
    Answered,   // the answer is queued
  };
  TIdHTTPRequestInfo Request;
  TIdHTTPResponseInfo Response;
  TState State = TState::Receiving;
  MHD_Connection* Connection = nullptr;
  // A deferred answer: filled on the main thread, or cancelled by a stop.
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

}  // namespace

struct TIdHTTPServer::TImpl {
  explicit TImpl(TIdHTTPServer& server) : Server(server) {}

  TIdHTTPServer& Server;
  MHD_Daemon* Daemon = nullptr;
  uint16_t Port = 0;
  // Settings taken at activation (the server threads read these).
  bool KeepAlive = true, ParseParams = true, UseNagle = true;
  size_t MaxBodySize = 0;

  std::mutex Lock;
  std::condition_variable Changed;
  bool Stopping = false;
  std::unordered_set<TRequest*> Waiting;  // connection threads waiting for the main thread

  void Start();
  void Stop();

  MHD_Result Access(MHD_Connection* c, const char* url, const char* method, const char* data, size_t* size,
                    TRequest*& r);
  MHD_Result Complete(TRequest& r);
  MHD_Result Answer(TRequest& r);
  bool WaitForMainThread(TRequest& r);
  void RunDeferred(TRequest* r);
};

MHD_Result TIdHTTPServer::TImpl::Access(MHD_Connection* c, const char* url, const char* method, const char* data,
                                        size_t* size, TRequest*& r) {
  if (!r) {
    r = new TRequest;
    r->Connection = c;
    auto& q = r->Request;
    q.Command = method ? method : "";
    q.Document = url ? url : "";
    MHD_get_connection_values(c, MHD_HEADER_KIND, &CollectHeader, &q);
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &CollectArgument, &q.Params);
    q.ContentType = q.Header("Content-Type");
    std::string length = q.Header("Content-Length");
    if (!length.empty()) {
      uint64_t n = 0;
      auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
      if (ec == std::errc::result_out_of_range || (ec == std::errc() && n > MaxBodySize)) {
        q.BodyTooLarge = true;
        return Complete(*r);
      }
      if (ec == std::errc()) q.PostStream.reserve(std::min<size_t>(size_t(n), size_t(1) << 20));
    }
    return MHD_YES;
  }
  if (r->State == TRequest::TState::Answered) {  // answered before the body came (it is too large)
    *size = 0;
    return MHD_YES;
  }
  if (*size == 0) return Complete(*r);
  // A body without a length that grows past the cap is read to its end and
  // dropped: the server cannot answer while a body arrives.
  auto& q = r->Request;
  if (!q.BodyTooLarge && q.PostStream.size() + *size > MaxBodySize) {
    std::string().swap(q.PostStream);
    q.BodyTooLarge = true;
  }
  if (!q.BodyTooLarge) q.PostStream.append(data, *size);
  *size = 0;
  return MHD_YES;
}

// The request is complete (or its body too large): the handler answers it.
MHD_Result TIdHTTPServer::TImpl::Complete(TRequest& r) {
  auto& q = r.Request;
  auto& p = r.Response;
  if (q.BodyTooLarge) p.ResponseNo = 413;
  else if (ParseParams && IsFormContentType(q.ContentType)) AddFormFields(q.PostStream, q.Params);
  const bool get = q.Command == "GET" || q.Command == "HEAD" || q.Command == "POST";
  const TIdHTTPCommandEvent& handler = get ? Server.OnCommandGet : Server.OnCommandOther;
  if (handler) RunHandler(p, [&] { handler(q, p); });
  if (p.Deferred && !WaitForMainThread(r)) return MHD_NO;  // stopped: closed unanswered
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
  if (!KeepAlive || r.Request.BodyTooLarge) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  r.State = TRequest::TState::Answered;
  MHD_Result result = MHD_queue_response(r.Connection, unsigned(p.ResponseNo), response);
  MHD_destroy_response(response);
  return result;
}

// The connection's own thread waits until the main thread has filled the
// answer, or until a stop cancels the wait. Only the main thread fills and
// stops, and a stop removes the fills still queued before it returns, so a
// fill never meets a request whose thread has gone.
bool TIdHTTPServer::TImpl::WaitForMainThread(TRequest& r) {
  std::unique_lock lock(Lock);
  if (Stopping) return false;
  Waiting.insert(&r);
  TThread::Queue(this, [this, p = &r] { RunDeferred(p); });
  Changed.wait(lock, [&] { return r.Filled || r.Cancelled; });
  return r.Filled;
}

void TIdHTTPServer::TImpl::RunDeferred(TRequest* r) {
  {
    std::lock_guard lock(Lock);
    if (!Waiting.count(r)) return;
  }
  auto fill = std::move(r->Response.Deferred);
  r->Response.Deferred = nullptr;
  RunHandler(r->Response, [&] { fill(r->Response); });
  {
    std::lock_guard lock(Lock);
    Waiting.erase(r);
    r->Filled = true;
  }
  Changed.notify_all();
}

void TIdHTTPServer::TImpl::Start() {
  KeepAlive = Server.KeepAlive;
  ParseParams = Server.ParseParams;
  UseNagle = Server.UseNagle;
  MaxBodySize = Server.MaxBodySize;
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
  auto completed = [](void*, MHD_Connection*, void** conCls, MHD_RequestTerminationCode) {
    delete static_cast<TRequest*>(*conCls);
    *conCls = nullptr;
  };
  auto connected = [](void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED || static_cast<TImpl*>(cls)->UseNagle) return;
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
      int on = 1;
      setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
  };
  MHD_AccessHandlerCallback accessFn = access;
  MHD_RequestCompletedCallback completedFn = completed;
  MHD_NotifyConnectionCallback connectedFn = connected;
  // Every connection is served on a thread of its own.
  Daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO, port,
                            nullptr, nullptr, accessFn, this,                 //
                            MHD_OPTION_LISTEN_SOCKET, fd,                     //
                            MHD_OPTION_NOTIFY_COMPLETED, completedFn, this,   //
                            MHD_OPTION_NOTIFY_CONNECTION, connectedFn, this,  //
                            MHD_OPTION_END);
  if (!Daemon) {
    close(fd);
    throw EIdSocketError("Could not start the server on port " + std::to_string(port));
  }
  Port = port;
}

void TIdHTTPServer::TImpl::Stop() {
  if (!Daemon) return;
  {
    std::lock_guard lock(Lock);
    Stopping = true;  // from now on no connection starts to wait
    for (TRequest* r : Waiting) r->Cancelled = true;
    Waiting.clear();
  }
  Changed.notify_all();
  TThread::RemoveQueuedEvents(this);
  MHD_stop_daemon(Daemon);  // ends the connection threads; closes the connections and the port
  Daemon = nullptr;
  Port = 0;
  std::lock_guard lock(Lock);
  Stopping = false;
}

std::string TIdHTTPRequestInfo::Header(const std::string& name) const {
  for (const auto& [k, v] : Headers)
    if (SameText(k, name)) return v;
  return {};
}

TIdHTTPServer::TIdHTTPServer() : impl_(std::make_unique<TImpl>(*this)) {}

TIdHTTPServer::~TIdHTTPServer() { impl_->Stop(); }

void TIdHTTPServer::SetActive(bool active) {
  if (active == Active()) return;
  if (active)
    impl_->Start();
  else
    impl_->Stop();
}

bool TIdHTTPServer::Active() const { return impl_->Daemon != nullptr; }

uint16_t TIdHTTPServer::Port() const { return impl_->Port; }
