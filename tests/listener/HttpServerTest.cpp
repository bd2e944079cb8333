#include <gtest/gtest.h>

#include "HttpTestClient.h"
#include "IdHTTPServer.h"
#include "ListenerTestSupport.h"

// Ports 18160-18169 of this test program's range.

namespace {

// A server on the first port of 18160-18169 that it can bind.
void Activate(TIdHTTPServer& server) {
  for (uint16_t p = 18160; p < 18170 && !server.Active(); ++p) {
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

}  // namespace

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
