// Stand-in for the socket pack's HTTP server component, on GNU libmicrohttpd.
// It keeps the component's shape: a default port, keep-alive, parameter
// parsing and Nagle settings, and two request events (one for HEAD, GET and
// POST, one for every other method) that fill a response object. A small
// pool of threads serves every connection; none is held by an idle or slow
// client. One thread accepts and hands each new connection to the pool
// thread that serves the fewest. A handler that needs the main thread defers its answer: the
// connection is set aside until the main thread has filled it, and a stop
// cancels whatever still waits.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "System.Classes.h"
#include "System.SysUtils.h"

class EIdSocketError : public Exception {
 public:
  using Exception::Exception;
};

// The request as the handler sees it.
struct TIdHTTPRequestInfo {
  std::string Command;      // the method as sent: "GET", "POST", ...
  std::string Document;     // the URL's path without query, percent-decoded; of a target in
                            // absolute form ("http://host/path") its path
  std::string ContentType;  // the Content-Type header as sent
  TStringList Params;       // name=value: the query's, then a form body's fields
  std::string PostStream;   // the whole body; empty when there is none
  // The server refused the request before its handler saw it: 400 (its body
  // length is ambiguous), 413 (the body exceeds MaxBodySize) or 503 (the
  // bodies in flight would exceed MaxBodiesInFlight); 0 when it did not.
  // A refused request's PostStream holds nothing, its response starts with
  // that status and the connection closes after the answer.
  int Refused = 0;
  bool BodyTooLarge = false;  // Refused is 413

  // A header of the request (name without regard to case); empty when absent.
  std::string Header(const std::string& name) const;
  std::vector<std::pair<std::string, std::string>> Headers;
};

class TIdHTTPResponseInfo {
 public:
  int ResponseNo = 200;
  std::string ContentType;  // no Content-Type header when empty
  std::string CharSet;      // appended to the content type as "; charset=..."
  std::string ContentText;  // the body, sent as it is
  std::vector<std::pair<std::string, std::string>> CustomHeaders;

  void AddHeader(std::string name, std::string value) {
    CustomHeaders.emplace_back(std::move(name), std::move(value));
  }

  // Completes the answer on the main thread: Fill runs there (later, from the
  // main thread's queue) on this response, and the answer goes out when it
  // returns. An error raised by Fill becomes the 500 answer. When the server
  // stops first, Fill never runs and the connection is closed unanswered.
  void DeferToMainThread(std::function<void(TIdHTTPResponseInfo&)> fill) { Deferred = std::move(fill); }
  std::function<void(TIdHTTPResponseInfo&)> Deferred;
};

// Loopback, private-network and link-local addresses (an IPv4 address as
// IPv6 maps it): the machine itself and the devices of its own network.
bool IsLocalNetworkAddress(const in6_addr& address);

using TIdHTTPCommandEvent = std::function<void(TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)>;

class TIdHTTPServer {
 public:
  TIdHTTPServer();
  ~TIdHTTPServer();  // stops
  TIdHTTPServer(const TIdHTTPServer&) = delete;
  TIdHTTPServer& operator=(const TIdHTTPServer&) = delete;

  // Settings; they take effect at the next activation.
  uint16_t DefaultPort = 0;
  bool KeepAlive = true;   // one connection may carry several requests
  bool ParseParams = true; // a form-encoded body's fields join Params
  bool UseNagle = true;    // false sets TCP_NODELAY on every connection
  // What clients may hold.
  size_t MaxBodySize = size_t(64) << 20;         // one request's body; more: 413
  size_t MaxBodiesInFlight = size_t(256) << 20;  // the bodies that arrive or are handled, together; more: 503
  // Per peer address, except the loopback, private-network and link-local
  // ones (this machine's programs, among them the test program, and its
  // network's); more are closed at once. 0: no limit.
  unsigned MaxConnectionsPerClient = 128;
  // 0: as many as the process may open files, less a reserve (activation
  // raises the soft open-file limit towards the hard one where it is lower).
  // When they are all open, or the process is out of files, each new
  // connection closes the one that has waited longest for its next request.
  unsigned MaxConnections = 0;
  unsigned KeepAliveTimeout = 30;  // seconds: a connection that sends nothing that long is closed
  unsigned RequestTimeout = 60;    // seconds from the connection's start or its last answer in which
                                   // the next request must have arrived whole; else it is closed
  unsigned ThreadPoolSize = 0;     // threads serving the connections; 0: by the processor count

  // HEAD, GET and POST; every other method. A handler's error becomes a 500
  // answer with the error's message as its body (headers and the content
  // type set so far stay; else the body is plain text).
  TIdHTTPCommandEvent OnCommandGet;
  TIdHTTPCommandEvent OnCommandOther;

  // Active := true binds DefaultPort on every local IPv6 and IPv4 address
  // (one dual-stack socket; IPv4 alone where the system has no IPv6) and
  // serves; it raises EIdSocketError when the port cannot be bound. Active :=
  // false (also on destruction) cancels the deferred answers that wait,
  // closes every connection and frees the port before it returns. Main
  // thread only; it never waits for the main thread.
  void SetActive(bool active);
  bool Active() const;
  // The bound port while active, else 0.
  uint16_t Port() const;
  // The connections open now (0 while not active).
  size_t ConnectionCount() const;

  struct TImpl;

  // The host hears of every server of the process that starts listening
  // (on the thread that activated it), with its port; nullptr: none.
  static void SetListeningHandler(std::function<void(uint16_t port)> handler);

 private:
  std::unique_ptr<TImpl> impl_;
};
