#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <optional>

#include "Bramblecast.JsonUtils.h"
#include "ConnectionFlood.h"
#include "Bramblecast.Listener.Rest.h"
#include "HttpTestClient.h"
#include "ListenerTestSupport.h"
#include "RecordingDelegate.h"
#include "StandIn.IDE.h"
#include "System.IniFiles.h"
#include "System.SyncObjs.h"
#include "TestSupport.h"
#include "Vcl.Dialogs.h"

// Ports of this test program: 18100-18199. Each test takes a block of its
// own (ctest runs the tests in parallel) and asks the listener which port it
// got, since another program may hold one.

namespace {

// One call of the open-file handler; the handler's last two string arguments are not kept.
struct OpenedFile {
  std::string file;
  int line, column;
};

// Tests reach the delegate and the opened files directly, and `opened` is filled without a lock.
// Read both on the main thread, after pumping it.
class RestListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Claims of this test program stay among its own processes.
    setenv("BRAMBLECAST_MUTEX_DIR", (TestProgramDir() / "claims").c_str(), 1);
    ide->Install();
    TDialogHost::Instance().Clear();
    // The handler keeps a pointer to this fixture, so TearDown has to take it out before the
    // fixture goes away.
    SetOpenFileHandler([this](const std::string& f, int l, int c, const std::string&, const std::string&) {
      opened.push_back({f, l, c});
    });
  }
  // The order matters. The listener goes first so that no new work can arrive, then the queue is
  // drained while the delegate, the open-file handler and the IDE object still exist, and only
  // then are the handler and the IDE removed.
  void TearDown() override {
    listener = nullptr;
    PumpMainThread();
    SetOpenFileHandler(nullptr);
    TStandInIDE::Uninstall();
  }

  // The host name is fixed to the loopback address so that the base URL can be compared as a whole
  // string.
  static TBramblecastSettings Range(uint16_t min, uint16_t max) {
    TBramblecastSettings s;
    s.PortMin = min;
    s.PortMax = max;
    s.HostName = "127.0.0.1";
    return s;
  }

  // Creates the listener as the window does: the stored range, then the settings applied.
  void Listen(uint16_t min, uint16_t max) {
    // The range is saved before the listener is created because the constructor already tries the
    // stored range. ApplySettings then gets the same range and finds the port inside it, so a
    // listener that has started stays where it is.
    TBramblecastSettings s = Range(min, max);
    s.SaveToRegistry();
    listener = MakeRef<TBramblecastRestListener>(&delegate);
    listener->ApplySettings(s);
  }

  uint16_t Port() const { return listener->Port(); }

  // Lets the listener write its settings into a fresh ini file and reads the URL back. The key
  // holds "stale" beforehand, so "(none)" means that WriteSettings removed it, while an untouched
  // key would come back as "stale".
  std::string BaseUrl() {
    TTempDir dir;
    TIniFile ini(dir.File("BramblecastSettings.ini"));
    ini.WriteString("Config", "BaseUrl", "stale");
    listener->WriteSettings(nullptr, ini);
    return ini.ReadString("Config", "BaseUrl", "(none)");
  }

  // Returns the messages of the dialogs shown since the host was last cleared, checking on the way
  // that each was an error box with just an OK button.
  std::vector<std::string> DialogsShown() const {
    std::vector<std::string> texts;
    for (const auto& d : TDialogHost::Instance().Shown()) {
      EXPECT_EQ(d.DlgType, TMsgDlgType::mtError);
      EXPECT_EQ(d.Buttons, TMsgDlgButtons(mbOK));
      texts.push_back(d.Message);
    }
    return texts;
  }

  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  TRecordingDelegate delegate;
  std::vector<OpenedFile> opened;
  Ref<TBramblecastRestListener> listener;
};

const std::string kNotStarted = "Bramblecast listener could not be started.";

