// A program of its own whose main sets no main thread: the deliverable's
// entry point, which the IDE calls on the thread that runs its loop, sets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "DeliverableHost.h"
#include "StandIn.IDE.h"
#include "System.Classes.h"
#include "System.Win.Registry.h"

TEST(EntryMainThread, TheEntryPointMakesItsCallingThreadTheMainThread) {
  char dir[] = "/tmp/bramblecast-entry-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  SetRegistryFileName(std::string(dir) + "/registry.json");
  auto ide = MakeRef<TStandInIDE>(*FindBuild(280));
  ide->Install();
  int owner = 0;
  EXPECT_FALSE(TThread::IsMainThread());
  EXPECT_THROW(TThread::Queue(&owner, [] {}), EThread);
  {
    TLoadedDeliverable lib(DeliverablePath(*FindBuild(280)));
    ASSERT_TRUE(lib.Start());
    EXPECT_TRUE(TThread::IsMainThread());
    bool ran = false;
    std::thread([&] {
      EXPECT_FALSE(TThread::IsMainThread());
      TThread::Queue(&owner, [&] { ran = true; });
    }).join();
    while (CheckSynchronize()) {
    }
    EXPECT_TRUE(ran);
    lib.Terminate();
  }
  TStandInIDE::Uninstall();
  std::filesystem::remove_all(dir);
}
