// A bare libmicrohttpd server for comparison: the library as it is set up
// most often (a pool of polling threads sharing the listening socket), doing
// the same work per request as the listener's server threads, without the
// listener's handing over to the main thread. A posted result array is read
// whole and parsed into results, which are counted; GET "options" answers a
// fixed body from the server thread.
#pragma once

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "Bramblecast.JsonUtils.h"

class TBareHttpServer {
 public:
  // Listens on the first port of First..Last that it can bind, with as many
  // threads as the listener's server has by default.
  TBareHttpServer(uint16_t first, uint16_t last) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
    for (unsigned port = first; port <= last && !daemon_; ++port) {
      daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, uint16_t(port), nullptr, nullptr,
                                 &Access, this,                                        //
                                 MHD_OPTION_NOTIFY_COMPLETED, &Completed, this,        //
                                 MHD_OPTION_THREAD_POOL_SIZE, threads,                 //
                                 MHD_OPTION_CONNECTION_LIMIT, 4000u,                   //
                                 MHD_OPTION_CONNECTION_TIMEOUT, 30u,                   //
                                 MHD_OPTION_END);
      if (daemon_) port_ = uint16_t(port);
    }
    if (!daemon_) throw std::runtime_error("the bare server found no port");
  }
  ~TBareHttpServer() { MHD_stop_daemon(daemon_); }
  TBareHttpServer(const TBareHttpServer&) = delete;
  TBareHttpServer& operator=(const TBareHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  std::atomic<int64_t> Results{0};

 private:
  struct TRequest {
    std::string Body;
  };

  static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                           const char* data, size_t* size, void** conCls) {
    auto& self = *static_cast<TBareHttpServer*>(cls);
    if (!*conCls) {
      *conCls = new TRequest;
      return MHD_YES;
    }
    auto& r = *static_cast<TRequest*>(*conCls);
    if (*size) {
      r.Body.append(data, *size);
      *size = 0;
      return MHD_YES;
    }
    std::string answer;
    unsigned status = MHD_HTTP_OK;
    if (std::strcmp(method, "POST") == 0 && std::strcmp(url, "/tests/results") == 0) {
      try {
        self.Results += int64_t(ParseTestResults(r.Body).size());
      } catch (const std::exception& e) {
        status = MHD_HTTP_INTERNAL_SERVER_ERROR;
        answer = e.what();
      }
    } else if (std::strcmp(method, "GET") == 0 && std::strcmp(url, "/options") == 0) {
      answer = R"({"ExecuteTests":true, "ShowProgress":false})";
    } else {
      status = MHD_HTTP_NOT_FOUND;
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(answer.size(), answer.data(), MHD_RESPMEM_MUST_COPY);
    MHD_Result result = MHD_queue_response(c, status, response);
    MHD_destroy_response(response);
    return result;
  }

  static void Completed(void*, MHD_Connection*, void** conCls, MHD_RequestTerminationCode) {
    delete static_cast<TRequest*>(*conCls);
    *conCls = nullptr;
  }

  MHD_Daemon* daemon_ = nullptr;
  uint16_t port_ = 0;
};
