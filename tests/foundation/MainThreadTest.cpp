/*
 * Checks how work from other threads reaches the main thread, and how timers follow the
 * application loop. Worker threads queue closures or make blocking calls under an owner's address,
 * and the work waits until the test body pumps it with PumpMainThread or CheckSynchronize. The
 * owner's address is also the handle by which pending work is removed or calls are barred. The
 * timer test swaps the loop's clock for a manual one and must put the steady clock back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "System.Classes.h"
#include "TestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

TEST(MainThread, WorkFromSeveralThreadsRunsInQueueOrder) {
  std::vector<std::pair<int, int>> ran;  // (thread, sequence) as run
  std::vector<std::pair<int, int>> queued;
  std::mutex m;
  int owner = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::lock_guard lock(m);  // the queue order is the order of these calls
        queued.emplace_back(t, i);
        TThread::Queue(&owner, [&ran, t, i] { ran.emplace_back(t, i); });
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the main thread pumps
  PumpMainThread();
  EXPECT_EQ(ran, queued);
}

TEST(MainThread, WorkQueuedFromTheMainThreadRunsLater) {
  int owner = 0;
  bool ran = false;
  TThread::Queue(&owner, [&] { ran = true; });
  EXPECT_FALSE(ran);
  // The result tells whether work ran: true for the one queued item, then false on the empty
  // queue.
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(MainThread, RemovedOwnersWorkNeverRuns) {
  int a = 0, b = 0;
  std::vector<char> ran;
  TThread::Queue(&a, [&] { ran.push_back('a'); });
  TThread::Queue(&b, [&] { ran.push_back('b'); });
  TThread::Queue(&a, [&] { ran.push_back('A'); });
  // Takes out both of a's items, the one queued before b's and the one after it.
  TThread::RemoveQueuedEvents(&a);
  PumpMainThread();
  EXPECT_EQ(ran, std::vector<char>{'b'});
}

TEST(MainThread, WorkCanRemoveLaterWork) {
  int a = 0, b = 0;
  std::vector<char> ran;
  // The first item removes the second while the pump is already running, so a pump that blindly
  // ran a batch taken beforehand would fail here.
  TThread::Queue(&a, [&] { ran.push_back('a'); TThread::RemoveQueuedEvents(&b); });
  TThread::Queue(&b, [&] { ran.push_back('b'); });
  PumpMainThread();
  EXPECT_EQ(ran, std::vector<char>{'a'});
}

TEST(MainThread, CallWaitsForTheMainThread) {
  int owner = 0;
  std::optional<int> answer;
  // Call blocks this worker until the main thread pumps, so the join has to come after
  // PumpMainThread or the test would hang.
  std::thread t([&] { answer = TThread::Call<int>(&owner, [] { return 42; }); });
  while (QueuedWorkCount() == 0) std::this_thread::yield();
  EXPECT_FALSE(answer.has_value());
  PumpMainThread();
  t.join();
  EXPECT_EQ(answer, 42);
  // On the main thread the call runs at once.
  EXPECT_EQ(TThread::Call<int>(&owner, [] { return 7; }), 7);
}

TEST(MainThread, RemovingAnOwnerCancelsItsWaitingCalls) {
  int owner = 0;
  std::atomic<bool> done{false};
  // Starts with a value, so that an empty answer can only come from the cancelled call.
  std::optional<int> answer = 1;
  bool ran = false;
  std::thread t([&] {
    answer = TThread::Call<int>(&owner, [&] { ran = true; return 42; });
    done = true;
  });
  while (QueuedWorkCount() == 0) std::this_thread::yield();
  TThread::RemoveQueuedEvents(&owner);  // the main thread stops without pumping
  t.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(answer.has_value());
  PumpMainThread();
  EXPECT_FALSE(ran);
}

TEST(MainThread, BarredOwnersCallsDoNotWait) {
  int owner = 0;
  TThread::BarCalls(&owner, true);
  std::optional<int> answer = 1;
  std::thread t([&] { answer = TThread::Call<int>(&owner, [] { return 42; }); });
  t.join();  // returns without the main thread pumping
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(QueuedWorkCount(), 0u);
  TThread::BarCalls(&owner, false);
  // With the bar lifted, the same owner's calls queue and wait again.
  std::thread u([&] { answer = TThread::Call<int>(&owner, [] { return 43; }); });
  while (QueuedWorkCount() == 0) std::this_thread::yield();
  PumpMainThread();
  u.join();
  EXPECT_EQ(answer, 43);
}

TEST(MainThread, TimersFireOnTheLoopsClock) {
  Application.UseManualClock(1000);
  int fired = 0;
  {
    TTimer timer;
    // The clock starts at 1000, so the timer is due at 1500: silent at 1499, fired at 1500 and
    // again at 2000.
    timer.SetInterval(500);
    timer.OnTimer = [&] { ++fired; };
    timer.SetEnabled(true);
    Application.ProcessMessages();
    EXPECT_EQ(fired, 0);
    Application.AdvanceClock(499);
    Application.ProcessMessages();
    EXPECT_EQ(fired, 0);
    Application.AdvanceClock(1);
    Application.ProcessMessages();
    EXPECT_EQ(fired, 1);
    Application.AdvanceClock(500);
    Application.ProcessMessages();
    EXPECT_EQ(fired, 2);
    timer.SetEnabled(false);
    Application.AdvanceClock(5000);
    Application.ProcessMessages();
    EXPECT_EQ(fired, 2);
    // A timer that frees itself from its own event.
    auto* self = new TTimer;
    self->SetInterval(10);
    self->OnTimer = [&] { ++fired; delete self; };
    self->SetEnabled(true);
    // The first advance fires and deletes the timer, taking fired from 2 to 3; the second would
    // show a call into the freed object.
    Application.AdvanceClock(10);
    Application.ProcessMessages();
    Application.AdvanceClock(10);
    Application.ProcessMessages();
    EXPECT_EQ(fired, 3);
  }
  Application.UseSteadyClock();
}