// Takes the expected error text from the parser itself, so the tests hold no copy of its wording.
// Should the parser accept the body, "(no error)" is returned, which then fails the comparison
// with the answer.
std::string ResultError(std::string_view body) {
  try {
    ParseTestResults(body);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

// Sends a table of requests over one connection and compares status, headers, body and delegate
// calls for each row.
TEST_F(RestListenerTest, RouteTable) {
  Listen(18100, 18104);
  ASSERT_TRUE(listener->Listening());
  // The quotes inside the first name check the JSON escaping: Test"One" has to come back as
  // Test\"One\".
  delegate.SelectedTests = {"Unit1.TFixture.Test\"One\"", "Unit1.TFixture.Two"};
  delegate.Options = {true, true};

  // Which cross-origin headers a row expects: none, just Access-Control-Allow-Origin, or that one
  // together with the allowed methods and headers.
  enum THeaders { None, Origin, Preflight };
  struct Case {
    std::string method, target, body;
    std::vector<std::string> headers;
    int status;
    THeaders cors;
    bool json;  // content type "application/json" with charset "UTF-8"
    std::string answer;
    std::vector<std::string> calls;
  };
  const std::string tests = R"({"SelectedTests":["Unit1.TFixture.Test\"One\"","Unit1.TFixture.Two"]})";
  const std::string form = "Content-Type: application/x-www-form-urlencoded";
  // Paths match in any case for GET and POST, but DELETE acts on "/tests" alone: "/Tests" is
  // answered 200 with no call. A total count that is no plain decimal number arrives as 0, also
  // "0x10" and "%2410", which decodes to "$10". An empty result body counts as no results, while
  // "{}" is refused with the parser's message. Unknown paths give 404 for GET and POST, whereas
  // other methods fall through to an empty 200.
  const Case cases[] = {
      {"GET", "/tests", "", {}, 200, Origin, true, tests, {}},
      {"GET", "/TESTS", "", {}, 200, Origin, true, tests, {}},
      {"GET", "/tests?all=1", "", {}, 200, Origin, true, tests, {}},
      {"GET", "/t%65sts", "", {}, 200, Origin, true, tests, {}},  // the path is decoded
      {"GET", "/Options", "", {}, 200, Origin, true, R"({"ExecuteTests":true, "ShowProgress":true})", {}},
      {"GET", "/tests/", "", {}, 404, Origin, true, "", {}},
      {"GET", "/results", "", {}, 404, Origin, true, "", {}},
      {"GET", "/", "", {}, 404, Origin, true, "", {}},
      {"POST", "/tests/results", R"([{"testname":"a"},{"testname":"b"}])", {}, 200, Origin, false, "", {"results:2"}},
      {"POST", "/Tests/Results", "", {}, 200, Origin, false, "", {"results:0"}},
      {"POST", "/tests/results", "{}", {}, 500, Origin, false, ResultError("{}"), {}},
      {"POST", "/tests/results", R"([{"testname":"a"},null])", {}, 500, Origin, false,
       ResultError(R"([{"testname":"a"},null])"), {}},
      {"POST", "/tests/started?totalcount=12", "", {}, 200, Origin, false, "", {"started:12"}},
      {"POST", "/TESTS/STARTED?TotalCount=3", "", {}, 200, Origin, false, "", {"started:3"}},
      {"POST", "/tests/started?totalcount=abc", "", {}, 200, Origin, false, "", {"started:0"}},
      {"POST", "/tests/started?totalcount=0x10", "", {}, 200, Origin, false, "", {"started:0"}},
      {"POST", "/tests/started?totalcount=%2410", "", {}, 200, Origin, false, "", {"started:0"}},
      {"POST", "/tests/started", "", {}, 200, Origin, false, "", {"started:0"}},
      {"POST", "/tests/started", "totalcount=7", {form}, 200, Origin, false, "", {"started:7"}},
      {"POST", "/tests/finished", "", {}, 200, Origin, false, "", {"finished"}},
      {"POST", "/openfile?filename=Unit1", "", {}, 200, Origin, false, "", {}},
      {"POST", "/tests", "", {}, 404, Origin, false, "", {}},
      {"DELETE", "/tests", "", {}, 200, None, false, "", {"clear"}},
      {"DELETE", "/Tests", "", {}, 200, None, false, "", {}},
      {"DELETE", "/results", "", {}, 200, None, false, "", {}},
      {"OPTIONS", "/tests/results", "", {}, 200, Preflight, false, "", {}},
      {"OPTIONS", "/anything", "", {}, 200, Preflight, false, "", {}},
      {"HEAD", "/tests", "", {}, 200, None, false, "", {}},
      {"PUT", "/tests/results", "[{}]", {}, 200, None, false, "", {}},
      {"PROPFIND", "/tests", "", {}, 200, None, false, "", {}},
      {"BREW", "/options", "", {}, 200, None, false, "", {}},
      // Methods are case-sensitive: a lower-case get is some other method.
      {"get", "/tests", "", {}, 200, None, false, "", {}},
  };
  THttpTestClient client("127.0.0.1", Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // Cleared for each row, so the comparison below sees the calls of this request alone.
    delegate.Calls.clear();
    THttpAnswer a = RunWhilePumping([&] { return client.Request(c.method, c.target, c.body, c.headers); });
    // RunWhilePumping stops as soon as the answer is there, and a POST is answered before its call
    // has run. This pump makes sure the call has arrived before it is compared.
    PumpMainThread();
    EXPECT_EQ(a.Status, c.status);
    EXPECT_EQ(a.Body, c.answer);
    EXPECT_EQ(a.HasHeader("Access-Control-Allow-Origin"), c.cors != None);
    if (c.cors != None) {
      EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), "*");
    }
    EXPECT_EQ(a.HasHeader("Access-Control-Allow-Methods"), c.cors == Preflight);
    EXPECT_EQ(a.HasHeader("Access-Control-Allow-Headers"), c.cors == Preflight);
    if (c.cors == Preflight) {
      EXPECT_EQ(a.Header("Access-Control-Allow-Methods"), "*");
      EXPECT_EQ(a.Header("Access-Control-Allow-Headers"), "*");
    }
    if (c.json) {
      EXPECT_EQ(a.Header("Content-Type"), "application/json; charset=UTF-8");
    }
    EXPECT_EQ(delegate.Calls, c.calls);
    EXPECT_FALSE(a.Closed);
  }
  // Every request, the failed ones included, went over the one connection.
  EXPECT_EQ(client.Connects(), 1);
  // Just one row names a file to open. It gives neither line nor column, and both come out as 1.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, "Unit1");
  EXPECT_EQ(opened[0].line, 1);
  EXPECT_EQ(opened[0].column, 1);
}

