// The HTTP listener: a small server on the first free port of the configured
// range that the running test program asks for its run options and selected
// tests and to which it posts the start of its run, its results, its end,
// and requests to clear the results or open a source file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Bramblecast.Listener.Base.h"
#include "IdHTTPServer.h"
#include "System.SyncObjs.h"

class TBramblecastRestListener : public TBramblecastListenerBase {
 public:
  // Sets up the server, takes the port range from the stored settings and
  // starts listening.
  explicit TBramblecastRestListener(IBramblecastListenerDelegate* delegate);

  // Stops, then listens on the first port of the range whose claim is free
  // and that can be bound; shows an error dialog when there is none.
  void Start(const TLogProc& log) override;
  // Takes the new range (moving only when the port leaves it) and host name;
  // each apply that finds no port shows the error dialog once (the first
  // one after creation not when the creation already did for that range).
  void ApplySettings(const TBramblecastSettings& settings) override;
  // "BaseUrl" in section "Config" while listening; removed otherwise.
  void WriteSettings(const Ref<IOTAProject>& project, TCustomIniFile& ini) override;

  bool Listening() const { return FServer->Active(); }
  uint16_t Port() const { return FServer->Port(); }  // 0 while not listening
  size_t ConnectionCount() const { return FServer->ConnectionCount(); }
  const std::string& HostName() const { return FHostName; }

 protected:
  // Stops the server (no waiting answer holds it up) and frees the port's claim.
  ~TBramblecastRestListener() override;

 private:
  // The server's two events: HEAD, GET and POST; every other method. Both
  // lead to the one routing of the protocol.
  void HandleCommandGet(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void HandleCommandOther(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void HandleCommand(TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  // Start without the dialog: whether it listens now.
  bool Listen();
  // The routes; they run on the connection's thread.
  void GetSelectedTests(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void GetOptions(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void PostResults(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void PostStarted(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void PostFinished(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void PostOpenFileRequest(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  void DeleteTests(const TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);
  // Whether a GET, POST or DELETE may come from where its Origin and Host
  // headers say (GET "options" changes state too); on a server thread.
  bool MayServe(const TIdHTTPRequestInfo& request) const;

  std::unique_ptr<TIdHTTPServer> FServer;
  std::unique_ptr<TMutex> FMutex;  // the claim of the port listened on
  uint16_t FPortMin = 0;
  uint16_t FPortMax = 0;
  std::string FHostName;
  // The range whose failure the creation reported, until settings are applied.
  std::optional<std::pair<uint16_t, uint16_t>> FReportedAtCreation;
  // FHostName as the server threads read it.
  mutable std::mutex FHostLock;
  std::string FServedHostName;
};

// The name of the claim of a port across IDE instances.
std::string PortMutexName(uint16_t port);

// The computer's name, at most 15 characters.
std::string GetComputerHostName();

// The answer bodies of GET "options" and GET "tests".
std::string SendOptions(const TRunnerOptions& options);
std::string SendSelectedTests(const std::vector<std::string>& tests);
