// Test main: every test program gets its own registry file in a temporary
// folder (never the user's home) and runs its tests on the main thread.
#include <gtest/gtest.h>

#include <memory>

#include "System.Classes.h"
#include "System.Win.Registry.h"
#include "TestSupport.h"

namespace {
std::unique_ptr<TTempDir> gDir;
}

const std::filesystem::path& TestProgramDir() { return gDir->Path(); }

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  gDir = std::make_unique<TTempDir>();
  SetRegistryFileName(gDir->File("registry.json"));
  TThread::SetMainThread();
  int rc = RUN_ALL_TESTS();
  gDir.reset();
  return rc;
}