TEST_F(RestListenerTest, RequestsWhosePathIsNoPathGetTheEmptyDefaultAnswer) {
  Listen(18105, 18109);
  THttpTestClient client("127.0.0.1", Port());
  for (const char* raw : {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", "GET x/tests HTTP/1.1\r\nHost: x\r\n\r\n"}) {
    SCOPED_TRACE(raw);
    THttpAnswer a = RunWhilePumping([&] { return client.SendRaw(raw); });
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Body, "");
    EXPECT_FALSE(a.HasHeader("Access-Control-Allow-Origin"));
    EXPECT_FALSE(a.HasHeader("Content-Type"));
  }
}

TEST_F(RestListenerTest, RequestsInAbsoluteFormAreRoutedByTheirPath) {
  Listen(18105, 18109);
  delegate.Options = {false, true};
  delegate.SelectedTests = {"Unit1.TFixture.Test"};
  const std::string authority = "127.0.0.1:" + std::to_string(Port());
  struct Case {
    std::string request;
    int status;
    std::string body;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"GET http://" + authority + "/options HTTP/1.1", 200, R"({"ExecuteTests":false, "ShowProgress":true})", {}},
      {"GET HTTP://" + authority + "/Tests?x=1 HTTP/1.1", 200, R"({"SelectedTests":["Unit1.TFixture.Test"]})", {}},
      {"GET http://" + authority + " HTTP/1.1", 404, "", {}},
      {"GET http://" + authority + "/tests/ HTTP/1.1", 404, "", {}},
      {"POST http://" + authority + "/tests/started?totalcount=4 HTTP/1.1", 200, "", {"started:4"}},
      {"DELETE https://" + authority + "/tests HTTP/1.1", 200, "", {"clear"}},
  };
  THttpTestClient client("127.0.0.1", Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    delegate.Calls.clear();
    THttpAnswer a =
        RunWhilePumping([&] { return client.SendRaw(c.request + "\r\nHost: " + authority + "\r\nContent-Length: 0\r\n\r\n"); });
    PumpMainThread();
    EXPECT_EQ(a.Status, c.status);
    EXPECT_EQ(a.Body, c.body);
    EXPECT_EQ(delegate.Calls, c.calls);
  }
}

// Parameters may come from the query, from the form body or from both at once, and their names
// match in any case.
TEST_F(RestListenerTest, OpenFileParametersFromQueryAndForm) {
  Listen(18105, 18109);
  THttpTestClient client("127.0.0.1", Port());
  const std::string form = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
  client.Request("POST", "/openfile?filename=My%20Unit.pas&linenumber=42&column=7");
  // In a form body "+" stands for a space and %3A and %5C for ":" and "\", which gives C:\Src\Unit
  // 2.pas. The line "x" is no number and falls back to 1.
  client.Request("POST", "/OpenFile", "FileName=C%3A%5CSrc%5CUnit+2.pas&LineNumber=x", {form});
  // The file name is given twice and the first one wins; the line number is picked up from the
  // body although the name came from the query.
  client.Request("POST", "/openfile?filename=Unit3&filename=Other", "linenumber=5", {form});
  client.Request("POST", "/openfile?linenumber=3");
  PumpMainThread();
  // Four requests but three files: the last request names no file and opens nothing.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].file, "My Unit.pas");
  EXPECT_EQ(opened[0].line, 42);
  EXPECT_EQ(opened[0].column, 7);
  EXPECT_EQ(opened[1].file, "C:\\Src\\Unit 2.pas");
  EXPECT_EQ(opened[1].line, 1);
  EXPECT_EQ(opened[2].file, "Unit3");
  EXPECT_EQ(opened[2].line, 5);
}

// A false ExecuteTests is handed to one request and reads true for the next. ShowProgress is not
// used up this way and stays false.
TEST_F(RestListenerTest, OptionsHandOutFalseExecuteTestsOnce) {
  Listen(18110, 18114);
  delegate.Options = {false, false};
  THttpTestClient client("127.0.0.1", Port());
  // Request blocks its thread until the answer is there, and that answer needs the main thread,
  // hence the client thread.
  auto get = [&] { return RunWhilePumping([&] { return client.Request("GET", "/options").Body; }); };
  EXPECT_EQ(get(), R"({"ExecuteTests":false, "ShowProgress":false})");
  EXPECT_EQ(get(), R"({"ExecuteTests":true, "ShowProgress":false})");
  delegate.SelectedTests.clear();
  EXPECT_EQ(RunWhilePumping([&] { return client.Request("GET", "/tests").Body; }), R"({"SelectedTests":[]})");
}

