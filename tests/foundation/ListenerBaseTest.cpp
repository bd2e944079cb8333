/*
 * Checks how a listener hands work from server threads to the main thread. A post only queues; the
 * work runs when the test calls PumpMainThread and ends in the recording delegate or, for a file
 * to open, in the handler the fixture sets. The tests therefore look at what was recorded after
 * the pump, and some also before it, when nothing may be there yet. Order, content and dropped
 * work are all judged this way.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Bramblecast.JsonUtils.h"
#include "Bramblecast.Listener.Base.h"
#include "RecordingDelegate.h"
#include "TestSupport.h"

namespace {

// Exposes the hand-over operations as a server thread would call them.
class TTestListener : public TBramblecastListenerBase {
 public:
  using TBramblecastListenerBase::TBramblecastListenerBase;
  using TBramblecastListenerBase::PostClear;
  using TBramblecastListenerBase::PostOpenFile;
  using TBramblecastListenerBase::PostResult;
  using TBramblecastListenerBase::PostTestsFinished;
  using TBramblecastListenerBase::PostTestsStarted;
};

// One call of the open-file handler, kept for comparison.
struct OpenedFile {
  std::string file;
  int line, column;
  std::string cls, method;
};

class ListenerBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    SetOpenFileHandler([this](const std::string& f, int l, int c, const std::string& cls, const std::string& m) {
      opened.push_back({f, l, c, cls, m});
    });
  }
  // The handler holds a pointer to this fixture, so it must be gone before the fixture is.
  void TearDown() override { SetOpenFileHandler(nullptr); }

  TRecordingDelegate delegate;
  std::vector<OpenedFile> opened;
};

}  // namespace

TEST_F(ListenerBaseTest, HandOverRunsOnTheMainThreadInOrder) {
  auto listener = MakeRef<TTestListener>(&delegate);
  std::thread server([&] {
    listener->PostTestsStarted(3);
    listener->PostResult(R"([{"testname":"a"},{"testname":"b"}])");
    listener->PostResult("");
    listener->PostClear();
    listener->PostTestsFinished();
  });
  server.join();
  // The server thread has ended, yet nothing has run: the posts did not call the delegate
  // themselves.
  EXPECT_TRUE(delegate.Calls.empty());
  PumpMainThread();
  EXPECT_EQ(delegate.Calls,
            (std::vector<std::string>{"started:3", "results:2", "results:0", "clear", "finished"}));
  EXPECT_EQ(delegate.Results[0][1].TestName, "b");
}

TEST_F(ListenerBaseTest, PostsFromTwoConnectionsArriveInCallOrder) {
  auto listener = MakeRef<TTestListener>(&delegate);
  std::thread first([&] { listener->PostResult(R"([{"testname":"first"}])"); });
  // Joining before the second thread starts fixes the order of the calls, so only one order of
  // arrival is right.
  first.join();
  std::thread second([&] { listener->PostResult(R"([{"testname":"second"}])"); });
  second.join();
  PumpMainThread();
  ASSERT_EQ(delegate.Results.size(), 2u);
  EXPECT_EQ(delegate.Results[0][0].TestName, "first");
  EXPECT_EQ(delegate.Results[1][0].TestName, "second");
}

TEST_F(ListenerBaseTest, BadBodyRaisesAndQueuesNothing) {
  auto listener = MakeRef<TTestListener>(&delegate);
  EXPECT_THROW(listener->PostResult("{}"), EJsonResultError);
  // The good entry before the null is not delivered either: a body counts as a whole or not at
  // all.
  EXPECT_THROW(listener->PostResult(R"([{"testname":"ok"}, null])"), EJsonResultError);
  PumpMainThread();
  EXPECT_TRUE(delegate.Calls.empty());
}

TEST_F(ListenerBaseTest, DestroyedListenersWorkDoesNotRun) {
  TRecordingDelegate other;
  // Stays alive beside the destroyed listener. Its post sits between the other's in time and must
  // still run, so the queue is not simply emptied.
  auto keep = MakeRef<TTestListener>(&other);
  {
    auto listener = MakeRef<TTestListener>(&delegate);
    listener->PostTestsStarted(1);
    keep->PostTestsStarted(2);
    listener->PostResult("[{}]");
    listener->PostOpenFile(TStringList{"filename=Unit1"});
  }
  PumpMainThread();
  EXPECT_TRUE(delegate.Calls.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(other.Calls, std::vector<std::string>{"started:2"});
}

TEST_F(ListenerBaseTest, OpenFileParameters) {
  // Line and column fall back to 1 when missing, empty or not decimal, while -3 is passed on as it
  // is. Without a file name nothing is queued, so the zeros in those rows are never compared.
  struct Case {
    TStringList params;
    bool queued;
    int line, column;
  };
  const Case cases[] = {
      {{"filename=Unit1"}, true, 1, 1},
      {{"filename=Unit1", "linenumber=abc"}, true, 1, 1},
      {{"FileName=Unit1", "LineNumber=12", "COLUMN=4"}, true, 12, 4},
      {{"filename=Unit1", "linenumber=7", "linenumber=9"}, true, 7, 1},  // the first of a name counts
      {{"filename=Unit1", "column="}, true, 1, 1},
      {{"filename=Unit1", "linenumber=0x10", "column=$8"}, true, 1, 1},  // decimal only
      {{"filename=Unit1", "linenumber=-3", "column=+2"}, true, -3, 2},
      {{"filename="}, false, 0, 0},
      {{"linenumber=3"}, false, 0, 0},
  };
  auto listener = MakeRef<TTestListener>(&delegate);
  for (const auto& c : cases) {
    opened.clear();
    listener->PostOpenFile(c.params);
    EXPECT_TRUE(opened.empty());  // queued, not run inside the call
    PumpMainThread();
    ASSERT_EQ(opened.size(), c.queued ? 1u : 0u) << c.params[0];
    if (!c.queued) continue;
    EXPECT_EQ(opened[0].file, "Unit1");
    EXPECT_EQ(opened[0].line, c.line);
    EXPECT_EQ(opened[0].column, c.column);
    EXPECT_EQ(opened[0].cls, "");
    EXPECT_EQ(opened[0].method, "");
  }
}

// Reading uses the false up: the first call gives it, the second gives true again.
TEST_F(ListenerBaseTest, GetOptionsHandsOutFalseOnce) {
  delegate.Options.ExecuteTests = false;
  IBramblecastListenerDelegate& d = delegate;
  EXPECT_FALSE(d.GetOptions().ExecuteTests);
  EXPECT_TRUE(d.GetOptions().ExecuteTests);
}
