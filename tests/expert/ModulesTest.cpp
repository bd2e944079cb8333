// The loaded-module table and module resources as the expert reads them:
// from the real files of the process and of the built deliverables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Bramblecast.Builds.h"
#include "DeliverableHost.h"
#include "TestSupport.h"
#include "Winapi.Windows.h"

namespace fs = std::filesystem;

TEST(Modules, AreFoundByFileNameWithoutRegardToCaseAndGiveTheirPath) {
  const std::string platform = DeliverableDir() + "/libbramblecast_platform.so";
  HMODULE module = GetModuleHandle("LIBBRAMBLECAST_PLATFORM.SO");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandle(platform), module);
  char path[4096];
  const DWORD length = GetModuleFileName(module, path, sizeof path);
  EXPECT_EQ(fs::canonical(std::string(path, length)), fs::canonical(platform));

  // A buffer too small holds the cut path; its size is the answer.
  char small[8];
  EXPECT_EQ(GetModuleFileName(module, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(path, 7));

  EXPECT_EQ(GetModuleHandle("nothing-loaded.bpl"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary("/nonexistent/nothing.bpl"), nullptr);

  // The module of an address of this program is the program.
  HMODULE self = nullptr;
  ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<const void*>(&DeliverableDir), &self));
  EXPECT_EQ(self, GetModuleHandle(""));
}

TEST(Modules, ADeliverableCarriesItsVersionAndLogoAndOtherFilesNone) {
  const std::string deliverable = DeliverablePath(NewestBuild());
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSize(deliverable, &handle);
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfo(deliverable, handle, size, data.data()));
  void* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValue(data.data(), "\\", &info, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(info);
  EXPECT_EQ(fixed->dwFileVersionMS, (BRAMBLECAST_VERSION_MAJOR << 16) | BRAMBLECAST_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, (BRAMBLECAST_VERSION_PATCH << 16) | BRAMBLECAST_VERSION_TWEAK);
  EXPECT_FALSE(VerQueryValue(data.data(), "\\StringFileInfo", &info, &length));

  // Its running animation as committed, raw data.
  HMODULE module = LoadLibrary(deliverable);
  ASSERT_NE(module, nullptr);
  std::ifstream gif(BRAMBLECAST_PROGRESS_FILE, std::ios::binary);
  EXPECT_EQ(FindResourceData(module, RT_RCDATA, "PROGRESS"), std::string(std::istreambuf_iterator<char>(gif), {}));
  EXPECT_EQ(FindResourceData(module, RT_BITMAP, "PROGRESS"), std::nullopt);
  FreeLibrary(module);

  // No version resource in a file without resources, nor in one that is no module.
  TTempDir dir;
  std::ofstream(dir.File("text.bpl")) << "no module";
  for (const std::string& file : {std::string(fs::read_symlink("/proc/self/exe")), dir.File("text.bpl"),
                                  dir.File("missing.bpl")}) {
    EXPECT_EQ(GetFileVersionInfoSize(file, &handle), 0u) << file;
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  }
  EXPECT_EQ(LoadBitmap(GetModuleHandle(""), "BramblecastLogo"), nullptr);
  EXPECT_EQ(FindResourceData(GetModuleHandle(""), RT_RCDATA, "PROGRESS"), std::nullopt);
}
