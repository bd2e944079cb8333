#include "Bramblecast.Listener.Rest.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "Bramblecast.JsonUtils.h"
#include "Vcl.Dialogs.h"
#include "Winapi.Windows.h"

namespace {

constexpr const char* kNotStarted = "Bramblecast listener could not be started.";
constexpr const char* kAllowOrigin = "Access-Control-Allow-Origin";

const char* BoolText(bool b) { return b ? "true" : "false"; }

// A host name as compared: lower case, without a closing dot.
std::string HostKey(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string key(host);
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The host of "host", "host:port", "[v6]" or "[v6]:port" (an IPv6 literal
// keeps its brackets); empty when it is none of those.
std::string HostOf(std::string_view authority) {
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    authority.remove_prefix(close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    authority.remove_prefix(host.size());
  }
  const std::string_view port = authority.empty() ? authority : authority.substr(1);
  if (!authority.empty() && (authority.front() != ':' || port.find_first_not_of("0123456789") != port.npos)) return {};
  if (host.find_first_of("/@\\ ") != std::string_view::npos) return {};
  return HostKey(host);
}

// The host of an Origin ("scheme://host[:port]"); empty for "null" and
// anything else that names no host.
std::string OriginHost(std::string_view origin) {
  const size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  return HostOf(origin.substr(sep + 3));
}

// Host as an IP address (an IPv4 address as IPv6 maps it), when it is one.
std::optional<in6_addr> IpLiteral(const std::string& host) {
  in6_addr a{};
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a) == 1) return a;
    return std::nullopt;
  }
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) != 1) return std::nullopt;
  a.s6_addr[10] = a.s6_addr[11] = 0xFF;
  std::memcpy(&a.s6_addr[12], &v4, 4);
  return a;
}

bool IsLoopbackName(std::string_view host) {
  return host == "localhost" || (host.size() > 10 && host.substr(host.size() - 10) == ".localhost");
}

}  // namespace

std::string PortMutexName(uint16_t port) { return "BRAMBLECAST:" + std::to_string(port); }

std::string GetComputerHostName() { return GetComputerName(); }

std::string SendOptions(const TRunnerOptions& options) {
  return std::string("{\"ExecuteTests\":") + BoolText(options.ExecuteTests) +
         ", \"ShowProgress\":" + BoolText(options.ShowProgress) + "}";
}

std::string SendSelectedTests(const std::vector<std::string>& tests) {
  return "{\"SelectedTests\":" + StringsToJsonArray(tests) + "}";
}

TBramblecastRestListener::TBramblecastRestListener(IBramblecastListenerDelegate* delegate)
    : TBramblecastListenerBase(delegate), FServer(std::make_unique<TIdHTTPServer>()) {
  FServer->KeepAlive = true;
  FServer->ParseParams = true;
  FServer->UseNagle = false;
  FServer->OnCommandGet = [this](TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
    HandleCommandGet(request, response);
  };
  FServer->OnCommandOther = [this](TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
    HandleCommandOther(request, response);
  };
  TBramblecastSettings settings;
  settings.LoadFromRegistry();
  FPortMin = settings.PortMin;
  FPortMax = settings.PortMax;
  Start(nullptr);
  if (!Listening()) FReportedAtCreation = std::pair(FPortMin, FPortMax);
}

TBramblecastRestListener::~TBramblecastRestListener() {
  FServer.reset();
  FMutex.reset();
}

