// A program of its own: its main sets no main thread, as a host that forgot
// to would not.
#include <gtest/gtest.h>

#include <thread>

#include "System.Classes.h"

TEST(MainThreadUnset, QueueUseFailsUntilTheLoopsOwnerSetsIt) {
  int owner = 0;
  bool ran = false;
  // A connection thread that comes first claims nothing.
  std::thread worker([&] {
    EXPECT_FALSE(TThread::IsMainThread());
    EXPECT_THROW(TThread::Queue(&owner, [&] { ran = true; }), EThread);
    EXPECT_THROW(TThread::Call<int>(&owner, [] { return 1; }), EThread);
  });
  worker.join();
  EXPECT_FALSE(TThread::IsMainThread());
  EXPECT_THROW(TThread::Queue(&owner, [&] { ran = true; }), EThread);
  EXPECT_THROW(TThread::Call<int>(&owner, [] { return 1; }), EThread);
  EXPECT_THROW(CheckSynchronize(), EThread);
  EXPECT_EQ(QueuedWorkCount(), 0u);

  TThread::SetMainThread();
  EXPECT_TRUE(TThread::IsMainThread());
  std::thread later([&] {
    EXPECT_FALSE(TThread::IsMainThread());
    TThread::Queue(&owner, [&] { ran = true; });
    EXPECT_THROW(CheckSynchronize(), EThread);  // only the main thread runs the queue
  });
  later.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_TRUE(ran);
}