// Eight clients ask at the same time, each over its own connection. Reading the false value and
// resetting it has to be one step, or two of them could both see it.
TEST_F(RestListenerTest, ConcurrentOptionsRequestsSeeFalseOnlyOnce) {
  Listen(18110, 18114);
  delegate.Options = {false, true};
  constexpr int kClients = 8;
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < kClients; ++i) {
    // The port is read here on the main thread and captured by value, so the client threads do not
    // touch the fixture.
    answers.push_back(std::async(std::launch::async, [port = Port()] {
      THttpTestClient client("127.0.0.1", port);
      return client.Request("GET", "/options").Body;
    }));
  }
  int falses = 0;
  for (auto& f : answers) {
    // Pumping for one future also runs the queued work of the other clients, so the order in which
    // they are answered does not matter.
    ASSERT_TRUE(PumpUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The comparison adds 1 when it holds and 0 otherwise.
    falses += f.get() == R"({"ExecuteTests":false, "ShowProgress":true})";
  }
  EXPECT_EQ(falses, 1);
}

// Each request is answered before the next one is sent, so the order of sending is known although
// three connections take turns. The queued calls have to keep that order.
TEST_F(RestListenerTest, PostsFromSeveralConnectionsArriveInOrder) {
  Listen(18115, 18119);
  THttpTestClient a("127.0.0.1", Port()), b("127.0.0.1", Port()), c("127.0.0.1", Port());
  a.Request("POST", "/tests/started?totalcount=3");
  b.Request("POST", "/tests/results", R"([{"testname":"one"}])");
  c.Request("POST", "/tests/results", R"([{"testname":"two"},{"testname":"three"}])");
  a.Request("DELETE", "/tests");
  b.Request("POST", "/tests/results", R"([{"testname":"four"}])");
  c.Request("POST", "/tests/finished");
  EXPECT_TRUE(delegate.Calls.empty());  // answered before the main thread ran anything
  PumpMainThread();
  EXPECT_EQ(delegate.Calls,
            (std::vector<std::string>{"started:3", "results:1", "results:2", "clear", "results:1", "finished"}));
  // Just the result posts add a batch: "one", then "two" and "three", then "four". The clear
  // between them does not remove batches that were already recorded here.
  ASSERT_EQ(delegate.Results.size(), 3u);
  EXPECT_EQ(delegate.Results[0][0].TestName, "one");
  EXPECT_EQ(delegate.Results[1][1].TestName, "three");
  EXPECT_EQ(delegate.Results[2][0].TestName, "four");
}

// The 500 comes back without any pumping, so the body is parsed before anything is queued for the
// main thread. The good request after it uses the same connection.
TEST_F(RestListenerTest, BadResultBodyDeliversNothingAndKeepsTheConnection) {
  Listen(18115, 18119);
  THttpTestClient client("127.0.0.1", Port());
  THttpAnswer bad = client.Request("POST", "/tests/results", R"({"testname":"a"})");
  EXPECT_EQ(bad.Status, 500);
  EXPECT_EQ(bad.Body, ResultError(R"({"testname":"a"})"));
  EXPECT_EQ(bad.Header("Access-Control-Allow-Origin"), "*");
  THttpAnswer good = client.Request("POST", "/tests/results", R"([{"testname":"b"}])");
  EXPECT_EQ(good.Status, 200);
  EXPECT_EQ(client.Connects(), 1);
  PumpMainThread();
  ASSERT_EQ(delegate.Calls, std::vector<std::string>{"results:1"});
  EXPECT_EQ(delegate.Results[0][0].TestName, "b");
}

