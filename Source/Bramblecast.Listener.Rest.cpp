#include "Bramblecast.Listener.Rest.h"

#include <algorithm>
#include <string_view>

#include "Bramblecast.JsonUtils.h"
#include "Vcl.Dialogs.h"
#include "Winapi.Windows.h"

namespace {

constexpr const char* kNotStarted = "Bramblecast listener could not be started.";
constexpr const char* kAllowOrigin = "Access-Control-Allow-Origin";

const char* BoolText(bool b) { return b ? "true" : "false"; }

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
}

TBramblecastRestListener::~TBramblecastRestListener() {
  FServer.reset();
  FMutex.reset();
}

void TBramblecastRestListener::Start(const TLogProc& log) {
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
  if (!FServer->Active()) {
    MessageDlg(kNotStarted, TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  if (log) log("Listening on port: " + std::to_string(FServer->Port()));
}

void TBramblecastRestListener::ApplySettings(const TBramblecastSettings& settings) {
  FPortMin = settings.PortMin;
  FPortMax = settings.PortMax;
  if (!Listening() || Port() < FPortMin || Port() > FPortMax) Start(nullptr);
  FHostName = settings.HostName.empty() ? GetComputerHostName() : settings.HostName;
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
  if (request.BodyTooLarge) return;  // the server's 413
  if (!get && !post && !del) return;  // HEAD and the other methods: an empty 200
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