void TBramblecastRestListener::Start(const TLogProc& log) {
  if (!Listen()) {
    MessageDlg(kNotStarted, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  if (log) log("Listening on port: " + std::to_string(FServer->Port()));
}

bool TBramblecastRestListener::Listen() {
  FServer->SetActive(false);
  FMutex.reset();
  // Port 0 would bind a port of the system's choosing: it is never tried.
  for (unsigned port = std::max<unsigned>(FPortMin, 1); port <= FPortMax; ++port) {
    try {
      auto mutex = std::make_unique<TMutex>(PortMutexName(uint16_t(port)));
      if (mutex->AlreadyExists()) continue;  // another IDE listens there
      FServer->DefaultPort = uint16_t(port);
      FServer->SetActive(true);
      FMutex = std::move(mutex);
      break;
    } catch (const Exception&) {
      // The claim could not be made or the port not bound: the next port.
    }
  }
  return FServer->Active();
}

void TBramblecastRestListener::ApplySettings(const TBramblecastSettings& settings) {
  // The window applies the stored settings right after it has created the
  // listener: one failure to report, not two.
  const auto reported = std::exchange(FReportedAtCreation, std::nullopt);
  FPortMin = settings.PortMin;
  FPortMax = settings.PortMax;
  if (!Listening() || Port() < FPortMin || Port() > FPortMax) {
    if (reported == std::pair(FPortMin, FPortMax))
      Listen();
    else
      Start(nullptr);
  }
  FHostName = settings.HostName.empty() ? GetComputerHostName() : settings.HostName;
  std::lock_guard lock(FHostLock);
  FServedHostName = HostKey(FHostName);
}

void TBramblecastRestListener::WriteSettings(const Ref<IOTAProject>& project, TCustomIniFile& ini) {
  if (Listening())
    ini.WriteString("Config", "BaseUrl", "http://" + FHostName + ":" + std::to_string(Port()));
  else
    ini.DeleteKey("Config", "BaseUrl");
}

void TBramblecastRestListener::HandleCommandGet(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
  HandleCommand(request, response);
}

void TBramblecastRestListener::HandleCommandOther(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
  HandleCommand(request, response);
}

void TBramblecastRestListener::HandleCommand(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
  using TRouteProc = void (TBramblecastRestListener::*)(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo&);
  struct TRoute {
    std::string_view Method;
    std::string_view Path;
    TRouteProc Run;
  };
  static constexpr TRoute kRoutes[] = {
      {"GET", "tests", &TBramblecastRestListener::GetSelectedTests},
      {"GET", "options", &TBramblecastRestListener::GetOptions},
      {"POST", "tests/results", &TBramblecastRestListener::PostResults},
      {"POST", "tests/started", &TBramblecastRestListener::PostStarted},
      {"POST", "tests/finished", &TBramblecastRestListener::PostFinished},
      {"POST", "openfile", &TBramblecastRestListener::PostOpenFileRequest},
      {"DELETE", "tests", &TBramblecastRestListener::DeleteTests},
  };

  // A path that does not start with "/" is not handled: the server's default answer.
  const std::string& path = request.Document;
  if (path.empty() || path[0] != '/') return;
  const std::string_view route = std::string_view(path).substr(1);
  const std::string& method = request.Command;
  const bool get = method == "GET", post = method == "POST", del = method == "DELETE";

  if (get || post) response.AddHeader(kAllowOrigin, "*");
  if (method == "OPTIONS") {
    // A browser's cross-origin pre-flight.
    response.AddHeader(kAllowOrigin, "*");
    response.AddHeader("Access-Control-Allow-Methods", "*");
    response.AddHeader("Access-Control-Allow-Headers", "*");
    return;
  }
  if (request.Refused) return;  // the server's own answer
  if (!get && !post && !del) return;  // HEAD and the other methods: an empty 200
  if (!MayServe(request)) {
    response.ResponseNo = 403;
    return;
  }
  if (get) {
    response.ContentType = "application/json";
    response.CharSet = "UTF-8";
  }
  for (const TRoute& r : kRoutes) {
    if (r.Method != method) continue;
    if (del ? route == r.Path : SameText(route, r.Path)) {
      (this->*r.Run)(request, response);
      return;
    }
  }
  if (!del) response.ResponseNo = 404;  // DELETE to another route: an empty 200
}

// Browsers send a form POST to any address without asking first, a GET of
// "options" spends the one-shot ExecuteTests, and a page can have its own
// name resolve to this machine: a request that names an Origin must come
// from a page of this machine or its network, or of the host it addresses,
// and must address this machine by an address or one of its names. Native
// test programs send no Origin.
bool TBramblecastRestListener::MayServe(const TIdHTTPRequestInfo& request) const {
  std::vector<std::string_view> origins, hosts;
  for (const auto& [name, value] : request.Headers) {
    if (SameText(name, "Origin")) origins.push_back(value);
    if (SameText(name, "Host")) hosts.push_back(value);
  }
  if (origins.empty()) return true;
  if (hosts.empty()) return false;
  std::string served;
  {
    std::lock_guard lock(FHostLock);
    served = FServedHostName;
  }
  const std::string computer = HostKey(GetComputerHostName());
  auto ownName = [&](const std::string& host) {
    return IsLoopbackName(host) || host == computer || (!served.empty() && host == served);
  };
  std::string requestHost;
  for (std::string_view value : hosts) {
    requestHost = HostOf(value);
    if (requestHost.empty() || !(IpLiteral(requestHost) || ownName(requestHost))) return false;
  }
  for (std::string_view value : origins) {
    const std::string host = OriginHost(value);
    if (host.empty()) return false;
    const std::optional<in6_addr> ip = IpLiteral(host);
    if (!(ip ? IsLocalNetworkAddress(*ip) : ownName(host)) && host != requestHost) return false;
  }
  return true;
}

void TBramblecastRestListener::GetSelectedTests(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
  // The window's selection belongs to the main thread: the answer waits there.
  response.DeferToMainThread([this](TIdHTTPResponseInfo& r) {
    r.ContentText = SendSelectedTests(Delegate() ? Delegate()->GetSelectedTests() : std::vector<std::string>());
  });
}

void TBramblecastRestListener::GetOptions(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
  // Reading the options resets ExecuteTests in the same step on the main thread.
  response.DeferToMainThread([this](TIdHTTPResponseInfo& r) {
    r.ContentText = SendOptions(Delegate() ? Delegate()->GetOptions() : TRunnerOptions());
  });
}

void TBramblecastRestListener::PostResults(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo&) {
  PostResult(request.PostStream);  // a bad body raises: the 500 answer
}

void TBramblecastRestListener::PostStarted(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo&) {
  PostTestsStarted(DecimalParam(request.Params, "totalcount", 0));
}

void TBramblecastRestListener::PostFinished(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { PostTestsFinished(); }

void TBramblecastRestListener::PostOpenFileRequest(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo&) {
  PostOpenFile(request.Params);
}

void TBramblecastRestListener::DeleteTests(const TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { PostClear(); }