// An exception thrown on the main thread has to travel back to the waiting connection and become a
// 500 there. The body is the bare message, while the content type stays that of the route.
TEST_F(RestListenerTest, GetAnswerThatFailsOnTheMainThreadIsStillJson) {
  // A window whose selection cannot be read.
  class TFailingDelegate : public TRecordingDelegate {
   public:
    std::vector<std::string> GetSelectedTests() override { throw Exception("no selection"); }
  } failing;
  TBramblecastSettings s = Range(18115, 18119);
  s.SaveToRegistry();
  listener = MakeRef<TBramblecastRestListener>(&failing);
  listener->ApplySettings(s);
  THttpTestClient client("127.0.0.1", Port());
  THttpAnswer a = RunWhilePumping([&] { return client.Request("GET", "/tests"); });
  EXPECT_EQ(a.Status, 500);
  EXPECT_EQ(a.Body, "no selection");
  EXPECT_EQ(a.Header("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), "*");
  // The options do not use the failing call, so they still work, and over the same connection.
  EXPECT_EQ(RunWhilePumping([&] { return client.Request("GET", "/options").Status; }), 200);
  EXPECT_EQ(client.Connects(), 1);
}

// The announced length is 67108865, one more than 64 * 1024 * 1024 = 67108864. Just one byte of
// the body is sent, so the 413 has to come from the header and must not wait for the rest.
TEST_F(RestListenerTest, OversizedBodyAnswers413AndDeliversNothing) {
  Listen(18120, 18124);
  THttpTestClient client("127.0.0.1", Port());
  client.SendOnly("POST /tests/results HTTP/1.1\r\nHost: x\r\nContent-Length: 67108865\r\n\r\n[");
  THttpAnswer a = client.ReadAnswer();
  EXPECT_EQ(a.Status, 413);
  EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_TRUE(a.Closed || client.ServerClosed());
  // A body of exactly the cap is read whole.
  std::string body(size_t(64) << 20, ' ');
  // Brackets around nothing but spaces form a valid empty array, so the largest accepted body is
  // delivered as "results:0".
  body.front() = '[';
  body.back() = ']';
  // A fresh connection is needed because the server gave up the first one after the 413.
  THttpTestClient second("127.0.0.1", Port(), 20000);
  EXPECT_EQ(second.Request("POST", "/tests/results", body).Status, 200);
  PumpMainThread();
  EXPECT_EQ(delegate.Calls, std::vector<std::string>{"results:0"});
}

// Both address families are served on the same port number. On a machine without IPv6 loopback
// that half is left out, which is why just the first call is compared at the end.
TEST_F(RestListenerTest, ServesIPv4AndIPv6Loopback) {
  Listen(18120, 18124);
  THttpTestClient v4("127.0.0.1", Port());
  EXPECT_EQ(v4.Request("POST", "/tests/started?totalcount=1").Status, 200);
  if (HasIPv6Loopback()) {
    THttpTestClient v6("::1", Port());
    EXPECT_EQ(v6.Request("POST", "/tests/started?totalcount=2").Status, 200);
    EXPECT_EQ(RunWhilePumping([&] { return v6.Request("GET", "/options").Status; }), 200);
  }
  PumpMainThread();
  EXPECT_EQ(delegate.Calls[0], "started:1");
}

// Covers the life of a port claim: held by another process, taken by the listener, and given back
// when the holder dies or is destroyed.
TEST_F(RestListenerTest, ClaimedPortIsSkippedAndTheClaimEndsWithItsHolder) {
  const uint16_t first = 18125;
  // The helper holds the claim but opens no socket on the port. That the listener passes over
  // 18125 therefore shows that the claim alone is enough.
  TClaimProcess other(PortMutexName(first));
  ASSERT_EQ(other.Answer(), "held");
  std::vector<std::string> log;
  Listen(first, first + 4);
  // Listen has already started the listener; this second start is there to catch the log line. The
  // port is read afterwards because a restart may choose another one.
  listener->Start([&](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(listener->Listening());
  const uint16_t port = Port();
  EXPECT_GT(port, first);
  EXPECT_LE(port, first + 4);
  EXPECT_EQ(log, std::vector<std::string>{"Listening on port: " + std::to_string(port)});
  EXPECT_EQ(BaseUrl(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(DialogsShown().empty());

  // The listener's claim: taken for another process and for another listener here.
  EXPECT_FALSE(ClaimFreeForAnotherProcess(PortMutexName(port)));
  // The temporary mutex lives until the end of the statement, so looking at a claim this way does
  // not keep it.
  EXPECT_TRUE(TMutex(PortMutexName(port)).AlreadyExists());

  // A claim ends when its holder dies, however it dies.
  EXPECT_TRUE(TMutex(PortMutexName(first)).AlreadyExists());
  other.Kill();
  EXPECT_FALSE(TMutex(PortMutexName(first)).AlreadyExists());

  // A second listener in this process takes another port.
  TRecordingDelegate secondDelegate;
  // No settings are applied here: the constructor reads the range that Listen stored. Port 18125
  // may be chosen now, since its claim ended with the killed process.
  auto second = MakeRef<TBramblecastRestListener>(&secondDelegate);
  EXPECT_TRUE(second->Listening());
  EXPECT_NE(second->Port(), port);

  // Destroyed, the listener leaves its port and its claim free.
  listener = nullptr;
  EXPECT_TRUE(CanBind(port));
  EXPECT_TRUE(ClaimFreeForAnotherProcess(PortMutexName(port)));
}

TEST_F(RestListenerTest, PortUsedByAnotherProgramIsSkipped) {
  uint16_t first = 18130;
  std::optional<TPortBlocker> blocker;
  // The comma expression replaces the blocker and then asks whether it could bind, so the loop
  // stops at the first port it managed to occupy. It tries 18130 to 18132. If all three fail, the
  // blocker left over is the failed one for 18132 and the assertion below reports it. With first =
  // 18132 the listener still has 18133 and 18134 to go to.
  for (; first < 18133 && !(blocker.emplace(first), blocker->Ok()); ++first) {
  }
  ASSERT_TRUE(blocker->Ok());
  Listen(first, 18134);
  ASSERT_TRUE(listener->Listening());
  EXPECT_GT(Port(), first);
  // The claim of the port that could not be bound was let go.
  EXPECT_FALSE(TMutex(PortMutexName(first)).AlreadyExists());
}

TEST_F(RestListenerTest, NoUsablePortShowsTheDialogAndRemovesTheBaseUrl) {
  struct Case {
    uint16_t min, max;
  };
  const Case cases[] = {
      {18136, 18135},  // highest port below the lowest
      {0, 0},          // port 0 is never tried
      {65535, 65535},  // the last port is tried (without wrapping around); see below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + "-" + std::to_string(c.max));
    TDialogHost::Instance().Clear();
    std::optional<TPortBlocker> blocker;
    if (c.min == 65535) blocker.emplace(65535);
    if (c.min == 65535 && !blocker->Ok()) continue;  // taken by someone else: blocked all the same
    Listen(c.min, c.max);
    EXPECT_FALSE(listener->Listening());
    EXPECT_EQ(Port(), 0);
    EXPECT_EQ(BaseUrl(), "(none)");
    // Creating the listener and applying the settings both tried the range: one dialog.
    EXPECT_EQ(DialogsShown(), std::vector<std::string>{kNotStarted});
  }
  // While not listening, every new settings try again, and each that finds
  // no port says so once, the same range as well.
  TDialogHost::Instance().Clear();
  listener->ApplySettings(Range(18135, 18134));
  EXPECT_EQ(DialogsShown(), std::vector<std::string>{kNotStarted});
  listener->ApplySettings(Range(18135, 18134));
  EXPECT_EQ(DialogsShown(), (std::vector<std::string>{kNotStarted, kNotStarted}));
  TDialogHost::Instance().Clear();
  listener->ApplySettings(Range(18135, 18139));
  EXPECT_TRUE(listener->Listening());
  EXPECT_TRUE(DialogsShown().empty());
  listener->ApplySettings(Range(18135, 18134));
  EXPECT_FALSE(listener->Listening());
  EXPECT_EQ(DialogsShown(), std::vector<std::string>{kNotStarted});
}

// A listener whose port still fits the new range must keep its server, since a restart would cut
// open connections.
TEST_F(RestListenerTest, NewSettingsMoveTheListenerOnlyWhenItsPortLeavesTheRange) {
  Listen(18140, 18144);
  ASSERT_TRUE(listener->Listening());
  const uint16_t port = Port();
  THttpTestClient client("127.0.0.1", port);
  ASSERT_EQ(client.Request("POST", "/tests/finished").Status, 200);

  // Inside the new range: same port, same server (the open connection still serves).
  listener->ApplySettings(Range(18138, port));
  EXPECT_EQ(Port(), port);
  EXPECT_EQ(client.Request("POST", "/tests/finished").Status, 200);
  EXPECT_EQ(client.Connects(), 1);

  // Outside: the listener moves, and the old port and claim are free.
  listener->ApplySettings(Range(18145, 18149));
  ASSERT_TRUE(listener->Listening());
  EXPECT_GE(Port(), 18145);
  EXPECT_LE(Port(), 18149);
  EXPECT_TRUE(client.ServerClosed());
  EXPECT_TRUE(CanBind(port));
  EXPECT_FALSE(TMutex(PortMutexName(port)).AlreadyExists());
  EXPECT_EQ(BaseUrl(), "http://127.0.0.1:" + std::to_string(Port()));

  // The host name: as set, else the computer's name.
  TBramblecastSettings noHost = Range(18145, 18149);
  noHost.HostName.clear();
  // The range is unchanged, so this affects the name and not the port.
  listener->ApplySettings(noHost);
  EXPECT_EQ(listener->HostName(), GetComputerHostName());
  EXPECT_LE(GetComputerHostName().size(), 15u);
  EXPECT_TRUE(DialogsShown().empty());
  // The main thread is pumped here for the first time. Both finishes were queued before the
  // listener moved, so the move must not drop queued calls.
  PumpMainThread();
  EXPECT_EQ(delegate.Calls, (std::vector<std::string>{"finished", "finished"}));
}

TEST(ComputerHostName, IsTheFirstLabelOfTheHostNameCutTo15Characters) {
  // Each host name is set in a private namespace of a child process.
  struct Case {
    const char* hostName;
    const char* expected;
  };
  // The second name has a first label of 14 characters and is kept whole. The third has one of 21,
  // "a-very-long-host-name", which is cut to "a-very-long-hos".
  const Case cases[] = {
      {"buildbox", "buildbox"},
      {"build-agent-01.example.com", "build-agent-01"},
      {"a-very-long-host-name.example.com", "a-very-long-hos"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      std::string name = "(no namespace)";
      // The order protects the machine: sethostname runs only if the child has got its own
      // namespace. Otherwise a privileged run would rename the real host. If either call fails,
      // the marker text is sent and the parent skips the test.
      if (unshare(CLONE_NEWUTS) == 0 && sethostname(c.hostName, strlen(c.hostName)) == 0) name = GetComputerHostName();
      (void)!write(fds[1], name.data(), name.size());
      // _exit leaves without running the exit handlers and stream flushes that the child inherited
      // from the test program.
      _exit(0);
    }
    // The parent has to close its copy of the write end, or the read loop below would never see
    // the end of the data.
    close(fds[1]);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (got == "(no namespace)") GTEST_SKIP() << "no private host name for a child process here";
    EXPECT_EQ(got, c.expected) << c.hostName;
  }
}

// Stopping must not wait for the main thread, because the main thread is the one that stops the
// listener. Waiting answers are cancelled and their connections closed.
TEST_F(RestListenerTest, StopsAtOnceWhileAnAnswerWaitsForTheMainThread) {
  Listen(18150, 18154);
  const uint16_t port = Port();
  // Serves as a marker: it is checked again at the end, where it must still be false because
  // neither GET got as far as the delegate.
  delegate.Options.ExecuteTests = false;
  // An idle keep-alive connection and a GET that waits: the main thread does not pump.
  THttpTestClient idle("127.0.0.1", port);
  ASSERT_EQ(idle.Request("POST", "/tests/finished").Status, 200);
  // The client needs its own thread since its request blocks. The main thread then just watches
  // the queue grow and runs nothing from it.
  auto waiting = std::async(std::launch::async, [port] {
    THttpTestClient client("127.0.0.1", port);
    try {
      return client.Request("GET", "/options").Status;
    } catch (const EHttpClientError&) {
      return -1;  // closed unanswered
    }
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (QueuedWorkCount() < 2 && std::chrono::steady_clock::now() < deadline) WaitForQueuedWork(5);
  ASSERT_EQ(QueuedWorkCount(), 2u);  // the posted finish and the waiting answer

  // A restart cancels the waiting answer and serves again on the same range.
  listener->Start(nullptr);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), -1);
  EXPECT_EQ(QueuedWorkCount(), 1u);  // the finish stays queued
  ASSERT_TRUE(listener->Listening());

  waiting = std::async(std::launch::async, [port = Port()] {
    THttpTestClient client("127.0.0.1", port);
    try {
      return client.Request("GET", "/tests").Status;
    } catch (const EHttpClientError&) {
      return -1;
    }
  });
  while (QueuedWorkCount() < 2 && std::chrono::steady_clock::now() < deadline) WaitForQueuedWork(5);
  ASSERT_EQ(QueuedWorkCount(), 2u);
  const uint16_t last = Port();
  // Destruction goes further than the restart: the finish that survived above is now discarded
  // too, as the empty call list after the pump shows.
  listener = nullptr;  // destroyed while the GET waits
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), -1);
  EXPECT_TRUE(idle.ServerClosed());
  EXPECT_TRUE(CanBind(last));
  EXPECT_TRUE(ClaimFreeForAnotherProcess(PortMutexName(last)));
  PumpMainThread();
  EXPECT_TRUE(delegate.Calls.empty());           // queued work of a destroyed listener does not run
  EXPECT_FALSE(delegate.Options.ExecuteTests);   // nobody asked for the options
}

TEST_F(RestListenerTest, StateChangesFromForeignPagesAreRefused) {
  TBramblecastSettings s = Range(18175, 18179);
  s.HostName = "IDE-Box.example";
  s.SaveToRegistry();
  listener = MakeRef<TBramblecastRestListener>(&delegate);
  listener->ApplySettings(s);
  ASSERT_TRUE(listener->Listening());
  const std::string port = std::to_string(Port()), local = "127.0.0.1:" + port;
  const std::string computer = GetComputerHostName();
  std::string upper = computer;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string method;
    std::optional<std::string> origin;  // none: no Origin header
    std::string host;
    int status;
  };
  const Case cases[] = {
      // Native test programs send no Origin: unaffected, whatever their Host.
      {"POST", std::nullopt, local, 200},
      {"POST", std::nullopt, "evil.example:" + port, 200},
      {"DELETE", std::nullopt, local, 200},
      // Pages of this machine, its network, its names and the configured name.
      {"POST", "http://localhost:3000", local, 200},
      {"POST", "http://app.localhost", local, 200},
      {"POST", "http://127.0.0.1:8080", local, 200},
      {"POST", "http://127.1.2.3", local, 200},
      {"POST", "http://10.1.2.3", local, 200},
      {"POST", "http://172.20.0.1", local, 200},
      {"POST", "https://192.168.1.20:8443", local, 200},
      {"POST", "http://169.254.10.1", local, 200},
      {"POST", "http://[::1]:8000", local, 200},
      {"POST", "http://[fd00::1]", local, 200},
      {"POST", "http://[fe80::1]", local, 200},
      {"POST", "http://[::ffff:192.168.0.1]", local, 200},
      {"POST", "http://" + computer, local, 200},
      {"POST", "http://" + upper + ":80", local, 200},
      {"POST", "http://ide-box.example", local, 200},
      {"POST", "http://ide-box.example.", local, 200},
      {"DELETE", "http://localhost", local, 200},
      // The page's host is the host the request addresses.
      {"POST", "http://203.0.113.9:" + port, "203.0.113.9:" + port, 200},
      // Any other page.
      {"POST", "http://evil.example", local, 403},
      {"POST", "https://evil.example:443", local, 403},
      {"POST", "http://172.32.0.1", local, 403},
      {"POST", "http://8.8.8.8", local, 403},
      {"POST", "http://[2001:db8::1]", local, 403},
      {"POST", "http://localhost.evil.example", local, 403},
      {"POST", "http://localhost@evil.example", local, 403},
      {"POST", "null", local, 403},
      {"POST", "", local, 403},
      {"POST", "evil.example", local, 403},
      {"DELETE", "http://evil.example", local, 403},
      // A page whose name was made to resolve here: its Host is no name of this machine.
      {"POST", "http://evil.example:" + port, "evil.example:" + port, 403},
      {"POST", "http://localhost", "evil.example:" + port, 403},
      {"POST", "http://localhost", "[::1]:" + port, 200},
      {"POST", "http://localhost", "localhost.:" + port, 200},
      {"POST", "http://localhost", computer + ":" + port, 200},
      {"POST", "http://localhost", "ide-box.EXAMPLE", 200},
      {"POST", "http://localhost", "", 403},
  };
  THttpTestClient client("127.0.0.1", Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " Origin: " + c.origin.value_or("(none)") + " Host: " + c.host);
    const std::string target = c.method == "POST" ? "/tests/finished" : "/tests";
    std::string raw = c.method + " " + target + " HTTP/1.1\r\nHost: " + c.host + "\r\n";
    if (c.origin) raw += "Origin: " + *c.origin + "\r\n";
    raw += "Content-Length: 0\r\n\r\n";
    delegate.Calls.clear();
    THttpAnswer a = client.SendRaw(raw);
    PumpMainThread();
    EXPECT_EQ(a.Status, c.status);
    EXPECT_EQ(a.HasHeader("Access-Control-Allow-Origin"), c.method == "POST");
    const std::string call = c.method == "POST" ? "finished" : "clear";
    EXPECT_EQ(delegate.Calls, c.status == 200 ? std::vector<std::string>{call} : std::vector<std::string>{});
  }
  // Every route is guarded: those that change state, GET "options" (which
  // spends the one-shot ExecuteTests) and GET "tests"; pre-flights are not.
  const std::vector<std::string> foreign = {"Origin: http://evil.example"};
  const std::string form = "Content-Type: application/x-www-form-urlencoded";
  delegate.Options = {false, false};
  delegate.SelectedTests = {"Unit1.TFixture.Secret"};
  EXPECT_EQ(client.Request("POST", "/tests/results", R"([{"testname":"a"}])", foreign).Status, 403);
  EXPECT_EQ(client.Request("POST", "/tests/started?totalcount=3", "", foreign).Status, 403);
  EXPECT_EQ(client.Request("POST", "/openfile", "filename=Unit1", {foreign[0], form}).Status, 403);
  for (const char* route : {"/options", "/tests", "/Options"}) {
    SCOPED_TRACE(route);
    THttpAnswer a = RunWhilePumping([&] { return client.Request("GET", route, "", foreign); });
    EXPECT_EQ(a.Status, 403);
    EXPECT_EQ(a.Body, "");
  }
  THttpAnswer other = RunWhilePumping(
      [&] { return client.Request("GET", "/options", "", {"Origin: http://localhost", "Host: evil.example"}); });
  EXPECT_EQ(other.Status, 403);
  THttpAnswer preflight = client.Request("OPTIONS", "/options", "", foreign);
  EXPECT_EQ(preflight.Status, 200);
  EXPECT_EQ(preflight.Header("Access-Control-Allow-Methods"), "*");
  PumpMainThread();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(delegate.Calls, std::vector<std::string>{});
  EXPECT_FALSE(delegate.Options.ExecuteTests);  // still unspent: the test program gets it
  THttpAnswer page =
      RunWhilePumping([&] { return client.Request("GET", "/options", "", {"Origin: http://localhost:3000"}); });
  EXPECT_EQ(page.Body, R"({"ExecuteTests":false, "ShowProgress":false})");
  EXPECT_EQ(RunWhilePumping([&] { return client.Request("GET", "/options").Body; }),
            R"({"ExecuteTests":true, "ShowProgress":false})");
}

TEST_F(RestListenerTest, ResultCutInsideASurrogatePairIsDelivered) {
  Listen(18180, 18184);
  THttpTestClient client("127.0.0.1", Port());
  THttpAnswer a = client.Request("POST", "/tests/results",
                                 R"([{"testname":"a","exceptionmessage":"cut \ud83d"},{"testname":"b"}])");
  EXPECT_EQ(a.Status, 200);
  PumpMainThread();
  ASSERT_EQ(delegate.Calls, std::vector<std::string>{"results:2"});
  EXPECT_EQ(delegate.Results[0][0].ExceptionMessage, "cut \xEF\xBF\xBD");
}

TEST_F(RestListenerTest, ANewClientIsAnsweredWhileThousandsOfConnectionsAreHeld) {
  constexpr int kIdle = 2000, kSlow = 200;
  // Both ends of every connection are in this process.
  if (!RaiseFileLimit(2 * (kIdle + kSlow) + 512)) GTEST_SKIP() << "the open-file limit is too low";
  Listen(18170, 18174);
  ASSERT_TRUE(listener->Listening());
  TConnectionFlood flood(Port(), kIdle, kSlow);
  ASSERT_TRUE(PumpUntil([&] { return listener->ConnectionCount() >= size_t(kIdle + kSlow); },
                        std::chrono::seconds(30)));
  THttpTestClient client("127.0.0.1", Port(), 5000);
  THttpAnswer a = RunWhilePumping([&] { return client.Request("GET", "/options"); });
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, R"({"ExecuteTests":true, "ShowProgress":false})");
  THttpAnswer post = client.Request("POST", "/tests/finished");
  EXPECT_EQ(post.Status, 200);
  EXPECT_GE(listener->ConnectionCount(), size_t(kIdle + kSlow));  // the others are still held
}
